#pragma once
#include <QString>
#include <QVariant>
#include <map>

// Small persistent key-value state ("mivo.settings", "workspace.last", ...), one store per build.
//
// Thread rule: main thread only.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    [[nodiscard]] virtual QVariant value(const QString& key) const = 0;
    // Stores the value; false when the store could not keep it (the value still reads back for this run).
    virtual bool setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    [[nodiscard]] bool contains(const QString& key) const { return value(key).isValid(); }

    // The build's store: "<config home>/<application id>.conf", unless a test installed another.
    static UserDefaults& standard();
    // Installs `defaults` (not owned) as the standard store; nullptr goes back to the build's file.
    static void setStandard(UserDefaults* defaults);
};

// A store in an INI file (QSettings' format); values survive the process. The values live in memory, and each
// change writes the whole file anew: a new file beside it, which takes the file's place only once it was written
// whole, so a full disk or a folder that cannot be written leaves the file as it was (and the values still read
// back for this run).
class FileUserDefaults final : public UserDefaults {
public:
    explicit FileUserDefaults(const QString& path);
    ~FileUserDefaults() override;
    [[nodiscard]] QVariant value(const QString& key) const override;
    bool setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    // Writes the file; false (and logged) when it could not be written whole.
    bool sync();

private:
    QString m_path;
    std::map<QString, QVariant> m_values;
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
