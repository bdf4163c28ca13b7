#pragma once
// The permission guide: a small floating card that stands beside GNOME Settings while the user switches a
// permission on there, points at its window with an arrow, hides while GNOME Settings is not in front, turns
// into a done line once the permission is granted (fading 1.4 s later) and gives up after 300 s, or once GNOME
// Settings is gone after the first 6 s. Opening a settings page (SystemSettings::open) asks the shared guide to
// show itself; "--permission-guide-demo" shows it in demo mode, where a grant counts only after 5 s.
//
//     PermissionGuide& guide = PermissionGuide::shared();
//     guide.show(PermissionGuide::Kind::microphone, false);   // from a task after the page was opened
//
// The guide finds GNOME Settings by its window class in the window manager's client list; where GNOME Settings
// is absent the surface that asked explains in place and the guide never shows. The panel is a QML window
// (PermissionGuidePanel) that follows `frame` and `shown`; this object only decides.
//
// Thread rule: main thread only; the 0.25 s tick and the 1.4 s dismissal run on the main thread's clock.
#include "platform/DesktopWindows.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class Notifier;
class Permissions;

// What the guide's card shows; written only by the guide (and the preview renderer), read by its views.
class GuideState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY changed)
    Q_PROPERTY(bool done READ done WRITE setDone NOTIFY changed)
    // "up", "left" or "right": where the arrow points.
    Q_PROPERTY(QString direction READ direction WRITE setDirection NOTIFY changed)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    // The two kinds whose list the user may have to fill: the icon well is outlined there.
    Q_PROPERTY(bool listKind READ listKind NOTIFY changed)
public:
    using QObject::QObject;
    [[nodiscard]] QString kind() const { return m_kind; }
    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] QString direction() const { return m_direction; }
    [[nodiscard]] bool compact() const { return m_compact; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString line() const;
    [[nodiscard]] bool listKind() const;
    void setKind(const QString& kind);
    void setDone(bool done);
    void setDirection(const QString& direction);
    void setCompact(bool compact);
signals:
    void changed();

private:
    QString m_kind = QStringLiteral("accessibility");
    bool m_done = false;
    QString m_direction = QStringLiteral("up");
    bool m_compact = false;
};

class PermissionGuide : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the shared guide")
    Q_PROPERTY(GuideState* state READ state CONSTANT)
    // The panel's rectangle in screen coordinates (top left origin), and whether it shows.
    Q_PROPERTY(QRect frame READ frame NOTIFY frameChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    // Dismissed while it showed: the panel fades out over 0.16 s, then calls `fadedOut` and goes. Hidden at once
    // otherwise (another application in front, a new show).
    Q_PROPERTY(bool fadingOut READ fadingOut NOTIFY shownChanged)

public:
    enum class Kind { accessibility, screenRecording, microphone, calendar, contacts, notifications };
    enum class Direction { up, left, right };
    struct Placement {
        QRect rect;
        Direction direction = Direction::up;
        bool compact = false;
        bool operator==(const Placement&) const = default;
    };

    // The desktop it reads: its windows and screens.
    struct Hooks {
        // The desktop's windows; the process's X11 session when none.
        std::shared_ptr<DesktopWindows> windows;
        // The screens' available rectangles (panels excluded), the primary first; the application's screens when
        // none.
        std::function<std::vector<QRect>()> screens;
    };

    explicit PermissionGuide(Hooks hooks = {}, QObject* parent = nullptr);
    ~PermissionGuide() override;
    // The one guide of the process, made on first use.
    [[nodiscard]] static PermissionGuide& shared();

    [[nodiscard]] static QString rawValue(Kind kind);
    // The kind of that raw text; none for any other text.
    [[nodiscard]] static std::optional<Kind> kindFrom(const QString& raw);
    [[nodiscard]] static QString directionName(Direction direction);
    // Whether a window's class names GNOME Settings.
    [[nodiscard]] static bool isSettingsWindow(const DesktopWindow& window);
    // The largest viewable normal GNOME Settings window over 300 × 200, the first of equal ones; none without one.
    [[nodiscard]] static std::optional<QRect> settingsWindowFrame(const std::vector<DesktopWindow>& windows);
    // Where the panel goes beside the window `w`, on the screen (of `screens`) that holds its centre.
    [[nodiscard]] static Placement placement(const QRect& w, const std::vector<QRect>& screens);

    // Where the grants are read: the watcher's states and the notifier's permission (both held weakly; without
    // them nothing counts as granted, and a notifications guide shows at once).
    void setSources(Permissions* permissions, Notifier* notifier);
    // "--permission-guide-demo <kind>": opens the kind's settings page and shows the guide in demo mode (an
    // unknown kind is screen recording).
    void showDemo(const QString& kind);
    void show(Kind kind, bool demo);
    // Stops looking for the window and fades the panel out (the panel's close button, the done line's end, giving
    // up); a new show hides it at once.
    Q_INVOKABLE void dismiss();
    // The panel's fade-out ended: it goes.
    Q_INVOKABLE void fadedOut();
    [[nodiscard]] bool granted(Kind kind) const;

    [[nodiscard]] GuideState* state() const { return m_state; }
    [[nodiscard]] QRect frame() const { return m_frame; }
    [[nodiscard]] bool shown() const { return m_shown; }
    [[nodiscard]] bool fadingOut() const { return m_fadingOut; }
    [[nodiscard]] bool guiding() const { return m_timer != 0; }
    [[nodiscard]] Kind kind() const { return m_kind; }

    // One tick of the guidance (the timer's; tests call it too).
    void tick();

signals:
    void frameChanged();
    void shownChanged();

private:
    void present(Kind kind, bool demo);
    // Reads whether notifications are allowed and hands the answer on (nothing once the notifier is gone).
    void readNotifications(std::function<void(bool allowed)> done) const;
    // `fade`: hiding after a dismissal, which the panel fades out.
    void setShown(bool shown, bool fade = false);
    [[nodiscard]] std::vector<QRect> screens() const;
    [[nodiscard]] DesktopWindows& windows();

    Hooks m_hooks;
    QPointer<Permissions> m_permissions;
    QPointer<Notifier> m_notifier;
    bool m_hasNotifier = false;
    GuideState* m_state;
    Kind m_kind = Kind::accessibility;
    qint64 m_startedMs = 0;
    bool m_notificationsAllowed = false;
    bool m_demo = false;
    quint64 m_timer = 0;
    quint64 m_dismissal = 0;
    QRect m_frame{0, 0, 420, 156};
    bool m_shown = false;
    bool m_fadingOut = false;
};
