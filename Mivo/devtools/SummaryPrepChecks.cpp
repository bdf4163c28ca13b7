#include "devtools/SummaryPrepChecks.h"

#include "devtools/CheckRunner.h"
#include "library/Models.h"
#include "prep/TalkingPoints.h"
#include "prep/WebsitePeek.h"
#include "summaries/SummaryService.h"

#include <QUuid>

namespace SummaryPrepChecks {
namespace {

const QString kUser = QStringLiteral("Maya Chen");
const QString kOther = QStringLiteral("Jon Park");
const QString kFirstGuest = QStringLiteral("Lena Ortiz");
const QString kSecondGuest = QStringLiteral("Sam Reid");
const QString kCompany = QStringLiteral("parkdesign.co");

TranscriptLine line(TranscriptLine::Speaker speaker, double start, const QString& text)
{
    TranscriptLine l;
    l.id = QUuid::createUuid();
    l.speaker = speaker;
    l.start = start;
    l.text = text;
    return l;
}

using CheckRunner::printed;

QString printed(const WebsiteDigest& d)
{
    return QStringLiteral("title=%1 summary=%2 headings=%3 excerpt=%4").arg(d.title, d.summary, printed(d.headings), d.excerpt);
}

void run()
{
    const SummaryContext one{kUser, {kOther}};
    const SummaryContext two{kUser, {kFirstGuest, kSecondGuest}};
    const QString noteOne = one.speakerNote();
    const QString noteTwo = two.speakerNote();

    MIVO_CHECK(SummaryContext::first(kOther) == QStringLiteral("Jon") && noteOne.contains(kOther) &&
                   noteOne.contains(QStringLiteral("second person")) && noteOne.contains(QStringLiteral("Never use their name")),
               "Their labels become first names; yours stays You");
    MIVO_CHECK(noteTwo.contains(kFirstGuest + QStringLiteral(", ") + kSecondGuest), "");

    const bool owners = one.normalisedOwner(QStringLiteral("Maya")) == QStringLiteral("You") &&
                        one.normalisedOwner(kUser.toLower()) == QStringLiteral("You") &&
                        one.normalisedOwner(QStringLiteral("Them")) == kOther &&
                        one.normalisedOwner(QStringLiteral("Jon")) == kOther && one.normalisedOwner(QString()).isEmpty() &&
                        two.normalisedOwner(kSecondGuest) == kSecondGuest &&
                        one.normalisedOwner(QStringLiteral("the other participant")) == kOther &&
                        one.normalisedOwner(QStringLiteral("Priya, Jon, and Maya")).isEmpty() &&
                        one.normalisedOwner(QStringLiteral("Jon and Maya")).isEmpty() &&
                        two.normalisedOwner(QStringLiteral("The other person")).isEmpty() &&
                        two.normalisedOwner(QStringLiteral("Speaker 3")).isEmpty() &&
                        one.normalisedOwner(QStringLiteral("Speaker 2")) == kOther && noteTwo.contains(QStringLiteral("never guess"));
    MIVO_CHECK(owners, "Action-item owners map back to the names the follow-up and brief understand");

    const std::vector<TranscriptLine> shortTranscript = {
        line(TranscriptLine::Speaker::them, 1, QStringLiteral("Hello there.")),
        line(TranscriptLine::Speaker::them, 3, QStringLiteral("How are you?")),
        line(TranscriptLine::Speaker::me, 6, QStringLiteral("Good, thanks.")),
    };
    SummaryService::Options quiet;
    quiet.previewMode = true;
    const std::vector<QString> shortParts = SummaryService(quiet).chunk(shortTranscript, one);
    const QStringList shortList(shortParts.begin(), shortParts.end());
    MIVO_CHECK(shortList == QStringList{QStringLiteral("Jon: Hello there. How are you?\nYou: Good, thanks.\n")},
               QStringLiteral("A speaker's lines are one turn, labelled by name, with no timestamps: ") + printed(shortList));

    std::vector<TranscriptLine> longTranscript;
    for (int i = 0; i < 400; ++i)
        longTranscript.push_back(line(i % 2 ? TranscriptLine::Speaker::them : TranscriptLine::Speaker::me, i,
                                      QStringLiteral("word ").repeated(12)));
    const std::vector<QString> longParts = SummaryService(quiet).chunk(longTranscript, one);
    const bool inWindow = std::all_of(longParts.begin(), longParts.end(),
                                      [](const QString& p) { return SummaryService::characters(p) <= 7100; });
    MIVO_CHECK(longParts.size() >= 2 && inWindow, "Long meetings split inside the model's window");

    MIVO_CHECK(SummaryService::isFiller(QStringLiteral("Two people met.")) &&
                   SummaryService::isFiller(QStringLiteral("The other person called Jon said see it, thanks.")) &&
                   !SummaryService::isFiller(
                       QStringLiteral("Retainer pricing starts at $4000, with reductions based on the scope of the work.")),
               "Filler points are dropped, real ones kept");

    const std::optional<MeetingSummary> stored =
        MeetingSummary::decode(QByteArrayLiteral(R"({"overview":"x","keyPoints":["a"],"decisions":["old"]})"));
    MIVO_CHECK(stored && stored->decisions == QStringList{QStringLiteral("old")} && stored->keyPoints == QStringList{QStringLiteral("a")},
               "Summaries saved with decisions still decode");

    const Person byFirst(QStringLiteral("maya@lighthouse.org"));
    const Person byFull(QStringLiteral("jon.park@parkdesign.co"));
    const Person runTogether(QStringLiteral("bluefoxrunner7@gmail.com"));
    const Person initials(QStringLiteral("mc@chenstudio.com"));
    const Person role(QStringLiteral("info@parkdesign.co"));
    MIVO_CHECK(byFirst.guessedName() == QStringLiteral("Maya") && byFull.guessedName() == QStringLiteral("Jon Park") &&
                   !runTogether.guessedName() && !initials.guessedName() && !role.guessedName(),
               "An address is read as a name only when it looks like one");

    const QList<QUrl> sites = WebsitePeek::candidates(
        {QStringLiteral("https://meet.google.com/abc-defg-hij"), QStringLiteral("https://calendly.com/maya/intro")},
        QStringLiteral("Your current website (if any):\n") + kCompany +
            QStringLiteral("\nWrite me at jon@parkmail.net or see https://www.northwind.io/work. Report.pdf"),
        {QStringLiteral("parkstudio.com"), QStringLiteral("chenstudio.com")}, {QStringLiteral("chenstudio.com")}, 5);
    QStringList siteHosts;
    for (const QUrl& site : sites)
        siteHosts << site.host();
    MIVO_CHECK(siteHosts == (QStringList{kCompany, QStringLiteral("www.northwind.io"), QStringLiteral("parkstudio.com")}),
               QStringLiteral("Named sites in order; platforms, own domains, file names and email halves left out: ") +
                   printed(siteHosts));

    MIVO_CHECK(!WebsitePeek::isPublic(QStringLiteral("localhost")) && !WebsitePeek::isPublic(QStringLiteral("192.168.1.5")) &&
                   !WebsitePeek::isPublic(QStringLiteral("nas.local")) && WebsitePeek::isPublic(kCompany),
               "Only public hosts are read");

    const QString page = QStringLiteral(
        "<html><head><title>Park &amp; Co — Brand strategy</title>\n"
        "<meta name=\"description\" content=\"We help founders sell premium products.\"><style>body{color:red}</style></head>\n"
        "<body><nav>Home About</nav><h1>Brand strategy for founders</h1><h2>Our process</h2>\n<script>var a = 1;</script>"
        "<p>We start every project with a two-week discovery sprint, then move into design and launch.</p>\n"
        "<button>Buy</button><footer>Park &amp; Co</footer></body></html>");
    const WebsiteDigest digest = WebsitePeek::parse(page, QUrl(QStringLiteral("https://") + kCompany));
    MIVO_CHECK(digest.title == QStringLiteral("Park & Co — Brand strategy") &&
                   digest.summary.startsWith(QStringLiteral("We help founders")) &&
                   digest.headings == (QStringList{QStringLiteral("Brand strategy for founders"), QStringLiteral("Our process")}) &&
                   digest.excerpt.contains(QStringLiteral("two-week discovery sprint")) && !digest.excerpt.contains(QStringLiteral("var a")),
               QStringLiteral("A page is read for its title, description, headings and sentences: ") + printed(digest));

    PreparationInput input;
    input.title = QStringLiteral("Intro call");
    input.when = QStringLiteral("Friday 3 October 2026 at 3:00 PM");
    input.attendees = {QStringLiteral("- ") + kOther + QStringLiteral(" <jon@") + kCompany + QStringLiteral("> — company domain: ") + kCompany};
    input.notes = QStringLiteral("Budget: $1,500-$3,000");
    input.websites = {digest};
    input.unreadSites = {QUrl(QStringLiteral("https://northwind.io"))};
    const QString prompt = SummaryService::composePreparationPrompt(input, QStringLiteral("- Review their offer"));
    MIVO_CHECK(prompt.contains(kOther) && prompt.contains(QStringLiteral("Brand strategy for founders")) &&
                   prompt.contains(QStringLiteral("northwind.io")) && prompt.contains(QStringLiteral("Budget: $1,500-$3,000")) &&
                   prompt.contains(QStringLiteral("separated by a blank line")) &&
                   prompt.contains(QStringLiteral("do not research or describe me")) && !prompt.contains(QStringLiteral("Mivo")),
               "The prompt carries the invite and website, asks for paste-ready talking points, and never mentions Mivo");

    const QString answer = QStringLiteral(
        "## Talking points\n\n**Open with the budget.** Their range is $1,500–$3,000, so frame the scope around it.\n"
        "- Ask how they measure brand success today\n- Mention the [two-week sprint](https://parkdesign.co/process) they run\n"
        "1. Close by agreeing a date for the proposal.");
    const QString points = TalkingPoints::cleaned(answer);
    MIVO_CHECK(points == QStringLiteral("Open with the budget. Their range is $1,500–$3,000, so frame the scope around it.\n\n"
                                        "Ask how they measure brand success today\n\nMention the two-week sprint they run\n\n"
                                        "Close by agreeing a date for the proposal."),
               QStringLiteral("Talking points become plain prompts: ") + points);
}

} // namespace

void add()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({124, QStringLiteral("summaries and preparation"), &run});
}

} // namespace SummaryPrepChecks
