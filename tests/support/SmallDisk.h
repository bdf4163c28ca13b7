#pragma once
// A small file system of its own (tmpfs of `kilobytes`), so a test can fill a disk. Mounting needs root (CI runs
// tests as root); `why` says why there is none. Unmounted on destruction.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

class SmallDisk {
public:
    explicit SmallDisk(int kilobytes)
    {
        if (!m_dir.isValid()) {
            m_why = QStringLiteral("no temporary folder");
            return;
        }
        QProcess mount;
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", QStringLiteral("size=%1k").arg(kilobytes), "tmpfs", m_dir.path()});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
            m_why = QStringLiteral("cannot mount a small tmpfs here (needs root): ") + QString::fromUtf8(mount.readAllStandardError()).trimmed();
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    [[nodiscard]] bool ok() const { return m_mounted; }
    [[nodiscard]] const QString& why() const { return m_why; }
    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_why;
    bool m_mounted = false;
};

// While it lives no file of this process may grow, as on a full disk: a file-size limit binds root as well, and
// the signal the limit raises is ignored so the write fails instead.
class FilesCannotGrow {
public:
    FilesCannotGrow()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit full{};
        m_held = getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        full = m_before;
        full.rlim_cur = 0;
        m_held = m_held && setrlimit(RLIMIT_FSIZE, &full) == 0;
    }
    ~FilesCannotGrow()
    {
        if (m_held)
            setrlimit(RLIMIT_FSIZE, &m_before);
    }
    FilesCannotGrow(const FilesCannotGrow&) = delete;
    FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;
    [[nodiscard]] bool ok() const { return m_held; }

private:
    rlimit m_before{};
    bool m_held = false;
};
