#pragma once
// The look the windows show: the desktop's light or dark preference while the settings follow the system, the
// user's fixed choice otherwise. It keeps the desktop's preference as the appearance watch reports it and puts the
// resolved look on the shared theme, which every window that imposes no appearance of its own follows live.
//
//     AppearanceState appearance(watch, settings, Settings::systemPrefersDark());
//     appearance.start();        // once: the theme takes the resolved look, the watch reads the desktop
//     appearance.dark();         // the resolved look; `systemChanged` when the desktop's preference changes
//
// Thread rule: main thread only.
#include <QObject>

class AppSettings;
class AppearanceWatch;

class AppearanceState : public QObject {
    Q_OBJECT
public:
    // Neither is owned; both outlive the object. `systemIsDark` stands until the watch reports the desktop's.
    AppearanceState(AppearanceWatch& watch, const AppSettings& settings, bool systemIsDark, QObject* parent = nullptr);

    [[nodiscard]] bool systemIsDark() const { return m_systemIsDark; }
    [[nodiscard]] bool dark() const;
    // Once, at the start: the theme takes the resolved look, then the watch reads the desktop and follows it.
    void start();
    // The theme takes the resolved look again (after each change of it: the settings' or the desktop's).
    void apply() const;

signals:
    // The desktop's preference changed (the resolved look with it while the settings follow the system).
    void systemChanged();

private:
    void setSystemIsDark(bool dark);

    AppearanceWatch& m_watch;
    const AppSettings& m_settings;
    bool m_systemIsDark;
};
