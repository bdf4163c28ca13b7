// An assistant's Markdown answer becomes plain teleprompter paragraphs.
#include "prep/TalkingPoints.h"

#include <gtest/gtest.h>

TEST(TalkingPoints, MarkdownBecomesPlainParagraphs)
{
    // The line after "$3,000," has no marker, so it joins its paragraph. Headings, fences and
    // rules go, as does the bullet "Two words", which is too short. Five words, as in "Follow up
    // next week please", are enough.
    const QString answer = QStringLiteral(
        "## Talking points\r\n\r\n**Open with the budget.** Their range is $1,500–$3,000,\nso frame the scope around it.\n"
        "```\n- Ask how they measure brand success today\n* Mention the [two-week sprint](https://x.co/a) they run\n"
        "- Two words\n---\n1. Close by agreeing a date for the proposal.\n12) `Follow` up __next__ week please\n# End");
    EXPECT_EQ(TalkingPoints::cleaned(answer),
              QStringLiteral("Open with the budget. Their range is $1,500–$3,000, so frame the scope around it.\n\n"
                             "Ask how they measure brand success today\n\nMention the two-week sprint they run\n\n"
                             "Close by agreeing a date for the proposal.\n\nFollow up next week please"));
    // A heading and a two-word bullet leave nothing, so the result is empty.
    EXPECT_EQ(TalkingPoints::cleaned(QStringLiteral("# Only\n- a b\n")), QString());
}
