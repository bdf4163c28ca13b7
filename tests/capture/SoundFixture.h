#pragma once
// Helpers for tests that need the session's real servers (the PulseAudio daemon with "mivo_test_sink" and
// "mivo_test_source", and Xvfb): checks, pactl, tones played into a sink, and waiting with the event loop running.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include "platform/PulseAudio.h"
#include <pulse/pulseaudio.h>
#include <vector>
#include <functional>
#include <memory>
#include <csignal>

namespace SoundFixture {

inline QString run(const QString& program, const QStringList& args, bool* ok = nullptr)
{
    QProcess process;
    process.start(program, args);
    const bool finished = process.waitForFinished(10000);
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline QString pactl(const QStringList& args, bool* ok = nullptr) { return run(QStringLiteral("pactl"), args, ok); }

// Why the session's sound server can't be used, or empty when it can.
inline QString pulseMissing()
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return QStringLiteral("no PULSE_SERVER (run under scripts/test-session)");
    if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty())
        return QStringLiteral("pactl is not installed");
    bool ok = false;
    pactl({QStringLiteral("info")}, &ok);
    return ok ? QString() : QStringLiteral("the PulseAudio server does not answer");
}

inline QString displayMissing()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("no DISPLAY (run under scripts/test-session)") : QString();
}

// Runs the event loop until `done` holds or `ms` passed; true when it held.
inline bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for `ms`.
inline void wait(int ms) { waitUntil([] { return false; }, ms); }

// A tone of `seconds` at `hz` written as a WAV file (sox) in `folder`; empty when sox is missing.
inline QString toneFile(const QString& folder, double seconds, int hz, int channels = 2)
{
    const QString path = QDir(folder).filePath(QStringLiteral("tone-%1-%2-%3.wav").arg(hz).arg(seconds).arg(channels));
    bool ok = false;
    run(QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"), QString::number(channels),
         path, QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"), QString::number(hz), QStringLiteral("vol"),
         QStringLiteral("0.5")},
        &ok);
    return ok ? path : QString();
}

// Plays `file` into `sink` in the background; the process ends with the file or when the handle is dropped.
inline std::unique_ptr<QProcess> play(const QString& sink, const QString& file)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, file});
    process->waitForStarted(5000);
    return process;
}

// A null sink whose monitor serves as a microphone that a test can play into. Unloaded on destruction.
class LoopbackMic {
public:
    explicit LoopbackMic(const QString& name) : m_name(name)
    {
        bool ok = false;
        const QString out = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + name,
                                   QStringLiteral("sink_properties=device.description=") + name},
                                  &ok);
        if (ok)
            m_module = out.trimmed();
    }
    ~LoopbackMic()
    {
        if (!m_module.isEmpty())
            pactl({QStringLiteral("unload-module"), m_module});
    }
    [[nodiscard]] bool ok() const { return !m_module.isEmpty(); }
    [[nodiscard]] QString sink() const { return m_name; }
    [[nodiscard]] QString source() const { return m_name + QStringLiteral(".monitor"); }

private:
    QString m_name;
    QString m_module;
};

// Has the server kill one record stream (a source output), as when another program or the server ends it.
inline bool killSourceOutput(std::uint32_t index)
{
    auto loop = PulseLoop::acquire();
    PulseLock lock(*loop);
    struct Result {
        PulseLoop* loop;
        bool ok = false;
    } result{loop.get()};
    auto* op = pa_context_kill_source_output(
        loop->context(), index,
        [](pa_context*, int success, void* userdata) {
            auto* r = static_cast<Result*>(userdata);
            r->ok = success != 0;
            r->loop->signal();
        },
        &result);
    return loop->finish(op) && result.ok;
}

// The indexes of the record streams of clients named "Mivo" (this process's own context included).
inline std::vector<std::uint32_t> sourceOutputs()
{
    std::vector<std::uint32_t> list;
    for (const QString& line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}).split(u'\n'))
        if (const QString first = line.section(u'\t', 0, 0); !first.isEmpty())
            list.push_back(first.toUInt());
    return list;
}

// A PulseAudio daemon of this test alone (null sink "mivo_test_sink", null source "mivo_test_source"), so tests that
// change the server's defaults never meet tests running beside them. While it lives, PULSE_SERVER points at it for
// this process and the tools it starts.
class PrivatePulse {
public:
    PrivatePulse()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty() || !m_dir.isValid())
            return;
        const QString socket = m_dir.filePath(QStringLiteral("native"));
        QFile script(m_dir.filePath(QStringLiteral("pulse.pa")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                    "load-module module-null-sink sink_name=mivo_test_sink\n"
                                    "load-module module-null-source source_name=mivo_test_source\n"
                                    "set-default-sink mivo_test_sink\n"
                                    "set-default-source mivo_test_source\n")
                         .arg(socket)
                         .toUtf8());
        script.close();
        m_previous = qgetenv("PULSE_SERVER");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path());
        // The session's own daemon holds the server's bus name, and without a bus address the daemon would
        // start one through the X display: give it none to reach.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
        env.remove(QStringLiteral("DISPLAY"));
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        m_ready = launch();
    }
    // Kills the daemon as a crash would (no goodbye to its clients); its socket path stays for `launch`.
    void kill()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
    // Stops the daemon where it stands, as a hung server: it holds every connection and answers nothing until
    // `thaw`.
    void freeze() { ::kill(pid_t(m_daemon.processId()), SIGSTOP); }
    void thaw() { ::kill(pid_t(m_daemon.processId()), SIGCONT); }
    // Starts the daemon (again) on the same socket, with the null sink and source only; true once it answers.
    bool launch()
    {
        m_daemon.start(QStringLiteral("pulseaudio"), {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                                                      QStringLiteral("-F"), m_dir.filePath(QStringLiteral("pulse.pa")), QStringLiteral("--use-pid-file=no"),
                                                      QStringLiteral("--system=false")});
        if (!m_daemon.waitForStarted(5000))
            return false;
        bool ok = false;
        for (int i = 0; i < 100 && !ok; ++i) {
            pactl({QStringLiteral("info")}, &ok);
            if (!ok)
                QThread::msleep(50);
        }
        if (!ok)
            m_why = QString::fromUtf8(m_daemon.readAll()).right(400);
        return ok;
    }
    ~PrivatePulse()
    {
        if (m_daemon.state() != QProcess::NotRunning) {
            thaw(); // a frozen daemon would not hear the terminate
            m_daemon.terminate();
            m_daemon.waitForFinished(3000);
        }
        if (m_previous.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", m_previous);
    }
    [[nodiscard]] bool ready() const { return m_ready; }
    // The daemon's last words when it did not come up.
    [[nodiscard]] const QString& why() const { return m_why; }

private:
    QString m_why;
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QByteArray m_previous;
    bool m_ready = false;
};

inline void setDefaultSource(const QString& source) { pactl({QStringLiteral("set-default-source"), source}); }

} // namespace SoundFixture
