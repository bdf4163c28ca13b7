// The summary pipeline's rules against a scripted engine: parts, prompts, failures, merging and the topic.
#include "support/LogCapture.h"
#include "base/MivoError.h"
#include "summaries/SummaryService.h"
#include "summaries/BlockingWait.h"

#include <QCoroTask>
#include <gtest/gtest.h>

namespace {

// options() hands out a callback that captures this Script by pointer, so the Script must stay
// where it is and outlive the service built from it.
struct Script {
    // Answers each prompt in turn; an empty answer throws "engine down".
    QStringList replies;
    // Each pair is the system prompt, then the user prompt. A call is noted before its reply is
    // looked up, so calls that end in "engine down" are counted as well.
    std::vector<std::pair<QString, QString>> prompts;
    SummaryService::Options options()
    {
        SummaryService::Options o;
        o.previewMode = true;
        o.complete = [this](const QString& system, const QString& user) -> QCoro::Task<QString> {
            prompts.emplace_back(system, user);
            // A used-up list acts like an empty reply, so a call the test did not plan for fails
            // at once.
            const QString reply = replies.isEmpty() ? QString() : replies.takeFirst();
            if (reply.isEmpty())
                throw MivoError(QStringLiteral("engine down"));
            co_return reply;
        };
        return o;
    }
};

// A reply that needs cleaning: prose stands before the JSON, the owner is a phrase and the
// decision is a single letter. The first test expects the owner to become the named participant
// and the decision to go.
const QString kPart = QStringLiteral(R"(Sure: {"overview":"o","keyPoints":["A real point with enough words to stay in it"],"actionItems":[{"task":"Send it","owner":"the client"}],"decisions":["d"]})");

std::vector<TranscriptLine> lines(int parts)
{
    std::vector<TranscriptLine> out;
    for (int p = 0; p < parts; ++p) {
        TranscriptLine l;
        // Part 0 is spoken by `me`, which is why the first prompt's transcript starts with "You:".
        l.speaker = p % 2 ? TranscriptLine::Speaker::them : TranscriptLine::Speaker::me;
        l.text = QString("word ").repeated(1300); // one turn of 6500 characters fills one part
        out.push_back(l);
    }
    return out;
}

// Waits for the whole run and hands back what it threw, or null when it succeeded, so a test can
// compare the text the user would read.
std::exception_ptr failure(SummaryService& service, std::vector<TranscriptLine> input)
{
    try {
        blockingWait(service.summarize(std::move(input), SummaryContext{}, {}));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// An unexpected success becomes a text of its own, so it shows up as a plain mismatch in the
// comparison.
QString message(const std::exception_ptr& e) { return e ? friendly(e) : QStringLiteral("(no failure)"); }

} // namespace

TEST(SummaryPipeline, OnePartIsOneCallWithoutPrefixAndIsCleaned)
{
    Script script{{kPart}};
    SummaryService service(script.options());
    std::vector<std::pair<int, int>> progress;
    const MeetingSummary s = blockingWait(service.summarize(lines(1), SummaryContext{"", {"Lee Park"}},
                                                              [&](int p, int n) { progress.emplace_back(p, n); }));
    ASSERT_EQ(script.prompts.size(), 1u);
    EXPECT_TRUE(script.prompts[0].second.startsWith("Summarise this meeting transcript.\n\nYou: word"));
    EXPECT_TRUE(script.prompts[0].second.endsWith("\n\n\nRespond with JSON only."));
    EXPECT_TRUE(script.prompts[0].first.startsWith("You summarise meeting transcripts. Lines labelled \"You\""));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}}));
    EXPECT_EQ(s.actionItems.front().owner, "Lee Park");
    EXPECT_TRUE(s.decisions.isEmpty());
}

TEST(SummaryPipeline, PartFailuresUpToAThirdAreMergedAround)
{
    LogCapture log;
    const QString merged = QStringLiteral(R"({"overview":"merged","keyPoints":["ignored point from the merge reply here"],"nextStep":"n"})");
    // Five replies for five calls: four parts, the second of which fails, and then the merge.
    Script script{{kPart, QString(), kPart, kPart, merged}};
    SummaryService service(script.options());
    std::vector<std::pair<int, int>> progress;
    const MeetingSummary s = blockingWait(service.summarize(lines(4), SummaryContext{}, [&](int p, int n) { progress.emplace_back(p, n); }));
    EXPECT_EQ(s.overview, "merged");
    // The points come from the parts, not from the merge reply, and the same point from three
    // parts is kept once.
    EXPECT_EQ(s.keyPoints, QStringList{"A real point with enough words to stay in it"});
    // A failed part still counts as done, and the merge is reported as one step past the number of
    // parts: 5 of 4.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}}));
    EXPECT_TRUE(script.prompts[0].second.startsWith("This is part 1 of 4 of one meeting; for this part write up to 8 key points"));
    EXPECT_TRUE(script.prompts[4].second.startsWith("Merge these summaries of consecutive parts of one meeting.\n\nPart 1\nOverview: o"));
    EXPECT_TRUE(log.messages().contains("summary: a part failed — engine down")) << log.messages().join('\n').toStdString();

    // One failure in two parts is a half, above the third that is tolerated, so no partial summary
    // is returned. One in four above was a quarter.
    Script two{{kPart, QString()}};
    SummaryService twoParts(two.options());
    EXPECT_EQ(message(failure(twoParts, lines(2))), "Only part of the meeting could be summarised — try again.");
}

TEST(SummaryPipeline, AFailedMergeStitchesTheParts)
{
    LogCapture log;
    // Both parts succeed and the third call, the merge, gets the empty reply. The two overviews
    // are then joined with a space.
    Script script{{kPart, kPart, QString()}};
    SummaryService service(script.options());
    const MeetingSummary s = blockingWait(service.summarize(lines(2), SummaryContext{}, {}));
    EXPECT_EQ(s.overview, "o o");
    EXPECT_EQ(s.actionItems.size(), 1u); // the same task twice is kept once
    EXPECT_TRUE(log.messages().contains("summary: merge failed (engine down) — stitching parts"));
}

TEST(SummaryPipeline, ErrorTextsForNothingProseAndEmpty)
{
    Script none;
    SummaryService service(none.options());
    EXPECT_EQ(message(failure(service, {})), "Nothing was transcribed for this meeting.");
    // A line holding only a space is not the same as no lines: it gets a different message, yet
    // still costs no engine call.
    TranscriptLine blank;
    blank.text = " ";
    EXPECT_EQ(message(failure(service, {blank})), "Could not summarise this meeting.");
    EXPECT_TRUE(none.prompts.empty());

    Script prose{{QStringLiteral("It was a nice meeting.")}};
    SummaryService proseService(prose.options());
    EXPECT_EQ(message(failure(proseService, lines(1))), "The model didn't return a usable summary.");
    // Valid JSON, but `asks` alone does not make a summary, so the message differs from the one
    // for prose.
    Script empty{{QStringLiteral(R"({"asks":["a price"]})")}};
    SummaryService emptyService(empty.options());
    EXPECT_EQ(message(failure(emptyService, lines(1))), "The summary came back empty.");
}

TEST(SummaryPipeline, TopicAsksOnlyWhenThereIsSomethingToName)
{
    Script script{{QStringLiteral("Topic: Hiring plan.")}};
    SummaryService service(script.options());
    // An empty summary has nothing to name, so the scripted reply must still be there for the
    // second request.
    EXPECT_EQ(blockingWait(service.topic(MeetingSummary{})), std::nullopt);
    EXPECT_TRUE(script.prompts.empty());
    MeetingSummary s;
    s.overview = "We planned hiring.";
    s.keyPoints = {"1", "2", "3", "4", "5"};
    // The "Topic:" label and the closing full stop are stripped from the reply.
    EXPECT_EQ(blockingWait(service.topic(s)), QString("Hiring plan"));
    // The prompt is the overview and the first four key points; the fifth is left out.
    EXPECT_EQ(script.prompts[0].second, "We planned hiring.\n1\n2\n3\n4");
}
