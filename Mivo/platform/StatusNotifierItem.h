#pragma once
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QDBusServiceWatcher;
class StatusNotifierAdaptor;

// The application's item in the desktop's tray, as a StatusNotifierItem of our own on the session bus (Qt's
// tray icon has no label). The item carries an icon, a tooltip and a short label; hosts that show text beside
// the icon read the label from the "XAyatanaLabel" property (and its "XAyatanaNewLabel" signal), and every host
// shows the tooltip. A click on the item ("Activate") reports the position the host gives, in screen
// coordinates, or none when the host sends (0, 0).
//
// The item registers itself with the desktop's watcher ("org.kde.StatusNotifierWatcher") and again whenever a
// watcher appears; without a watcher, or a watcher with no host, no tray shows it, and `hostRegistered()` says
// so. Registering never blocks: the watcher's answers arrive through the event loop, and `registering()` is true
// until they did.
//
// The application has one item per process, and its host state is held in one place, `TrayPresence` below: the
// item writes it as the watcher answers (and when the watcher or the item goes) and reads it back.
//
// Thread rule: main thread only; callbacks run on the main thread.
class StatusNotifierItem : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString id = QStringLiteral("mivo");
        QString title = QStringLiteral("Mivo");
        // An icon-theme name ("mivo" once the desktop file step installed it) and a picture for hosts that
        // cannot find it.
        QString iconName;
        QImage icon;
    };

    explicit StatusNotifierItem(Options options, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item on the bus and starts its registration with the watcher; false when the bus is unreachable.
    bool publish();
    // A registration was started and the watcher has not answered it yet.
    [[nodiscard]] bool registering() const { return m_registering; }
    [[nodiscard]] bool published() const { return m_published; }
    // A watcher took the item and reports a host that shows items (TrayPresence's state).
    [[nodiscard]] bool hostRegistered() const;
    [[nodiscard]] QString serviceName() const { return m_serviceName; }

    [[nodiscard]] QString label() const { return m_label; }
    void setLabel(const QString& label);
    [[nodiscard]] QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& text);
    // "Active", or "NeedsAttention" while a capture runs (hosts may draw the item marked).
    void setAttention(bool attention);
    [[nodiscard]] QString status() const { return m_attention ? QStringLiteral("NeedsAttention") : QStringLiteral("Active"); }

    std::function<void(std::optional<QPoint> at)> onActivate;
    // The host registration changed (a watcher or host came or went).
    std::function<void(bool hostRegistered)> onHostChanged;
    // A registration got its last answer (or failed); `hostRegistered` is what it found.
    std::function<void(bool hostRegistered)> onRegistrationSettled;

    // For the bus adaptor.
    [[nodiscard]] const Options& options() const { return m_options; }
    void activated(int x, int y);

private:
    void registerWithWatcher();
    void askForHost(quint64 round);
    void settleRegistration(bool host);
    // The one writer of the host state: TrayPresence, and `onHostChanged` when it changed.
    void setHost(bool host);

    Options m_options;
    StatusNotifierAdaptor* m_adaptor = nullptr;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    QString m_serviceName;
    QString m_label;
    QString m_toolTip;
    bool m_attention = false;
    bool m_published = false;
    bool m_registering = false;
    // Counts registrations; an answer of an earlier one is dropped.
    quint64 m_registrationRound = 0;
};

// Whether the desktop shows the application's tray item: false until a tray host has taken the item, and again
// when the host, the watcher or the item goes. Words that would send the user to the tray read it (many desktops
// have no tray at all). The application's one StatusNotifierItem writes it; a test stands in for a tray host
// by writing it too.
//
// Thread rule: main thread only.
class TrayPresence : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] static TrayPresence& shared();
    [[nodiscard]] bool shown() const { return m_shown; }
    void setShown(bool shown);

signals:
    void shownChanged(bool shown);

private:
    bool m_shown = false;
};
