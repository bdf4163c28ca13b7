// Failures the platform layer absorbs (a listing answers nothing, a query answers "no") are logged once, with
// the area their callers log under, and repeating ones are counted; provoked here for real.
#include "capture/SoundFixture.h"
#include "support/LogCapture.h"
#include "platform/KeyPoster.h"
#include "platform/PulseAudio.h"
#include "platform/Trash.h"
#include "platform/X11Screen.h"
#include "platform/X11Session.h"
#include "platform/X11TestClient.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Provokes real failures of an X display, an X connection, a sound server and a Trash folder, and
// checks the exact log lines they leave. Each test first brings its resource into the broken
// state, then makes the calls, which must still return a plain answer. A LogCapture has to exist
// before the calls whose messages are compared, and comparing its whole list also catches a
// repeated or unexpected line. The helper here counts messages by prefix, for waiting on a line
// that turns up some time after its cause.
int countStartingWith(const QStringList& messages, const QString& prefix)
{
    return int(std::count_if(messages.begin(), messages.end(), [&](const QString& m) { return m.startsWith(prefix); }));
}

} // namespace

TEST(PlatformFailures, ScreenListingsWithoutADisplayAreLoggedOnceThenCounted)
{
    LogCapture log;
    X11ScreenSource screens(QStringLiteral(":4097")); // no server listens there
    // Three rounds of two listings make six failed calls. The first one logs with a count of 1,
    // and the other five must add no line, even though they come from two different methods.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(screens.monitors().empty());
        EXPECT_TRUE(screens.windows().empty());
    }
    const QStringList m = log.messages();
    EXPECT_EQ(m, QStringList{QStringLiteral("capture: the screen listings have no X display (1 time(s)) — Couldn't open the X display.")});
}

TEST(PlatformFailures, CallsOnAnXConnectionTheServerClosedAreLogged)
{
    if (const QString why = SoundFixture::displayMissing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // A second connection has to do the killing, since it must outlive the session's and still
    // answer the round trip that follows the kill.
    X11TestClient killer;
    ASSERT_TRUE(killer.ok());
    auto session = X11Session::open();
    ASSERT_TRUE(session) << X11Session::unavailableReason().toStdString();
    // A resource of the session's connection, so the server can be told to close that connection.
    xcb_connection_t* c = session->connection();
    // The id comes from the range the server gave this connection, which is how a kill request
    // naming the window finds the client to close.
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, session->root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Waiting for any reply proves the server has handled the window's creation. Requests on two
    // connections have no order between them, so without this the kill could arrive first and name
    // a window that doesn't exist yet.
    xcb_get_input_focus_reply_t* synced = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    ASSERT_TRUE(synced);
    free(synced);
    xcb_kill_client(killer.c(), window);
    free(xcb_get_input_focus_reply(killer.c(), xcb_get_input_focus(killer.c()), nullptr)); // the kill is done

    // Capturing starts after the kill, so the setup can't add lines to the list compared below.
    LogCapture log;
    X11KeyPoster poster(session.get());
    EXPECT_FALSE(poster.modifiersHeld());
    EXPECT_EQ(session->atom("MIVO_TEST_NEVER_ASKED"), xcb_atom_t(XCB_ATOM_NONE));
    EXPECT_EQ(session->atom("MIVO_TEST_NEVER_ASKED"), xcb_atom_t(XCB_ATOM_NONE)); // remembered: not logged again
    EXPECT_EQ(log.messages(), (QStringList{
                                  QStringLiteral("paste: could not read the held modifier keys (the X connection broke)"),
                                  QStringLiteral("paste: could not look up the X atom MIVO_TEST_NEVER_ASKED (the X connection broke)"),
                              }));
}

TEST(PlatformFailures, ARecordOnAKilledPrivateSoundServerIsLogged)
{
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty())
        GTEST_SKIP() << "pulseaudio is not installed";
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("native"));
    const QString script = dir.filePath(QStringLiteral("private.pa"));
    {
        // The inner scope closes the file, which flushes the script to disk before the server
        // reads it.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                               "load-module module-null-source source_name=private_source\n"
                               "set-default-source private_source\n")
                    .arg(socket)
                    .toUtf8());
    }
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("PULSE_STATE_PATH"), dir.filePath(QStringLiteral("state")));
    // Off the session bus, where the session's own server holds the sound server's name.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    env.remove(QStringLiteral("DISPLAY"));
    server.setProcessEnvironment(env);
    // With -n the default startup script is skipped, so the server loads just the two modules
    // written above. Staying in the foreground keeps it the very process QProcess started, so
    // kill() hits the server itself, and the idle time of -1 stops it from leaving while no client
    // is connected.
    server.start(pulseaudio, {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                              QStringLiteral("-F"), script, QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=false")});
    ASSERT_TRUE(server.waitForStarted());
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // Set in the test's own environment, so both the pactl child and the client code in this
    // process go to the private socket.
    qputenv("PULSE_SERVER", QByteArray("unix:") + socket.toUtf8());
    // The socket appears before the server takes clients: ready once pactl gets an answer.
    ASSERT_TRUE(spinUntil([] {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return pactl.waitForFinished() && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    })) << server.readAllStandardError().toStdString();
    LogCapture log;
    {
        // The scope ends the client before PULSE_SERVER is put back.
        PulseAudioServer pulse;
        AudioRecordOptions options;
        options.source = QStringLiteral("private_source");
        // Held in a variable so the recording's handle lasts past the kill, to the end of the
        // block.
        auto record = pulse.record(options, {}); // nobody to tell of a failure: the log is told
        server.kill();
        // Once the process is gone nothing listens on the socket. The killed server had no chance
        // to remove the socket file, so later connections are refused, as the expected messages
        // say.
        server.waitForFinished();
        // The loss is noticed some time after the kill, so the test waits for its line before
        // going on. That also fixes its place as first in the list.
        EXPECT_TRUE(spinUntil([&] { return countStartingWith(log.messages(), QStringLiteral("capture: The sound server ended")) == 1; }))
            << log.messages().join('\n').toStdString();
        // The microphone is looked up again and again (the permission state is polled): the failure is told once.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(pulse.defaultInput());
        // A different question with the same cause gets a line of its own: three microphone
        // lookups and this call leave two lines.
        EXPECT_FALSE(pulse.available());
    }
    qputenv("PULSE_SERVER", previous);
    EXPECT_EQ(log.messages(), (QStringList{
                                  QStringLiteral("capture: The sound server ended the recording (Connection terminated)."),
                                  QStringLiteral("capture: no default microphone — Couldn't reach the sound server: Connection refused."),
                                  QStringLiteral("capture: the sound server is unavailable — Couldn't reach the sound server: Connection refused."),
                              }));
}

TEST(PlatformFailures, RenamingATrashedFileWithoutItsRecordIsLogged)
{
    QTemporaryDir dir;
    // Both folders exist but info stays empty, so it is the record that is missing, not its
    // folder.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Trash/files")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Trash/info")));
    const QString trashed = dir.filePath(QStringLiteral("Trash/files/a.txt"));
    {
        QFile f(trashed);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    LogCapture log;
    FreedesktopTrash trash;
    // The missing record must not stop the rename: the result is ok and the trouble shows up in
    // the log alone.
    const auto result = trash.renameInTrash(trashed, QStringLiteral("b.txt"));
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    // The message names the record under the old name, a.txt.trashinfo, because that is the one
    // looked for when a.txt becomes b.txt.
    const QString record = QDir(dir.filePath(QStringLiteral("Trash/info"))).absoluteFilePath(QStringLiteral("a.txt.trashinfo"));
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("store: the Trash record %1 could not be read (No such file or directory); "
                                                         "the renamed file gets an empty one")
                                              .arg(record)});
}
