#pragma once
#include "platform/StatusNotifierItem.h"
#include "preferences/DesktopTexts.h"

#include <QObject>
#include <QQmlEngine>

// `DesktopText`, the QML singleton of the desktop's words (preferences/DesktopTexts.h): views write
// "They run on " + DesktopText.thisComputer rather than a word of their own.
//
// Thread rule: main thread only (a QML object); the values are constants but for `readyLine`, which follows
// whether the desktop shows the tray item.
class DesktopText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString computer READ computer CONSTANT)
    Q_PROPERTY(QString thisComputer READ thisComputer CONSTANT)
    Q_PROPERTY(QString settingsApp READ settingsApp CONSTANT)
    Q_PROPERTY(QString filesApp READ filesApp CONSTANT)
    Q_PROPERTY(QString commandKey READ commandKey CONSTANT)
    Q_PROPERTY(QString otherCalendarsOffer READ otherCalendarsOffer CONSTANT)
    Q_PROPERTY(QString otherCalendarsAdded READ otherCalendarsAdded CONSTANT)
    Q_PROPERTY(QString otherCalendarsLine READ otherCalendarsLine CONSTANT)
    Q_PROPERTY(QString reopenOnce READ reopenOnce CONSTANT)
    Q_PROPERTY(QString readyLine READ readyLine NOTIFY trayChanged)
    Q_PROPERTY(QString guideListLine READ guideListLine CONSTANT)
public:
    explicit DesktopText(QObject* parent = nullptr) : QObject(parent)
    {
        connect(&TrayPresence::shared(), &TrayPresence::shownChanged, this, &DesktopText::trayChanged);
    }
    [[nodiscard]] static QString computer() { return DesktopTexts::computer(); }
    [[nodiscard]] static QString thisComputer() { return DesktopTexts::thisComputer(); }
    [[nodiscard]] static QString settingsApp() { return DesktopTexts::settingsApp(); }
    [[nodiscard]] static QString filesApp() { return DesktopTexts::filesApp(); }
    [[nodiscard]] static QString commandKey() { return DesktopTexts::commandKey(); }
    [[nodiscard]] static QString otherCalendarsOffer() { return DesktopTexts::otherCalendarsOffer(); }
    [[nodiscard]] static QString otherCalendarsAdded() { return DesktopTexts::otherCalendarsAdded(); }
    [[nodiscard]] static QString otherCalendarsLine() { return DesktopTexts::otherCalendarsLine(); }
    [[nodiscard]] static QString reopenOnce() { return DesktopTexts::reopenOnce(); }
    [[nodiscard]] static QString readyLine() { return DesktopTexts::readyLine(TrayPresence::shared().shown()); }
    [[nodiscard]] static QString guideListLine() { return DesktopTexts::guideListLine(); }

signals:
    void trayChanged();
};
