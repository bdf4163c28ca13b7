#pragma once
#include "preferences/DesktopTexts.h"

#include <QObject>
#include <QQmlEngine>

// `DesktopText`, the QML singleton of the desktop's words (preferences/DesktopTexts.h): views write
// "They run on " + DesktopText.thisComputer rather than a word of their own.
//
// Thread rule: main thread only (a QML object); the values are constants.
class DesktopText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString computer READ computer CONSTANT)
    Q_PROPERTY(QString thisComputer READ thisComputer CONSTANT)
    Q_PROPERTY(QString settingsApp READ settingsApp CONSTANT)
    Q_PROPERTY(QString filesApp READ filesApp CONSTANT)
    Q_PROPERTY(QString commandKey READ commandKey CONSTANT)
public:
    using QObject::QObject;
    [[nodiscard]] static QString computer() { return DesktopTexts::computer(); }
    [[nodiscard]] static QString thisComputer() { return DesktopTexts::thisComputer(); }
    [[nodiscard]] static QString settingsApp() { return DesktopTexts::settingsApp(); }
    [[nodiscard]] static QString filesApp() { return DesktopTexts::filesApp(); }
    [[nodiscard]] static QString commandKey() { return DesktopTexts::commandKey(); }
};
