#include "platform/UserDefaults.h"

#include "base/LogCategories.h"

#include <QSettings>

FileUserDefaults::FileUserDefaults(const QString& path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{
}

FileUserDefaults::~FileUserDefaults() = default;

QVariant FileUserDefaults::value(const QString& key) const { return m_settings->value(key); }

void FileUserDefaults::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    sync();
}

void FileUserDefaults::remove(const QString& key)
{
    m_settings->remove(key);
    sync();
}

void FileUserDefaults::sync()
{
    m_settings->sync();
    // QSettings keeps the values in memory whatever happens to the file: the failure is only logged.
    if (m_settings->status() != QSettings::NoError)
        qCWarning(lcSettings).noquote() << QStringLiteral("could not save %1 (%2)")
                                               .arg(m_settings->fileName(),
                                                    m_settings->status() == QSettings::AccessError ? QStringLiteral("access refused")
                                                                                                   : QStringLiteral("format error"));
}

QVariant MemoryUserDefaults::value(const QString& key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? QVariant() : it->second;
}

void MemoryUserDefaults::setValue(const QString& key, const QVariant& value) { m_values[key] = value; }

void MemoryUserDefaults::remove(const QString& key) { m_values.erase(key); }
