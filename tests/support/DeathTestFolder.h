#pragma once
// A folder that the parent and the child of a "threadsafe" death test share. The child runs the whole test again in
// a process of its own; it finds the parent's folder handed down to it (in the environment) instead of making one,
// so what it writes or leaves there is where the parent looks, and it leaves no folder of its own.
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class DeathTestFolder {
public:
    DeathTestFolder()
    {
        if (qEnvironmentVariableIsEmpty(variable)) {
            m_own = std::make_unique<QTemporaryDir>();
            qputenv(variable, m_own->path().toUtf8());
        }
        m_dir = QDir(qEnvironmentVariable(variable));
    }
    ~DeathTestFolder()
    {
        if (m_own)
            qunsetenv(variable);
    }
    DeathTestFolder(const DeathTestFolder&) = delete;
    DeathTestFolder& operator=(const DeathTestFolder&) = delete;

    [[nodiscard]] QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    static constexpr const char* variable = "MIVO_TEST_DEATH_FOLDER";
    std::unique_ptr<QTemporaryDir> m_own;
    QDir m_dir;
};
