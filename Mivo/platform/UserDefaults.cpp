#include "platform/UserDefaults.h"

#include "base/LogCategories.h"

#include <QSettings>

#include <utility>
#include <vector>

FileUserDefaults::FileUserDefaults(const QString& path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{
}

FileUserDefaults::~FileUserDefaults() = default;

QVariant FileUserDefaults::value(const QString& key) const { return m_settings->value(key); }

bool FileUserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    return sync();
}

void FileUserDefaults::remove(const QString& key)
{
    m_settings->remove(key);
    sync();
}

bool FileUserDefaults::sync()
{
    m_settings->sync();
    // QSettings keeps the values in memory whatever happens to the file: the failure is logged and told.
    if (m_settings->status() == QSettings::NoError)
        return true;
    qCWarning(lcSettings).noquote() << QStringLiteral("could not save %1 (%2)")
                                               .arg(m_settings->fileName(),
                                                    m_settings->status() == QSettings::AccessError ? QStringLiteral("access refused")
                                                                                                   : QStringLiteral("format error"));
    // QSettings keeps its first error for good: a fresh one over the same values tries the file again at the
    // next write, so a folder that becomes writable again is written to.
    const QString path = m_settings->fileName();
    std::vector<std::pair<QString, QVariant>> values;
    for (const QString& key : m_settings->allKeys())
        values.emplace_back(key, m_settings->value(key));
    m_settings.reset();
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    m_settings->clear();
    for (const auto& [key, value] : values)
        m_settings->setValue(key, value);
    return false;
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
