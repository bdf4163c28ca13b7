#pragma once
// The movie players' one user setting: whether captions show ("player.captions" in the user defaults, on by
// default). Every player reads the same object, so switching it in one switches it in all, and it is kept across
// launches.
//
// Thread rule: main thread only.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;
class UserDefaults;

class PlayerSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool captions READ captions WRITE setCaptions NOTIFY captionsChanged)

public:
    static constexpr const char* captionsKey = "player.captions";

    // The process's one object, over the standard user defaults (or `defaults`, tests).
    static PlayerSettings* shared();
    static PlayerSettings* create(QQmlEngine*, QJSEngine*);
    // Over `defaults` (none: the standard user defaults). Not default-constructible, so QML takes the shared
    // object through `create`.
    PlayerSettings(UserDefaults* defaults, QObject* parent);

    [[nodiscard]] bool captions() const;
    void setCaptions(bool on);
    Q_INVOKABLE void toggleCaptions() { setCaptions(!captions()); }

signals:
    void captionsChanged();

private:
    [[nodiscard]] UserDefaults& defaults() const;
    UserDefaults* m_defaults = nullptr;
};
