/*
 * Reads and writes the captions switch straight through the user defaults, keeping no copy of it,
 * and gives QML and C++ the same object.
 */
#include "recordings/PlayerSettings.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace {
[[maybe_unused]] const bool playerSettingsKeysDeclared = StoredKeys::declare({QLatin1String(PlayerSettings::captionsKey)});
} // namespace

PlayerSettings::PlayerSettings(UserDefaults* defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {}

PlayerSettings* PlayerSettings::shared()
{
    static PlayerSettings* one = [] {
        auto* settings = new PlayerSettings(nullptr, QCoreApplication::instance());
        // The application object is its parent, so a QML engine must not delete it as well.
        QQmlEngine::setObjectOwnership(settings, QQmlEngine::CppOwnership);
        return settings;
    }();
    return one;
}

PlayerSettings* PlayerSettings::create(QQmlEngine*, QJSEngine*)
{
    return shared();
}

UserDefaults& PlayerSettings::defaults() const
{
    return m_defaults ? *m_defaults : UserDefaults::standard();
}

bool PlayerSettings::captions() const
{
    const QVariant stored = defaults().value(QLatin1String(captionsKey));
    // A missing value would convert to false, so it is told apart from a stored "off".
    return stored.isValid() ? stored.toBool() : true;
}

void PlayerSettings::setCaptions(bool on)
{
    // Compared with the value in effect: turning captions on with nothing stored writes nothing.
    if (captions() == on)
        return;
    defaults().setValue(QLatin1String(captionsKey), on);
    emit captionsChanged();
}
