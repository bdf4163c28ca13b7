/*
 * Checks what a command line leads to, from the reading of its words to the exit status of a real
 * process. Most tests call the parsers and text builders directly and start no process. The
 * single-instance test lets two claimants meet on the session bus inside this process, and the
 * last test runs the built executable without a display and compares its status, output, log and
 * home folder. Those two skip themselves when the bus or the executable is absent.
 */
#include "app/CommandLine.h"
#include "app/MivoApp.h"
#include "core/SingleInstance.h"
#include "devtools/PreviewRenderer.h"

#include "support/MivoLaunch.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

TEST(MivoAppLaunch, RenderPreviewsFolder)
{
    // With no word after the option, the folder falls back to ./previews.
    EXPECT_EQ(PreviewRenderer::folderArgument({"Mivo", "--render-previews"}), QStringLiteral("./previews"));
    // The first occurrence decides: its value /tmp/out is returned and the later x is ignored.
    EXPECT_EQ(PreviewRenderer::folderArgument({"Mivo", "--render-previews", "/tmp/out", "--render-previews", "x"}),
              QStringLiteral("/tmp/out"));
    EXPECT_FALSE(PreviewRenderer::wanted({"Mivo", "--dev-freeze"}));
}

TEST(MivoAppLaunch, UnknownDeveloperToolsLetTheLaunchGoOn)
{
    // An empty optional means no tool ended the launch; the unknown --dev- word in front must not
    // be taken for a tool.
    EXPECT_EQ(MivoApp::runDeveloperTools({"Mivo", "--dev-something", "--dev-freeze", "3"}), std::nullopt);
}

// Every option someone reads passes, with its values; Qt's own pass; the first word nobody reads is refused,
// unless help or the version was asked for before it.
TEST(CommandLine, KnownOptionsPassAndTheFirstUnknownOneIsRefused)
{
    using CommandLine::Answer;
    struct Case {
        QStringList arguments;
        Answer answer;
        // The refused word exactly as typed, --lang=en with its value included; empty for the
        // other answers.
        QString option;
    };
    // A dash alone doesn't make an option: -5 after --seek is a value, a bare -- ends the options
    // so --anything passes, and a single dash is let through. Help wins over version in --version
    // --help. Order decides between help and an unknown word: --help --bogus answers help, -x
    // --help refuses -x. --helpme shows that a known name must match whole, not by its beginning.
    const Case cases[] = {
        {{}, Answer::launch, {}},
        {{"--dev-player", "/tmp/a.mov", "--seek", "-5", "--play"}, Answer::launch, {}},
        {{"--dev-summarize", "t.json", "Sam", "Casey,Lee", "--local"}, Answer::launch, {}},
        {{"--dev-crash-check", "--send", "https://example.test/r"}, Answer::launch, {}},
        {{"--dev-freeze", "3", "--dev-onboarding-step", "access"}, Answer::launch, {}},
        {{"--render-previews", "./out"}, Answer::launch, {}},
        {{"-platform", "offscreen", "--platformtheme", "gtk3", "-reverse", "-qmljsdebugger=port:3768"}, Answer::launch, {}},
        {{"--", "--anything"}, Answer::launch, {}},
        {{"-", "file.mov"}, Answer::launch, {}},
        {{"--version"}, Answer::version, {}},
        {{"-v", "-platform", "xcb"}, Answer::version, {}},
        {{"-platform", "xcb", "-h"}, Answer::help, {}},
        {{"--version", "--help"}, Answer::help, {}},
        {{"--help", "--bogus"}, Answer::help, {}},
        {{"--bogus"}, Answer::unknownOption, "--bogus"},
        {{"--dev-transcribe", "a.wav", "--lang=en"}, Answer::unknownOption, "--lang=en"},
        {{"--dev-nothing"}, Answer::unknownOption, "--dev-nothing"},
        {{"-x", "--help"}, Answer::unknownOption, "-x"},
        {{"--helpme"}, Answer::unknownOption, "--helpme"},
    };
    for (const Case& c : cases) {
        // The reader is given the program's name as the first word, so the empty first row is read
        // as a list of one.
        const CommandLine::Reading r = CommandLine::read(QStringList{"mivo"} + c.arguments);
        EXPECT_EQ(r.answer, c.answer) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.option, c.option) << c.arguments.join(' ').toStdString();
    }
}

TEST(CommandLine, TheHelpListsEveryOptionUnderTheNameTyped)
{
    const QString help = CommandLine::helpText(QStringLiteral("mivo"));
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: mivo [options]\n")));
    for (const char* option : {"--help", "--version", "--render-previews", "--dev-transcribe", "--dev-player", "--seek",
                               "--dev-summarize", "--local", "--dev-models", "--dev-speakers", "--dev-echo", "--dev-floor",
                               "--dev-prep-prompt", "--dev-search-previews", "--dev-dmg-background", "--dev-crash",
                               "--dev-crash-check", "--send", "--dev-freeze", "--dev-onboarding-step",
                               "--permission-guide-demo", "-platform"})
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
    for (const QString& line : help.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 100) << line.toStdString();
    EXPECT_EQ(CommandLine::unknownOptionText(QStringLiteral("mivo"), QStringLiteral("--x")),
              QStringLiteral("mivo: unknown option \"--x\"\nRun \"mivo --help\" for the options.\n"));
}

TEST(SingleInstance, SecondLaunchHandsOverToTheFirst)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset)";
    // The process id keeps simultaneous test runs from claiming one another's name. The p before
    // it is needed because an element of a bus name can't begin with a digit; process 4321 gets
    // example.mivo.test.p4321.
    const QString service = QStringLiteral("example.mivo.test.p%1").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(SingleInstance::objectPath(service), QStringLiteral("/example/mivo/test/p%1").arg(QCoreApplication::applicationPid()));

    SingleInstance first({service, {}, 3000});
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    int activated = 0;
    first.onActivate = [&] { ++activated; };

    // Another process would have its own bus connection; a private one stands in for it.
    const QString name = QStringLiteral("second-launch");
    QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    {
        SingleInstance second({service, name, 3000});
        EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
        EXPECT_TRUE(second.handOver());
    }
    // No event loop is run here after the hand-over, so the callback must have run by the time
    // handOver returned, and exactly once.
    EXPECT_EQ(activated, 1);
    QDBusConnection::disconnectFromBus(name);
}

// "--version" and "--help" print and end the process with status 0 before the application starts: no display, no
// D-Bus name, no log section. A developer tool's failure ends its process with a non-zero status.
TEST(MivoAppLaunch, InformationOptionsAndToolFailuresEndTheProcess)
{
    const QString binary = MivoLaunch::binary();
    if (!QFileInfo::exists(binary))
        GTEST_SKIP() << "the Mivo executable is not built at " << binary.toStdString();
    struct Case {
        QStringList arguments;
        int status;
        QString printed; // the start of the standard output
    };
    // Status 0 goes with information, 1 with a tool that failed and 2 with a refused option.
    const Case cases[] = {
        {{QStringLiteral("--version")}, 0, QStringLiteral("Mivo ")},
        {{QStringLiteral("-v")}, 0, QStringLiteral("Mivo ")},
        {{QStringLiteral("--help")}, 0, QStringLiteral("Usage: Mivo [options]")},
        {{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-h")}, 0, QStringLiteral("Usage: Mivo [options]")},
        {{QStringLiteral("--dev-summarize"), QStringLiteral("/no/such/transcript.json")}, 1,
         QStringLiteral("failed: The transcript file can't be read.")},
        {{QStringLiteral("--dev-echo"), QStringLiteral("/no/such/take.mov")}, 1, QStringLiteral("failed: ")},
        {{QStringLiteral("--no-such-option")}, 2, QString()},
    };
    for (const Case& c : cases) {
        MivoLaunch launch;
        // Without any display the application itself would refuse to start with status 1.
        launch.env.remove(QStringLiteral("DISPLAY"));
        launch.env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // An inherited offscreen platform would let the application start even with no display,
        // and a wrong start could go unnoticed.
        launch.env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess process;
        process.setProcessEnvironment(launch.env);
        process.start(binary, c.arguments);
        ASSERT_TRUE(process.waitForFinished(60'000)) << c.arguments.join(' ').toStdString();
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        // The exit code has a meaning only after a normal exit, so a crash is told apart first.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), c.status) << c.arguments.join(' ').toStdString() << ": " << out.toStdString();
        EXPECT_TRUE(out.startsWith(c.printed)) << c.arguments.join(' ').toStdString() << ": " << out.toStdString();
        EXPECT_FALSE(launch.logText().contains(QStringLiteral("launch — "))) << "the application did not start";
        if (c.status != 1) // the command line's answers touch nothing of the user's: no log, no crash folder
            EXPECT_TRUE(QDir(launch.home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                << c.arguments.join(' ').toStdString();
    }
}
