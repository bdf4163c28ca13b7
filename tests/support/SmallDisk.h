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

// The process's file-size limit for as long as it lives, as on a full disk (it binds root as well): a write past
// `bytes` fails with an error, the signal the limit raises being ignored. The limit before is put back on
// destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        m_set = getrlimit(RLIMIT_FSIZE, &m_before) == 0;
        rlimit limited = m_before;
        limited.rlim_cur = rlim_t(bytes);
        m_set = m_set && setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (m_set)
            setrlimit(RLIMIT_FSIZE, &m_before);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    [[nodiscard]] bool set() const { return m_set; }

private:
    rlimit m_before{};
    bool m_set = false;
};

// While it lives no file of this process may grow, as on a full disk.
class FilesCannotGrow : public FileSizeLimit {
public:
    FilesCannotGrow() : FileSizeLimit(0) {}
    [[nodiscard]] bool ok() const { return set(); }
};
