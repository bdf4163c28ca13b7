// The preparation prompt: the engine's context, the cleaned focus, the composed prompt and its failures, and
// the developer tool that builds one from a notes file.
#include "base/MivoError.h"
#include "diagnostics/DevTools.h"
#include "diagnostics/PrepPromptTool.h"
#include "prep/SiteServer.h"
#include "prep/TextCut.h"
#include "summaries/BlockingWait.h"
#include "summaries/SummaryService.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Builds preview service options whose engine is a lambda that answers with a fixed reply. A
// non-null prompts vector receives the system and user text of each call, and the caller must keep
// that vector alive for as long as the service can run.
SummaryService::Options scripted(QString reply, std::vector<std::pair<QString, QString>>* prompts = nullptr)
{
    SummaryService::Options o;
    o.previewMode = true;
    // Both captures are copies because the lambda outlives this function. The coroutine reads them
    // from the lambda object itself, so the stored function has to stay alive until the task has
    // finished.
    o.complete = [reply, prompts](const QString& system, const QString& user) -> QCoro::Task<QString> {
        // Recording comes before the failure branch, so a call that is about to throw still leaves
        // its prompts behind.
        if (prompts)
            prompts->emplace_back(system, user);
        // The exact reply "fail" is a switch, not text to return. The throw happens inside the
        // coroutine, so the error reaches the caller when the task is awaited, not when the engine
        // is called.
        if (reply == QLatin1String("fail"))
            throw MivoError(QStringLiteral("engine down"));
        co_return reply;
    };
    return o;
}

// The shared input has one attendee, one site that was read and one that was not. Tests below
// spell out its values in their expected strings, so a change here has to be carried into them.
PreparationInput sample()
{
    PreparationInput in;
    in.title = QStringLiteral("Intro call");
    in.when = QStringLiteral("Friday 3 October 2026 at 3:00 PM");
    in.attendees = {QStringLiteral("- Ana Lane <ana@lane.co> — company domain: lane.co")};
    in.notes = QStringLiteral("Budget: $1,500-$3,000");
    WebsiteDigest site;
    site.url = QUrl(QStringLiteral("https://lane.co"));
    site.title = QStringLiteral("Lane & Co");
    site.headings = {QStringLiteral("Brand strategy for founders")};
    in.websites = {site};
    in.unreadSites = {QUrl(QStringLiteral("https://other.co"))};
    return in;
}

} // namespace

TEST(PreparationPrompt, ContextBlocks)
{
    PreparationInput empty;
    empty.title = QStringLiteral("Chat");
    // With only a title, the optional blocks vanish together with their headings, but the people
    // block stays and says "none listed".
    EXPECT_EQ(empty.modelContext(), QStringLiteral("Meeting: Chat\n\nPeople being met:\n- none listed"));
    PreparationInput in = sample();
    in.links = {QStringLiteral("- Deck: https://files.co/deck")};
    in.previous = QStringLiteral("Still pending: send the quote");
    // 1700 characters go in and the expected text holds 1500, which pins the cap on the notes.
    // Nothing marks the cut.
    in.notes = QString(QLatin1Char('n')).repeated(1700);
    // The whole string is compared, so the block order and the blank lines between blocks are
    // fixed too. A site that was read is named by its host alone, while an unread one keeps its
    // full address.
    EXPECT_EQ(in.modelContext(),
              QStringLiteral("Meeting: Intro call\n\nWhen: Friday 3 October 2026 at 3:00 PM\n\nPeople being met:\n- Ana Lane "
                             "<ana@lane.co> — company domain: lane.co\n\nInvite or booking form:\n") +
                  QString(QLatin1Char('n')).repeated(1500) +
                  QStringLiteral("\n\nWebsite:\nlane.co\nTitle: Lane & Co\nHeadings: Brand strategy for founders\n\nWebsite "
                                 "(could not be read): https://other.co\n\nLinks:\n- Deck: https://files.co/deck\n\nEarlier "
                                 "meetings:\nStill pending: send the quote"));
}

TEST(PreparationPrompt, CleanedFocus)
{
    struct Case {
        QString reply, expected;
    };
    // Fence lines are dropped and at most five lines are kept. The star, dot and dash bullets all
    // become "- ", while numbered lines keep their numbers. Double stars are removed and single
    // ones stay, and a reply made only of fences ends up empty.
    const std::vector<Case> cases = {
        {"```\n- a\n- b\n```", "- a\n- b"},
        {"- 1\n- 2\n- 3\n- 4\n- 5\n- 6\n- 7", "- 1\n- 2\n- 3\n- 4\n- 5"},
        {"* star\n• dot\n– en\n— em", "- star\n- dot\n- en\n- em"},
        {"1. one\n2. two\n3. three\n4. four\n5. five\n6. six", "1. one\n2. two\n3. three\n4. four\n5. five"},
        {"- **bold** and *single*", "- bold and *single*"},
        {"```\n```", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SummaryService::cleanedFocus(c.reply), c.expected) << c.reply.toStdString();
    // Each line is 402 characters, so five of them with four line breaks make 2014. Five lines
    // pass the line limit, which leaves the cap on the whole text, 1100, as the one that shows.
    const QString longLine = QStringLiteral("- ") + QString(QLatin1Char('x')).repeated(400);
    EXPECT_EQ(TextCut::count(SummaryService::cleanedFocus(QStringList(5, longLine).join('\n'))), 1100);
}

TEST(PreparationPrompt, ComposedPromptHeadings)
{
    const QString prompt = SummaryService::composePreparationPrompt(sample(), QStringLiteral("- Review their offer"));
    // Checking by index works only while no block holds a blank line of its own. A blank line
    // added to a sample value, such as the notes, would shift every later index.
    const QStringList blocks = prompt.split(QStringLiteral("\n\n"));
    EXPECT_TRUE(blocks[0].startsWith(QStringLiteral("I have a meeting coming up")));
    EXPECT_EQ(blocks[1], QStringLiteral("THE MEETING\nIntro call\nFriday 3 October 2026 at 3:00 PM"));
    EXPECT_EQ(blocks[2], QStringLiteral("WHO I'M MEETING\n- Ana Lane <ana@lane.co> — company domain: lane.co"));
    EXPECT_EQ(blocks[3], QStringLiteral("WHAT THE INVITE OR BOOKING FORM SAYS\nBudget: $1,500-$3,000"));
    EXPECT_EQ(blocks[4], QStringLiteral("THEIR WEBSITE, READ JUST NOW (a starting point — check it and go further)\nlane.co\n"
                                        "Title: Lane & Co\nHeadings: Brand strategy for founders"));
    EXPECT_EQ(blocks[5], QStringLiteral("WEBSITES I COULD NOT OPEN FROM HERE (please read them yourself)\n- https://other.co"));
    EXPECT_EQ(blocks[6], QStringLiteral("MY STARTING ANGLES (guesses from the invite — confirm or correct them)\n- Review their offer"));
    // Only the start is compared, since the numbered requests go on after this first line.
    EXPECT_TRUE(blocks[7].startsWith(QStringLiteral("WHAT I NEED\n1. Who they are")));
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("Do not claim to have read a file or page you were not given.")));
    EXPECT_FALSE(prompt.contains(QStringLiteral("Mivo")));

    PreparationInput bare;
    // Without a time, notes or websites, those parts disappear instead of leaving empty headings,
    // so the starting angles move up from index 6 to index 3.
    bare.title = QStringLiteral("Chat");
    const QStringList few = SummaryService::composePreparationPrompt(bare, QStringLiteral("- x")).split(QStringLiteral("\n\n"));
    EXPECT_EQ(few[1], QStringLiteral("THE MEETING\nChat"));
    // The wording for an empty attendee list differs here from the "none listed" that the engine's
    // context uses.
    EXPECT_EQ(few[2], QStringLiteral("WHO I'M MEETING\n- No attendees listed"));
    EXPECT_TRUE(few[3].startsWith(QStringLiteral("MY STARTING ANGLES")));
}

TEST(PreparationPrompt, AsksTheEngineAndFailsOnAnEmptyFocus)
{
    std::vector<std::pair<QString, QString>> prompts;
    // The reply carries leading spaces and a final line break. The check on the finished prompt
    // expects the bullet directly under its heading, followed by exactly one blank line.
    SummaryService service(scripted(QStringLiteral("  - They sell brand work\n"), &prompts));
    const QString prompt = blockingWait(service.preparationPrompt(sample()));
    // One prompt costs one engine call. The assertion also has to come before prompts[0] is read,
    // which would be out of range on an empty vector.
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].first, SummaryService::focusInstruction());
    // The engine's user text is the same context that the ContextBlocks test pins, behind a short
    // label. The composed prompt is built separately and has different headings.
    EXPECT_EQ(prompts[0].second, QStringLiteral("Context:\n\n") + sample().modelContext());
    EXPECT_TRUE(prompt.contains(QStringLiteral("confirm or correct them)\n- They sell brand work\n\nWHAT I NEED")));

    // A fence with nothing inside cleans to an empty focus, which must become an error instead of
    // a prompt with an empty section.
    SummaryService fenced(scripted(QStringLiteral("```\n```")));
    try {
        blockingWait(fenced.preparationPrompt(sample()));
        // FAIL records the failure and returns from the test, so the checks below do not run when
        // the error is missing.
        FAIL() << "no error";
    } catch (const MivoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The local model returned an empty meeting focus. Try again."));
    }
    // Here the engine itself throws, and its MivoError has to come through the service's task and
    // the blocking wait with its type intact.
    SummaryService down(scripted(QStringLiteral("fail")));
    EXPECT_THROW(blockingWait(down.preparationPrompt(sample())), MivoError);
}

TEST(PrepPromptTool, ArgumentsAndUsage)
{
    // The first entry stands for the program name, as in argv. When only the notes path follows
    // the flag, the title falls back to "Meeting" and the address list stays empty.
    const DevTools::Selection only = DevTools::select({"Mivo", "--dev-prep-prompt", "notes.txt"});
    EXPECT_EQ(only.tool, DevTools::Tool::prepPrompt);
    EXPECT_EQ(only.title, QStringLiteral("Meeting"));
    EXPECT_TRUE(only.emails.isEmpty());
    const DevTools::Selection all = DevTools::select({"Mivo", "--dev-prep-prompt", "n.txt", "Intro", "a@x.co, b@y.co"});
    // The list is split at the commas and not trimmed, so the second address keeps its leading
    // space at this stage.
    EXPECT_EQ(all.emails, (QStringList{"a@x.co", " b@y.co"}));
    // A flag without a notes path yields the usage text.
    EXPECT_EQ(DevTools::select({"Mivo", "--dev-prep-prompt"}).usage,
              QStringLiteral("usage: --dev-prep-prompt notes.txt [title] [email,email]"));
}

TEST(PrepPromptTool, BuildsThePromptFromALoopbackSite)
{
    SiteServer server;
    server.pages["/"] = {200, "Content-Type: text/html\r\n",
                         "<title>Lane &amp; Co</title><p>We help founders sell premium products every single day.</p>"};
    QTemporaryDir dir;
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The notes mix Windows line ends with a run of blank lines. The prompt is expected to hold
    // "Agenda", one blank line and then the site line. The address written here is also how the
    // tool learns of the loopback site.
    f.write((QStringLiteral("Agenda\r\n\r\n\r\n\r\n\r\nOur site: ") + server.address(QStringLiteral("lane.co")) + "\n").toUtf8());
    f.close();

    QString text;
    QTextStream out(&text);
    PrepPromptTool::Options options;
    // This policy sends every host name to the local server and accepts its port, so lane.co can
    // be read without a real network lookup.
    options.policy = SiteServer::loopbackPolicy();
    options.service = scripted(QStringLiteral("- Look up Lane"));
    // The brand.co address contributes a website of its own. The two gmail addresses contribute
    // none, and the second one shows that the capital letter in the domain makes no difference.
    EXPECT_EQ(PrepPromptTool::run(notes, QStringLiteral("Intro"), {"ana@brand.co", "bo@gmail.com", "cy@Gmail.com"}, out, options), 0);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QString site = server.address(QStringLiteral("lane.co"));
    // The site found in the notes comes before the one derived from an e-mail domain.
    EXPECT_EQ(lines[0], QStringLiteral("sites: [\"") + site + QStringLiteral("\", \"https://brand.co\"]"));
    // The line shows the elapsed time in seconds, so this check holds only while the whole run
    // stays short enough to print 0.
    EXPECT_EQ(lines[1], QStringLiteral("took 0 s"));
    EXPECT_EQ(lines[2], QString());
    EXPECT_TRUE(text.contains(QStringLiteral("WHAT THE INVITE OR BOOKING FORM SAYS\nAgenda\n\nOur site: ") + site));
    EXPECT_TRUE(text.contains(QStringLiteral("THEIR WEBSITE, READ JUST NOW (a starting point — check it and go further)\nlane.co\nTitle: Lane & Co")));
    EXPECT_TRUE(text.contains(QStringLiteral("WHO I'M MEETING\n- (name not given) <ana@brand.co>\n- (name not given) <bo@gmail.com>")));
    // brand.co has no server on its port: it is listed for the assistant to read.
    EXPECT_TRUE(text.contains(QStringLiteral("WEBSITES I COULD NOT OPEN FROM HERE (please read them yourself)\n- https://brand.co\n\n")));

    // Without the test policy the same loopback site is refused and listed as unread.
    QString refused;
    QTextStream out2(&refused);
    PrepPromptTool::Options product;
    product.service = scripted(QStringLiteral("- Look up Lane"));
    // Only the name lookup is replaced. The address and port rules keep their defaults, and those
    // turn away a loopback address on the test server's port.
    product.policy.resolve = [](const QString&) { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; };
    PrepPromptTool::run(notes, QStringLiteral("Intro"), {}, out2, product);
    EXPECT_TRUE(refused.contains(QStringLiteral("WEBSITES I COULD NOT OPEN FROM HERE (please read them yourself)\n- ") + site));
    // The first run made the single request. The count staying at 1 shows that the refused run
    // sent nothing to the server.
    EXPECT_EQ(server.requests.size(), 1);
}

TEST(PrepPromptTool, MissingNotesAndFailingEngine)
{
    QString text;
    QTextStream out(&text);
    PrepPromptTool::Options options;
    options.service = scripted(QStringLiteral("fail"));
    // A notes file that cannot be read does not stop the tool: it goes on without sites, and the
    // status 1 comes from the engine's failure.
    EXPECT_EQ(PrepPromptTool::run(QStringLiteral("/no/such/notes.txt"), QStringLiteral("Meeting"), {}, out, options), 1)
        << "a failure ends the tool with a non-zero status";
    // Both lines go to the same stream, and the failure text carries the engine's own message.
    EXPECT_EQ(text, QStringLiteral("sites: []\nfailed: engine down\n"));
}
