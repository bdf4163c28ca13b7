#include "platform/UserDefaults.h"

#include "base/LogCategories.h"
#include "base/PrivateFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QTemporaryFile>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// QSettings writes through a save file that, on Qt 6.4, takes its place even when the disk took only part of it, or
// nothing: it says the write went well all the same. Every line of its file ends in a newline, and a whole file
// holds every key.
bool writtenWhole(const QString& file, QStringList keys)
{
    QFile written(file);
    if (!written.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = written.readAll();
    if (keys.isEmpty())
        return true;
    if (!bytes.endsWith('\n'))
        return false;
    QStringList read = QSettings(file, QSettings::IniFormat).allKeys();
    keys.sort();
    read.sort();
    return read == keys;
}

// Where the file at `path` is written: a file linked from elsewhere (a folder of the user's own settings files,
// kept under version control) is written where the link points, so the link stays a link.
QString linkedFile(const QString& path)
{
    QString file = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(file);
        if (!info.isSymLink())
            return file;
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            break;
        file = target;
    }
    return path;
}

// Writes `values` as the file at `path`: "" when done, else why not (the file is then as it was).
QString writeWhole(const QString& path, const FileUserDefaults::Values& values)
{
    const QString file = linkedFile(path);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return QStringLiteral("access refused");
    // The lock QSettings takes for the file: another process writing it waits its turn.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(2000))
        return lock.error() == QLockFile::LockFailedError ? QStringLiteral("another program is writing it") : QStringLiteral("access refused");
    QTemporaryFile next(file + QStringLiteral(".XXXXXX"));
    if (!next.open())
        return QStringLiteral("access refused");
    next.close();
    QStringList keys;
    {
        QSettings writer(next.fileName(), QSettings::IniFormat);
        for (const auto& [key, value] : values)
            writer.setValue(key, value);
        keys = writer.allKeys();
        writer.sync();
        if (writer.status() != QSettings::NoError)
            return writer.status() == QSettings::AccessError ? QStringLiteral("access refused") : QStringLiteral("format error");
    }
    if (!writtenWhole(next.fileName(), keys))
        return QStringLiteral("the disk took only part of it");
    // On the disk before it takes the file's place: a crash or a power cut after the rename finds it whole.
    QFile synced(next.fileName());
    if (!synced.open(QIODevice::ReadWrite) || ::fsync(synced.handle()) != 0)
        return QStringLiteral("the disk did not take it");
    synced.close();
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(next.fileName()).toStdString(), QFile::encodeName(file).toStdString(), error);
    if (error)
        return QString::fromStdString(error.message());
    next.setAutoRemove(false);
    return QString();
}

} // namespace

struct FileUserDefaults::Made {
    explicit Made(std::function<QVariant()> make) : m_make(std::move(make)) {}
    QVariant get()
    {
        std::call_once(m_once, [this] {
            m_value = m_make();
            m_make = nullptr; // what it held (a copy of a record) goes as soon as it is made
        });
        return m_value;
    }

private:
    std::once_flag m_once;
    std::function<QVariant()> m_make;
    QVariant m_value;
};

// The store's writer: its own copy of the values, fed by the changes the main thread hands it, written whole by a
// thread of its own. Changes, counters and flags are under `lock`; the copy is the thread's alone.
struct FileUserDefaults::Writer {
    QString path;
    Options options;
    std::mutex lock;
    std::condition_variable wake; // the thread waits on it for a change, a sync or the end
    std::condition_variable idle; // sync waits on it for a write to end
    // Changes not taken yet: a key's newest value (or what makes it), an invalid value for a removed key.
    struct Change {
        QVariant value;
        std::shared_ptr<Made> made;
    };
    std::map<QString, Change> pending;
    std::uint64_t changes = 0; // the number of the newest change
    std::uint64_t done = 0;    // the newest change a finished write held (or failed to)
    bool failed = false;       // the last finished write failed
    bool hurry = false;        // a sync is waiting: no gathering
    bool stop = false;
    Values disk; // the thread's: what the next write holds
    // The main thread's: callbacks waiting for the write of a change.
    std::vector<std::pair<std::uint64_t, std::function<void(bool)>>> waiting;
    QObject mainThread; // the reports to the main thread run in its thread
    std::thread thread;

    void loop()
    {
        std::unique_lock held(lock);
        for (;;) {
            wake.wait(held, [&] { return stop || hurry || changes != done; });
            if (changes == done) {
                if (stop)
                    return;
                hurry = false;
                idle.notify_all();
                continue;
            }
            // A burst: the changes after this one, within the gathering time, go into the same write.
            if (!stop && !hurry)
                wake.wait_for(held, options.gather, [&] { return stop || hurry; });
            const std::uint64_t taking = changes;
            std::map<QString, Change> taken;
            taken.swap(pending);
            held.unlock();
            for (auto& [key, change] : taken) {
                if (change.made)
                    disk[key] = change.made->get();
                else if (change.value.isValid())
                    disk[key] = std::move(change.value);
                else
                    disk.erase(key);
            }
            const QString failure = options.write(path, disk);
            if (!failure.isEmpty())
                qCWarning(lcSettings).noquote() << QStringLiteral("could not save %1 (%2) — it keeps what it held").arg(path, failure);
            held.lock();
            done = taking;
            failed = !failure.isEmpty();
            if (changes == done)
                hurry = false;
            idle.notify_all();
            QMetaObject::invokeMethod(&mainThread, [this, taking, ok = failure.isEmpty()] { deliver(taking, ok); }, Qt::QueuedConnection);
        }
    }

    // Main thread: the callbacks whose change a finished write held.
    void deliver(std::uint64_t upTo, bool written)
    {
        std::vector<std::function<void(bool)>> due;
        for (auto it = waiting.begin(); it != waiting.end();) {
            if (it->first <= upTo) {
                due.push_back(std::move(it->second));
                it = waiting.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& done : due)
            done(written);
    }

    // A write of what the thread holds, with no change: the file replaced by the values that were kept of it.
    void rewrite()
    {
        {
            const std::lock_guard held(lock);
            ++changes;
        }
        wake.notify_one();
    }

    void change(const QString& key, Change value)
    {
        bool first = false;
        {
            const std::lock_guard held(lock);
            first = pending.empty();
            pending[key] = std::move(value);
            ++changes;
        }
        // The thread waits for the first change of a burst only; waking it for each of the rest would cost the
        // caller a switch to it and back.
        if (first)
            wake.notify_one();
    }
};

FileUserDefaults::FileUserDefaults(const QString& path) : FileUserDefaults(path, Options()) {}

FileUserDefaults::FileUserDefaults(const QString& path, Options options) : m_path(path), m_writer(std::make_unique<Writer>())
{
    m_writer->path = path;
    m_writer->options = std::move(options);
    if (!m_writer->options.write)
        m_writer->options.write = writeWhole;
    const Options& o = m_writer->options;
    // The values name the user's accounts and meetings: a file an earlier version left readable by others is
    // narrowed (a new one is written owner-only, as its temporary file was made).
    PrivateFiles::narrow(path);
    const qint64 size = QFileInfo(linkedFile(path)).size();
    QStringList dropped;
    bool rewrite = false;
    if (size > o.largestFile) {
        rewrite = true;
        // Not read at all: the next write replaces it with what this run stores.
        qCWarning(lcSettings).noquote() << QStringLiteral("%1 holds %2 bytes, more than a settings file may (%3) — not read; "
                                                          "the settings start from their defaults; the file is kept as %4")
                                               .arg(path)
                                               .arg(size)
                                               .arg(o.largestFile)
                                               .arg(keepCopy());
    } else {
        const QSettings file(path, QSettings::IniFormat);
        for (const QString& key : file.allKeys()) {
            if (o.keeps && !o.keeps(key))
                dropped << key;
            else
                m_values[key] = file.value(key);
        }
        // What of a damaged file still reads is kept; the file is kept as it was, since the next write leaves out
        // what did not read.
        if (file.status() == QSettings::FormatError)
            qCWarning(lcSettings).noquote() << QStringLiteral("%1 is damaged — %2 keys read; the damaged file is kept as %3")
                                                   .arg(path)
                                                   .arg(m_values.size())
                                                   .arg(keepCopy());
        if (!dropped.isEmpty()) {
            const QStringList some = dropped.mid(0, 5);
            qCWarning(lcSettings).noquote() << QStringLiteral("%1 holds %2 keys no part of Mivo stores (%3%4) — dropped; the file "
                                                              "is kept as %5")
                                                   .arg(path)
                                                   .arg(dropped.size())
                                                   .arg(some.join(QStringLiteral(", ")), dropped.size() > some.size() ? QStringLiteral(", …") : QString())
                                                   .arg(keepCopy());
        }
    }
    m_writer->disk = m_values;
    m_writer->thread = std::thread([writer = m_writer.get()] { writer->loop(); });
    // The file is written anew at once, without what was left out, so that the next launch neither reads it nor
    // keeps another copy.
    if (rewrite || !dropped.isEmpty())
        m_writer->rewrite();
}

FileUserDefaults::~FileUserDefaults()
{
    sync();
    {
        const std::lock_guard held(m_writer->lock);
        m_writer->stop = true;
    }
    m_writer->wake.notify_one();
    m_writer->thread.join();
}

QVariant FileUserDefaults::value(const QString& key) const
{
    if (auto made = m_unmade.find(key); made != m_unmade.end())
        return made->second->get();
    auto it = m_values.find(key);
    return it == m_values.end() ? QVariant() : it->second;
}

void FileUserDefaults::warnIfUndeclared(const QString& key) const
{
    if (m_writer->options.keeps && !m_writer->options.keeps(key))
        qCWarning(lcSettings).noquote() << QStringLiteral("a change to %1, a key no part of Mivo declared: it is dropped at the next launch").arg(key);
}

bool FileUserDefaults::setValue(const QString& key, const QVariant& value)
{
    warnIfUndeclared(key);
    const bool wasMade = m_unmade.erase(key) > 0;
    auto it = m_values.find(key);
    // The same value again (refreshes hand back what they read) writes nothing.
    if (wasMade || it == m_values.end() || it->second.metaType() != value.metaType() || it->second != value) {
        m_values[key] = value;
        m_writer->change(key, {value, nullptr});
    }
    return true;
}

bool FileUserDefaults::setValueMade(const QString& key, std::function<QVariant()> make)
{
    warnIfUndeclared(key);
    // No comparison with what it held: that would make the value here. The callers hand only changes.
    auto made = std::make_shared<Made>(std::move(make));
    m_values.erase(key);
    m_unmade[key] = made;
    m_writer->change(key, {QVariant(), std::move(made)});
    return true;
}

void FileUserDefaults::remove(const QString& key)
{
    const bool wasMade = m_unmade.erase(key) > 0;
    if (m_values.erase(key) || wasMade)
        m_writer->change(key, {});
}

void FileUserDefaults::whenWritten(std::function<void(bool written)> done)
{
    bool waiting = false;
    bool failed = false;
    {
        const std::lock_guard held(m_writer->lock);
        waiting = m_writer->changes != m_writer->done;
        failed = m_writer->failed;
        if (waiting)
            m_writer->waiting.emplace_back(m_writer->changes, std::move(done));
    }
    if (!waiting)
        done(!failed);
}

bool FileUserDefaults::sync()
{
    std::uint64_t target = 0;
    bool failed = false;
    {
        std::unique_lock held(m_writer->lock);
        // After a failed write there is nothing new to take, but the file still lacks the values: write them again.
        if (m_writer->failed && m_writer->changes == m_writer->done)
            ++m_writer->changes;
        target = m_writer->changes;
        m_writer->hurry = true;
        m_writer->wake.notify_one();
        m_writer->idle.wait(held, [&] { return m_writer->done >= target; });
        failed = m_writer->failed;
    }
    m_writer->deliver(target, !failed);
    return !failed;
}

QString FileUserDefaults::keepCopy()
{
    if (!m_keptCopy.isEmpty())
        return m_keptCopy;
    const QString file = linkedFile(m_path);
    if (!QFileInfo(file).isFile())
        return QString();
    // A write that takes the file's place meanwhile is no harm: the copy reads on from the file it opened. Every
    // write holds the values this store read, the damaged record among them.
    const QString copy = file + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::exists(copy) && !QFile::copy(file, copy))
        return QString();
    PrivateFiles::narrow(copy);
    m_keptCopy = copy;
    return copy;
}

QVariant MemoryUserDefaults::value(const QString& key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? QVariant() : it->second;
}

bool MemoryUserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_values[key] = value;
    return true;
}

void MemoryUserDefaults::remove(const QString& key) { m_values.erase(key); }

namespace StoredKeys {

namespace {
QStringList& all()
{
    static QStringList keys;
    return keys;
}
} // namespace

bool declare(std::initializer_list<QString> keys)
{
    for (const QString& key : keys)
        all() << key;
    return true;
}

bool declared(const QString& key)
{
    for (const QString& known : all())
        if (known.endsWith(QLatin1Char('.')) ? key.startsWith(known) : key == known)
            return true;
    return false;
}

} // namespace StoredKeys
