#pragma once
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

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
    };

    explicit FileUserDefaults(const QString& path);
    FileUserDefaults(const QString& path, Options options);
    ~FileUserDefaults() override;
    [[nodiscard]] QVariant value(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    void whenWritten(std::function<void(bool written)> done) override;
    // Writes what is waiting (again after a failed write) and waits for it; false (and logged) when the file could
    // not be written whole.
    bool sync() override;
    QString keepCopy() override;

private:
    struct Writer;
    const QString m_path;
    Values m_values; // the main thread's; the writer reads its own copy of each change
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
