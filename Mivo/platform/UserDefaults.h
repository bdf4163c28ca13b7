#pragma once
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

// The keys the build's store keeps. Each owner declares the keys it stores beside where it names them, at namespace
// scope: `const bool islandKeysDeclared = StoredKeys::declare({heightKey});`. A key ending in "." declares every key
// it begins (a family of keys made at run time). The build's store drops the keys no owner declared when it reads
// its file, so a file of junk keys costs one launch, not every write after it.
//
// Thread rule: declare() during static initialisation or on the main thread; declared() on the main thread.
namespace StoredKeys {
// Always true (the declaration's value).
bool declare(std::initializer_list<QString> keys);
[[nodiscard]] bool declared(const QString& key);
} // namespace StoredKeys

// Small persistent key-value state ("mivo.settings", "workspace.last", ...), one store per build.
//
// Thread rule: main thread only.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    [[nodiscard]] virtual QVariant value(const QString& key) const = 0;
    // Stores the value; false when the store could not take it. It reads back at once; a store that keeps it past
    // this run may write it later, and tells a failed write to whenWritten's callbacks.
    virtual bool setValue(const QString& key, const QVariant& value) = 0;
    // Stores the value `make` returns, made when the store needs it: a store that writes off the caller's thread
    // makes it there (a record whose encoding costs the caller), or at the first read after this. `make` runs once,
    // on any thread: it reads only what it holds (a copy of the record). False when the store could not take it.
    virtual bool setValueMade(const QString& key, std::function<QVariant()> make) { return setValue(key, make()); }
    virtual void remove(const QString& key) = 0;
    [[nodiscard]] bool contains(const QString& key) const { return value(key).isValid(); }
    // Calls `done` on the main thread once every change made so far is kept (true) or its write failed (false); at
    // once when nothing is waiting to be written.
    virtual void whenWritten(std::function<void(bool written)> done) { done(true); }
    // Writes what is waiting now and waits for it: true when every change is kept. The quit path calls it.
    virtual bool sync() { return true; }
    // Keeps a copy of the store's file as it is on disk beside it (a damaged record the next write would replace);
    // the copy's path, or empty when there is no file or no copy could be made.
    virtual QString keepCopy() { return QString(); }

    // The build's store: "<config home>/<application id>.conf", unless a test installed another.
    static UserDefaults& standard();
    // Installs `defaults` (not owned) as the standard store; nullptr goes back to the build's file.
    static void setStandard(UserDefaults* defaults);
};

// A store in an INI file (QSettings' format); values survive the process. The values live in memory; a change
// that changes nothing writes nothing, and the changes of a short burst are written together, whole, by a thread
// of the store's own, so a slow disk never holds up the caller. A write is a new file beside the old one, synced,
// which takes the file's place only once it was written whole: a full disk or a folder that cannot be written
// leaves the file as it was (and the values still read back for this run; the next change, or sync, tries again).
// The destructor writes what is waiting.
class FileUserDefaults final : public UserDefaults {
public:
    using Values = std::map<QString, QVariant>;
    struct Options {
        // How long a change waits for the ones after it before the file is written.
        std::chrono::milliseconds gather{100};
        // Writes `values` whole as the file at `path`: empty when done, else why not (the file is then as it was).
        // Runs on the store's thread. None: the INI writer; a test's slow or failing disk stands in here.
        std::function<QString(const QString& path, const Values& values)> write;
        // The largest file read: a larger one is kept aside like a damaged one (logged), and the store starts from
        // no values. The build's settings are a few kilobytes; reading a large file holds up the first frame.
        qint64 largestFile = 1024 * 1024;
        // Whether a key read from the file is kept; none keeps every key. A key it refuses is dropped (logged, the
        // file kept aside once) and a change to one is warned of.
        std::function<bool(const QString& key)> keeps;
    };

    explicit FileUserDefaults(const QString& path);
    FileUserDefaults(const QString& path, Options options);
    ~FileUserDefaults() override;
    [[nodiscard]] QVariant value(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    // The value is made by the writer's thread, or by value() when it is read before the writer took it.
    bool setValueMade(const QString& key, std::function<QVariant()> make) override;
    void remove(const QString& key) override;
    void whenWritten(std::function<void(bool written)> done) override;
    // Writes what is waiting (again after a failed write) and waits for it; false (and logged) when the file could
    // not be written whole.
    bool sync() override;
    QString keepCopy() override;

    // A value made once, by whichever thread needs it first; the other waits for it.
    struct Made;

private:
    struct Writer;
    void warnIfUndeclared(const QString& key) const;
    const QString m_path;
    Values m_values; // the main thread's; the writer reads its own copy of each change
    // Keys whose newest value is made on need (not in m_values): value() asks the Made, the writer does too.
    std::map<QString, std::shared_ptr<Made>> m_unmade;
    QString m_keptCopy; // the copy keepCopy made this run: one a run
    std::unique_ptr<Writer> m_writer;
};

// A store held in memory: preview runs, self-checks and tests.
class MemoryUserDefaults final : public UserDefaults {
public:
    [[nodiscard]] QVariant value(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    std::map<QString, QVariant> m_values;
};
