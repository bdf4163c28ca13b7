// The summary's stored form, the context's owner rules and speaker note, the transcript parts, merging in code,
// topic and JSON clean-ups, discovery's name rules and the follow-up texts.
#include "summaries/FollowUp.h"
#include "summaries/LocalLLMEngine.h"
#include "summaries/SummaryService.h"

#include <gtest/gtest.h>

namespace {

// Leaving out `who` gives a line without a name of its own, so the label must come from the
// context or a generic fallback.
TranscriptLine line(TranscriptLine::Speaker speaker, const QString& text, std::optional<QString> who = std::nullopt)
{
    TranscriptLine l;
    l.speaker = speaker;
    l.text = text;
    l.who = std::move(who);
    return l;
}

constexpr auto me = TranscriptLine::Speaker::me;
constexpr auto them = TranscriptLine::Speaker::them;

} // namespace

TEST(MeetingSummaryForm, OlderAndDamagedSummariesDecodeFieldByField)
{
    // Keys absent from the stored form decode to empty values instead of failing the whole
    // summary.
    const auto old = MeetingSummary::decode(R"({"overview":"x","keyPoints":["a"],"decisions":["old"]})");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->overview, "x");
    EXPECT_EQ(old->keyPoints, QStringList{"a"});
    EXPECT_EQ(old->decisions, QStringList{"old"});
    EXPECT_TRUE(old->asks.isEmpty() && old->actionItems.empty() && old->nextStep.isEmpty());

    // A field of the wrong shape is dropped whole: the single 3 also costs keyPoints its valid
    // "a". The damage stays within that field, so asks survives, and the unknown key is ignored.
    const auto damaged = MeetingSummary::decode(
        R"({"keyPoints":["a",3],"actionItems":["plain"],"nextStep":null,"asks":["p"],"extra":1})");
    ASSERT_TRUE(damaged);
    EXPECT_TRUE(damaged->keyPoints.isEmpty());
    EXPECT_TRUE(damaged->actionItems.empty());
    EXPECT_TRUE(damaged->nextStep.isEmpty());
    EXPECT_EQ(damaged->asks, QStringList{"p"});
    // An action item needs no owner to be kept. The missing key becomes an empty string, the same
    // value that stands for an unowned task elsewhere.
    const auto noOwner = MeetingSummary::decode(R"({"actionItems":[{"task":"Send it"}]})");
    ASSERT_TRUE(noOwner);
    EXPECT_EQ(noOwner->actionItems, (std::vector<MeetingSummary::ActionItem>{{"Send it", ""}}));

    // Only a top-level JSON object counts as a summary. Valid JSON of another kind and broken JSON
    // both give no value.
    EXPECT_FALSE(MeetingSummary::decode("[1,2]"));
    EXPECT_FALSE(MeetingSummary::decode("{broken"));
    // The comparison is byte for byte, so it pins the key order, the compact spacing and the
    // writing of empty fields.
    EXPECT_EQ(MeetingSummary{}.encode(),
              QByteArray(R"({"overview":"","keyPoints":[],"asks":[],"actionItems":[],"decisions":[],"nextStep":""})"));
    // Asks alone do not make a summary non-empty, while a next step alone does.
    MeetingSummary asksOnly;
    asksOnly.asks = {"a price"};
    EXPECT_TRUE(asksOnly.isEmpty());
    MeetingSummary nextOnly;
    nextOnly.nextStep = "Call";
    EXPECT_FALSE(nextOnly.isEmpty());
    EXPECT_EQ(MeetingSummary::decode(nextOnly.encode()), nextOnly);
}

TEST(SummaryContextRules, OwnersMapBackToPeople)
{
    const SummaryContext one{"Dana Reyes", {"Lee Park"}};
    const SummaryContext two{"Dana Reyes", {"Lee Park", "Bo Chen"}};
    // The case holds a pointer to its context, so both contexts must outlive the table.
    struct Case {
        const SummaryContext* context;
        QString owner;
        QString expected;
    };
    // Phrases for the other side resolve only when there is exactly one other person: "Speaker 3"
    // with two others gives an empty owner, not a guess. Joint owners are emptied too, even when
    // both names are known, as in "Dana & Lee". A first name expands to the full name, and
    // "Product team" passes through unchanged.
    const std::vector<Case> cases = {
        {&one, "Dana", "You"}, {&one, "dana reyes", "You"}, {&one, "ME", "You"}, {&one, "  you ", "You"},
        {&one, "Them", "Lee Park"}, {&one, "the client", "Lee Park"}, {&one, "the other side", "Lee Park"},
        {&one, "The other guy", "Lee Park"}, {&one, "Speaker 2", "Lee Park"}, {&one, "Lee", "Lee Park"},
        {&two, "Speaker 3", ""}, {&two, "the other person", ""}, {&two, "Bo Chen", "Bo Chen"},
        {&one, "A, B and C", ""}, {&one, "Dana and Lee", ""}, {&one, "Dana & Lee", ""}, {&one, "Sam and Lee", ""},
        {&one, "the design team lead", ""}, {&one, "Product team", "Product team"}, {&one, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.context->normalisedOwner(c.owner), c.expected) << c.owner.toStdString();
}

TEST(SummaryContextRules, SpeakerNoteNamesWhoIsWho)
{
    // With no user name the bracketed name disappears and the sentence still closes properly. The
    // quoted label must equal the one chunk writes for an empty context, or the note would explain
    // a label that never occurs.
    const QString nobody = SummaryContext{}.speakerNote();
    EXPECT_TRUE(nobody.contains("Never use their name or \"the user\". Lines labelled \"The other person\" are the other participant"));
    // The note quotes the first name as the label and then gives the full name, matching chunk,
    // which labels a sole other participant by first name.
    const QString one = SummaryContext{"Dana Reyes", {"Lee Park"}}.speakerNote();
    EXPECT_TRUE(one.contains("Never use their name (Dana Reyes) or \"the user\"."));
    EXPECT_TRUE(one.contains("Lines labelled \"Lee\" are Lee Park, the other participant."));
    EXPECT_TRUE(one.contains("second person"));
    // The parentheses around the braced list are needed: the preprocessor does not treat braces as
    // grouping and would split the macro argument at the commas.
    EXPECT_TRUE(SummaryContext({"", {"Lee Park", "Bo Chen"}}).speakerNote().contains("The others on the call were: Lee Park, Bo Chen."));
    EXPECT_TRUE(one.contains("never guess"));
}

TEST(TranscriptParts, TurnsAreLabelledAndPackedInsideTheBudget)
{
    const SummaryContext one{"", {"Dana Reyes"}};
    // The blank line is dropped before turns are joined, so the two utterances around it become
    // one turn under one label.
    EXPECT_EQ(SummaryService::chunk({line(them, "Hello there."), line(them, "  "), line(them, "How are you?"), line(me, "Good, thanks.")}, one, 7000),
              std::vector<QString>{"Dana: Hello there. How are you?\nYou: Good, thanks.\n"});
    // The label is chosen in order: the line's own name, then the sole other participant's first
    // name. Without either it is "The other person" when nobody is listed, and "Speaker" when
    // several are, since the line could belong to any of them.
    EXPECT_EQ(SummaryService::chunk({line(them, "Hi", "Lee")}, SummaryContext{}, 7000), std::vector<QString>{"Lee: Hi\n"});
    EXPECT_EQ(SummaryService::chunk({line(them, "Hi")}, SummaryContext{}, 7000), std::vector<QString>{"The other person: Hi\n"});
    EXPECT_EQ(SummaryService::chunk({line(them, "Hi")}, SummaryContext{"", {"A", "B"}}, 7000), std::vector<QString>{"Speaker: Hi\n"});
    EXPECT_TRUE(SummaryService::chunk({line(me, " \t")}, one, 7000).empty());

    std::vector<TranscriptLine> many;
    // Alternating speakers stop the lines from joining into one turn. The text alone is 400 × 60 =
    // 24,000 characters, well over a single part of 7000.
    for (int i = 0; i < 400; ++i)
        many.push_back(line(i % 2 ? them : me, QString("word ").repeated(12)));
    const auto parts = SummaryService::chunk(many, one, 7000);
    EXPECT_GE(parts.size(), 2u);
    for (const QString& p : parts)
        EXPECT_LE(SummaryService::characters(p), 6999);

    // A long turn is cut after the last sentence mark in the second half of the cap, else at the cap.
    QString longTurn = QString("a").repeated(1500) + ". " + QString("b").repeated(3498);
    // The full stop is character 1501, just past half of the 2993-character cap, so the cut lands
    // there. The space after it is dropped and the label is repeated on the continuation.
    const auto cut = SummaryService::chunk({line(me, longTurn)}, SummaryContext{}, 3000);
    ASSERT_GE(cut.size(), 2u);
    EXPECT_TRUE(cut[0].endsWith(QString("a").repeated(10) + ".\n"));
    EXPECT_TRUE(cut[1].startsWith("You: bbb"));
    // With no sentence mark the cut falls at the cap: 5 for "You: ", 2993 of text and 1 for the
    // newline make 2999, one below the budget.
    const auto hard = SummaryService::chunk({line(me, QString("c").repeated(5000))}, SummaryContext{}, 3000);
    EXPECT_EQ(SummaryService::characters(hard[0]), 5 + 2993 + 1);
    // Characters are what the user sees: an emoji with a skin tone is one.
    EXPECT_EQ(SummaryService::characters(QString::fromUtf8("\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBD")), 1);
    // A label too long for the budget is shortened, never overflowing a part.
    for (const QString& p : SummaryService::chunk({line(them, "hello", QString("N").repeated(4000))}, SummaryContext{}, 3000))
        EXPECT_LE(SummaryService::characters(p), 3000);
}

TEST(MergingInCode, KeyPointsStitchAndFiller)
{
    // The points differ only in their number, yet must not count as duplicates, or fewer than 24
    // would remain.
    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty << QString("Point number %1 carries a real fact about the pricing plan").arg(i);
    MeetingSummary s;
    s.keyPoints = thirty;
    const QStringList thinned = SummaryService::mergedKeyPoints({s}, 24);
    ASSERT_EQ(thinned.size(), 24);
    // Thinning samples evenly through integer division instead of cutting the tail: position 4
    // takes point 5, and position 23 takes 690 / 24 = 28.
    QList<int> expected;
    for (int i = 0; i < 24; ++i)
        expected << i * 30 / 24;
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(thinned[i], thirty[expected[i]]);
    // With 25 points the same formula gives i * 25 / 24 = i for every position below 24, so only
    // the last point goes.
    s.keyPoints = thirty.mid(0, 25);
    EXPECT_EQ(SummaryService::mergedKeyPoints({s}, 24), thirty.mid(0, 24));

    EXPECT_TRUE(SummaryService::isFiller("Two people met."));
    EXPECT_TRUE(SummaryService::isFiller("They thanked each other for the time and ended the call early today."));
    EXPECT_FALSE(SummaryService::isFiller("Retainer pricing starts at $4000, with reductions based on the scope of the work."));
    // These differ only in the first capital, the thousands comma and the closing full stop, so
    // they count as one point.
    MeetingSummary dup;
    dup.keyPoints = {"Pricing starts at $4000 for the first month of the retainer.",
                     "pricing starts at $4,000 for the first month of the retainer"};
    EXPECT_EQ(SummaryService::mergedKeyPoints({dup}, 24).size(), 1);

    // The last non-empty next step wins, as later talk replaces earlier plans. Asks are taken in
    // order and stop at four, and the 300-character overview is cut to 240.
    MeetingSummary a, b, c;
    a.nextStep = "Meet on Monday";
    a.overview = QString("o").repeated(300);
    c.nextStep = "Call on Friday";
    a.asks = {"1", "2", "3"};
    b.asks = {"4", "5", "6"};
    const MeetingSummary stitched = SummaryService::stitch({a, b, c});
    EXPECT_EQ(stitched.nextStep, "Call on Friday");
    EXPECT_EQ(stitched.asks, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(stitched.overview, QString("o").repeated(240));

    // An unowned action still shows empty brackets, while the empty key points leave no line at
    // all.
    MeetingSummary r;
    r.overview = "Dana and you agreed the pilot.";
    r.asks = {"a price", "an intro"};
    r.actionItems = {{"Send the proposal", "You"}, {"Book the workshop", ""}};
    r.nextStep = "Meet again on Friday.";
    EXPECT_EQ(SummaryService::render(r), "Overview: Dana and you agreed the pilot.\nAsks: a price; an intro\n"
                                         "Actions: Send the proposal [You]; Book the workshop []\nNext step: Meet again on Friday.");
}

TEST(MergingInCode, GroupsKeepOrderWithinTheBudget)
{
    // Budgets are measured on rendered text, so the length of an empty summary's rendering is
    // subtracted from the padding. n must not be smaller than that length.
    auto sized = [](int n) {
        MeetingSummary s;
        s.overview = QString("x").repeated(n - SummaryService::characters(SummaryService::render(MeetingSummary{})));
        return s;
    };
    // Two summaries take 2400 and a third would make 3600, so the groups hold 2, 2 and 1.
    const auto five = SummaryService::groups({sized(1200), sized(1200), sized(1200), sized(1200), sized(1200)}, 3000);
    ASSERT_EQ(five.size(), 3u);
    EXPECT_EQ(five[0].size(), 2u);
    EXPECT_EQ(five[2].size(), 1u);
    // An exact fit of 3 × 1000 stays in one group, so the limit is inclusive.
    EXPECT_EQ(SummaryService::groups({sized(1000), sized(1000), sized(1000)}, 3000).size(), 1u);
}

TEST(ReplyCleanUps, TopicAndJsonAreCutOutOfChattyReplies)
{
    for (const QString& reply : {QString("Topic: Hiring plan."), QString("\"Hiring plan\""), QString("**Hiring plan**"),
                                 QString("Hiring   plan\nmore lines"), QString("\n\n  Hiring plan")})
        EXPECT_EQ(SummaryService::cleanedTopic(reply), QString("Hiring plan")) << reply.toStdString();
    // Only known lead-ins are stripped; "Note:" below stays as part of the topic.
    EXPECT_EQ(SummaryService::cleanedTopic("Meeting topic: Q3 pricing"), QString("Q3 pricing"));
    EXPECT_EQ(SummaryService::cleanedTopic("Note: pricing"), QString("Note: pricing"));
    EXPECT_EQ(SummaryService::cleanedTopic("follow-up call-"), QString("follow-up call"));
    // Five words, 41 characters, or nothing left after stripping punctuation give no topic at all,
    // not a shortened one.
    EXPECT_FALSE(SummaryService::cleanedTopic("one two three four five"));
    EXPECT_FALSE(SummaryService::cleanedTopic(QString("x").repeated(41)));
    EXPECT_FALSE(SummaryService::cleanedTopic("\"..\u201C\u201D"));

    // The thinking block has to go first, or its {no} would be taken as the object.
    EXPECT_EQ(LocalLLMEngine::extractJSON("<think>{no}</think> sure {\"a\":1} tail"), QString("{\"a\":1}"));
    EXPECT_EQ(LocalLLMEngine::extractJSON("```json\n{\"a\":{\"b\":2}}\n```"), QString("{\"a\":{\"b\":2}}"));
    EXPECT_EQ(LocalLLMEngine::extractJSON("```\n{\"a\":1}\n```"), QString("{\"a\":1}"));
    // Braces inside a string do not count, and the escaped quote does not end the string, so the
    // object closes at the last brace.
    EXPECT_EQ(LocalLLMEngine::extractJSON(R"({"a":"}{ \" }"} x)"), QString(R"({"a":"}{ \" }"})"));
    EXPECT_FALSE(LocalLLMEngine::extractJSON("no object"));
    // An object that never closes is refused, not returned in part.
    EXPECT_FALSE(LocalLLMEngine::extractJSON("{\"a\":1"));
    EXPECT_EQ(LocalLLMEngine::extractJSON(R"({\}"a"} x)"), QString(R"({\}"a"})")); // a backslash outside strings hides the next brace

    MeetingSummary model;
    // A semicolon splits one ask into several, matching the separator render puts between asks.
    // Blank pieces vanish and ends are trimmed, but an inner line break stays.
    model.asks = {"a proposal; ; a price", "  spaced  ", "line\nbreak"};
    // Two of the seven items survive. The second is a duplicate once case and punctuation are
    // ignored, so the first keeps its owner; talk about a subject, bare punctuation and echoed
    // instruction text are dropped.
    model.actionItems = {{"Send the proposal", "Dana"}, {"send the proposal!", "You"}, {"Discuss pricing", ""},
                         {"Asked about the budget", ""}, {"!!!", ""},
                         {"What someone committed to do, as a short instruction", ""}, {"Call", "the client"}};
    model.decisions = {"old"};
    const MeetingSummary clean = SummaryService::cleaned(model, SummaryContext{"", {"Lee Park"}});
    EXPECT_EQ(clean.asks, (QStringList{"a proposal", "a price", "spaced", "line\nbreak"}));
    EXPECT_EQ(clean.actionItems, (std::vector<MeetingSummary::ActionItem>{{"Send the proposal", "Dana"}, {"Call", "Lee Park"}}));
    // Decisions are cleared here although decode still reads them from stored summaries.
    EXPECT_TRUE(clean.decisions.isEmpty());
}

TEST(LocalModelNames, OnlyTheFamilyFromFourBillionUp)
{
    struct Case {
        const char* name;
        std::optional<double> billions;
    };
    // The size must come from the "B" part, not from the family version or the bit width:
    // "Qwen3.5-4B-MLX-4bit" gives 4. Empty braces mean the name is refused, whether for its size,
    // its variant or its family.
    for (const Case& c : std::vector<Case>{{"Qwen3-8B-4bit", 8}, {"Qwen3.5-4B-MLX-4bit", 4}, {"Qwen3-14B-MLX-4bit", 14},
                                           {"Qwen3.5-4B-GGUF", 4}, {"Qwen3-1.7B-4bit", {}}, {"Qwen3-8B-Base", {}},
                                           {"Qwen3-Coder-30B-A3B", {}}, {"Qwen3-4B-Thinking-2507-4bit", {}},
                                           {"Llama-3.1-8B-Instruct", {}}})
        EXPECT_EQ(LocalLLMEngine::billions(c.name), c.billions) << c.name;
}

TEST(FollowUpTexts, NamesTitlesAndSafeAddresses)
{
    EXPECT_TRUE(FollowUp::isAutoNamed("Meeting"));
    // A known opening is not enough: what follows it must also fit the generated pattern, so words
    // typed after "Zoom call" make the name the user's own.
    EXPECT_TRUE(FollowUp::isAutoNamed("Quick meet \u00B7 9:00 \u00B7 take 3"));
    EXPECT_TRUE(FollowUp::isAutoNamed("Zoom call \u00B7 3 Nov, 9:05 PM \u00B7 take 2"));
    EXPECT_FALSE(FollowUp::isAutoNamed("Zoom call with the board"));
    EXPECT_FALSE(FollowUp::isAutoNamed("Team Meeting"));
    EXPECT_EQ(FollowUp::summaryName("budget", {}), "Meeting: budget");
    EXPECT_EQ(FollowUp::summaryName("budget", {"Lee Park"}), "Meeting with Lee: budget");
    EXPECT_EQ(FollowUp::summaryName("budget", {"Lee Park", "Bo Chen"}), "Meeting with Lee & Bo: budget");
    // From three people on, only the first is named and the rest are counted: 3 - 1 gives "+2".
    EXPECT_EQ(FollowUp::summaryName("budget", {"Lee", "Bo", "Cy"}), "Meeting with Lee +2: budget");

    // No web host means a mailto address. The plus must be encoded because some readers turn it
    // into a space, and a bare ampersand would start a new parameter. The comma stays literal as
    // the separator between recipients.
    const auto mailto = FollowUp::composeAddress("lee@example.com,bo@example.org", "Recap: 1+1 & more", "Line one\nx=y?", std::nullopt);
    ASSERT_TRUE(mailto);
    const QString text = mailto->toString(QUrl::FullyEncoded);
    EXPECT_TRUE(text.startsWith("mailto:lee%40example.com,bo%40example.org?subject=Recap%3A%201%2B1%20%26%20more&body=Line%20one%0Ax%3Dy%3F"))
        << text.toStdString();
    const auto web = FollowUp::composeAddress("lee@example.com", "s", "b", QString("mail.google.com"));
    ASSERT_TRUE(web);
    EXPECT_EQ(web->toString(QUrl::FullyEncoded), "https://mail.google.com/mail/?view=cm&fs=1&to=lee%40example.com&su=s&body=b");
    // Characters that could add a parameter or a header line make the whole address fail; they are
    // not encoded and passed on.
    for (const QString& bad : {QString("a@b.c?bcc=x@y.z"), QString("a@b.c&cc=x@y.z"), QString("a@b.c\r\nBcc: x@y.z"), QString("not-an-address")})
        EXPECT_FALSE(FollowUp::composeAddress(bad, "s", "b", std::nullopt)) << bad.toStdString();
}
