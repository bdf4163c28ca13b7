/*
 * Builds fixed texts for one invented story, taking the contact's first name from the shared list
 * of people so that it agrees with other fixtures using that list. The summary and the transcript
 * are each built by a lambda on the first call and then handed out by reference, while the
 * resources are built on each call because the caller takes ownership of them.
 */
#include "devtools/SampleContent.h"

#include "devtools/PreviewFixtures.h"

namespace PreviewRenderer {
namespace {
// Takes the part before the first space, or the whole name when there is no space. The list needs
// at least two people, and the second must have a name set.
QString contactFirstName() { return people()[1].name->section(QLatin1Char(' '), 0, 0); }
} // namespace

const MeetingSummary& sampleSummary()
{
    // A function-local static is initialised once even when threads race to the first call. The
    // contact's name is fixed at that moment.
    static const MeetingSummary summary = [] {
        const QString contact = contactFirstName();
        MeetingSummary s;
        s.overview = contact + QStringLiteral(" and the product team reviewed the onboarding funnel. Mobile drop-off is far higher "
                                              "than desktop and concentrates at the verification step. They agreed to move "
                                              "verification out of the first session and to keep the desktop flow as it is.");
        // The figures depend on each other: 51% leaving on desktop is the 49% completion in the
        // last point, and 72% against 51% is what sampleTranscript() says aloud. Change them
        // together.
        s.keyPoints = {contact + QStringLiteral(" reported that 72% of mobile users leave at the verification step, against 51% on desktop."),
                       QStringLiteral("The team traced the mobile drop to the six-digit code, which arrives by text message after "
                                      "the form is already filled in."),
                       contact + QStringLiteral(" proposed moving verification to a follow-up email so people reach the product "
                                                "before they are asked to prove who they are."),
                       QStringLiteral("The desktop flow stays unchanged because its completion rate has held at 49% for three months.")};
        s.asks = {QStringLiteral("A revised proposal"), QStringLiteral("Pricing for the annual plan")};
        s.actionItems = {{QStringLiteral("Share the revised mobile flow"), contact}, {QStringLiteral("Send the pricing"), QStringLiteral("You")}};
        s.decisions = {QStringLiteral("Move mobile verification to a follow-up email.")};
        s.nextStep = QStringLiteral("Review the updated flow at the next design meeting.");
        return s;
    }();
    return summary;
}

const std::vector<TranscriptLine>& sampleTranscript()
{
    static const std::vector<TranscriptLine> lines = [] {
        using S = TranscriptLine::Speaker;
        // Start values rise from row to row and the list keeps this order, so a new row belongs at
        // its place in time.
        const struct { S side; double start; const char* text; } rows[] = {
            {S::them, 4, "Right, so the onboarding drop-off is worse on mobile than we thought."},
            {S::me, 11, "How much worse? Last I saw it was about sixty percent."},
            {S::them, 17, "Seventy-two on mobile, fifty-one on desktop. It's the verification step."},
            {S::me, 26, "Then let's cut the step entirely for mobile and verify later by email."},
        };
        std::vector<TranscriptLine> list;
        for (const auto& r : rows) {
            TranscriptLine line;
            line.speaker = r.side;
            line.start = r.start;
            line.text = QString::fromUtf8(r.text);
            line.isFinal = true;
            list.push_back(std::move(line));
        }
        return list;
    }();
    return lines;
}

std::vector<std::unique_ptr<Resource>> sampleResources()
{
    using K = Resource::Kind;
    const struct { K kind; const char* name; const char* location; int64_t bytes; } rows[] = {
        {K::image, "onboarding-flow.png", "a.png", 812000},
        {K::image, "funnel-q2.png", "b.png", 340000},
        {K::document, "Design Review.pdf", "c.pdf", 2400000},
        {K::document, "Roadmap.pptx", "d.pptx", 5100000},
        {K::video, "prototype-walkthrough.mp4", "e.mp4", 48000000},
        {K::link, "Sketchboard \u2014 Onboarding v3", "https://sketchboard.example/file/onboarding-v3", 0},
        {K::link, "Notebook brief", "https://notebook.example/fernhill/onboarding-brief", 0},
    };
    std::vector<std::unique_ptr<Resource>> list;
    // One link title holds a dash outside ASCII, so the narrow literals must be compiled as UTF-8
    // for fromUtf8 to restore it.
    for (const auto& r : rows)
        list.push_back(std::make_unique<Resource>(r.kind, QString::fromUtf8(r.name), QString::fromUtf8(r.location), r.bytes));
    return list;
}

} // namespace PreviewRenderer
