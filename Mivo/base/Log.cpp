/*
 * Turns each message into one stamped line and sends it two ways: straight to standard error on
 * the caller's thread, and through a queue to the log file, which a single background thread
 * appends to. Counts of submitted and handled lines let flush() wait for that thread. The file
 * path has a lock of its own and is worked out when first needed. LogRepeats thins out recurring
 * failures and reports through a Qt logging category.
 */
#include "base/Log.h"

#include "base/AppVariant.h"
#include "base/PrivateFiles.h"
#include "base/XdgFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

std::atomic<bool> Log::muted{false};

namespace {

// Each thread has its own copy, and run() sets only the writer's, so the question needs no lock.
thread_local bool t_writerThread = false;

// The serial writer: one thread, one queue, lines appended in submission order. The thread is never joined;
// lines still queued when the process exits may be lost, as the log accepts.
class Writer {
public:
    static Writer& shared()
    {
        static Writer* w = new Writer; // never destroyed: writes may come in during static destruction
        return *w;
    }

    void submit(QByteArray line)
    {
        {
            // The line and its count change under one lock, so flush() never sees a queued line
            // that is not yet counted.
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(line));
            ++m_submitted;
        }
        m_wake.notify_one();
    }

    void flush()
    {
        std::unique_lock lock(m_mutex);
        // The target is fixed on entry, so lines submitted during the wait don't prolong it. Must
        // not run on the writer thread, which alone raises m_written and would wait for itself.
        const quint64 target = m_submitted;
        m_drained.wait(lock, [&] { return m_written >= target; });
    }

    QString path()
    {
        // A lock apart from the queue's, so making the folder here does not hold up submit().
        std::lock_guard lock(m_pathMutex);
        if (m_path.isEmpty()) {
            const QString folder = QDir(XdgFolders::stateHome()).filePath(AppVariant::name());
            PrivateFiles::makeFolder(folder); // failure ignored: lines still reach standard error
            m_path = QDir(folder).filePath(AppVariant::name() + QStringLiteral(".log"));
        }
        return m_path;
    }

    void setPath(const QString& path)
    {
        // Queued lines look up the path only when appended, so they are drained first to land in
        // the old file. Flushing under m_pathMutex would deadlock, since the writer needs that
        // lock in path().
        flush();
        std::lock_guard lock(m_pathMutex);
        m_path = path;
    }

private:
    Writer()
    {
        // The detached thread uses this object until the process ends, which holds because
        // shared() never deletes it.
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        t_writerThread = true;
        for (;;) {
            QByteArray line;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return !m_queue.empty(); });
                // The line is taken out under the lock but appended after its release, so callers
                // don't wait on the disk.
                line = std::move(m_queue.front());
                m_queue.pop_front();
            }
            append(line);
            {
                std::lock_guard lock(m_mutex);
                // Counted even when append() could not open or write the file; otherwise flush()
                // would hang on an unwritable path.
                ++m_written;
            }
            m_drained.notify_all();
        }
    }

    // An existing file is appended to; a missing one (the first line, or the first after the file was dropped)
    // is created owner-only, since the lines name meetings and people.
    void append(const QByteArray& bytes)
    {
        // Opening for each line lets the next one recreate a file that startSession() removed. The
        // mode applies only on creation.
        const int fd = ::open(QFile::encodeName(path()).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        const char* data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            // A write may take only part of the line, so the loop goes on from where it stopped;
            // an error other than an interruption drops the rest.
            const ssize_t written = ::write(fd, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                break;
            data += written;
            left -= written;
        }
        ::close(fd);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<QByteArray> m_queue;
    quint64 m_submitted = 0;
    quint64 m_written = 0;

    std::mutex m_pathMutex;
    QString m_path;
};

} // namespace

QString Log::escaped(const QString& message)
{
    const auto needs = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
               (c >= 0x2066 && c <= 0x2069);
    };
    // Most text needs no escape and is returned without building a new string.
    if (std::none_of(message.cbegin(), message.cend(), [&](QChar c) { return needs(c.unicode()); }))
        return message;
    QString out;
    out.reserve(message.size() + 8);
    for (const QChar c : message) {
        const char16_t u = c.unicode();
        if (!needs(u))
            out += c;
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u <= 0xff)
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString Log::stamp(qint64 msecs)
{
    // "HH:mm:ss.SSS" in the POSIX locale: 24-hour digits whatever the user's settings.
    const time_t seconds = static_cast<time_t>(msecs / 1000);
    // localtime_r fills this local struct, so threads stamping at once don't share a buffer.
    struct tm parts {};
    localtime_r(&seconds, &parts);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(msecs % 1000));
    return QString::fromLatin1(text);
}

void Log::write(const QString& message)
{
    if (muted.load(std::memory_order_relaxed))
        return;
    // Stamped on the caller's thread, so the time is that of the call and not of the later append.
    QByteArray line = stamp(QDateTime::currentMSecsSinceEpoch()).toUtf8();
    line += "  ";
    line += escaped(message).toUtf8();
    line += '\n';
    Writer::shared().submit(line);
    // One unbuffered write on the caller's thread.
    ssize_t ignored = ::write(STDERR_FILENO, line.constData(), static_cast<size_t>(line.size()));
    (void)ignored;
}

void Log::startSession(const QString& heading)
{
    // Drains earlier lines first, so the size below includes them and none is still queued for the
    // file being dropped.
    Writer::shared().flush();
    const QFileInfo info(filePath());
    if (info.exists() && info.size() > 512000)
        QFile::remove(info.filePath());
    else if (info.exists())
        // A file an earlier build left readable by others becomes owner-only.
        PrivateFiles::narrow(info.filePath());
    // Written after the size check, so the heading goes to the new file when the old one was
    // removed. While muted, the check still runs but no heading appears.
    const QString rule = QString(4, QChar(0x2500));
    write(rule + QLatin1Char(' ') + heading + QLatin1Char(' ') + rule);
}

QString Log::filePath() { return Writer::shared().path(); }
void Log::setFilePathForTesting(const QString& path) { Writer::shared().setPath(path); }
void Log::flush() { Writer::shared().flush(); }
bool Log::onWriterThread() { return t_writerThread; }

void LogRepeats::failed(const QString& detail)
{
    // The test uses the value this increment returned; reading m_count again could let two threads
    // see the same number and log twice or skip the 500th.
    const int n = ++m_count;
    if (n == 1 || n % 500 == 0)
        qCWarning(m_category).noquote() << QStringLiteral("%1 (%2 time(s)) — %3").arg(m_what).arg(n).arg(detail);
}
