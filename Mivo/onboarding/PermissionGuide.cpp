/*
 * Leads the user through allowing a permission in the desktop's settings, with a panel that
 * follows the GNOME Settings window. show() decides whether guidance is needed and present()
 * starts a repeating timer; from then on tick() looks for the grant, finds the window and asks
 * placement() where the panel goes. The run ends in dismiss(), after a grant, after too long or
 * when no settings window is found. GuideState carries the kind, direction and form of the panel,
 * while its frame and visibility are announced by the guide's own signals.
 */
#include "onboarding/PermissionGuide.h"

#include "onboarding/Permissions.h"
#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "platform/X11Session.h"
#include "preferences/DesktopTexts.h"
#include "services/Notifier.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <algorithm>

namespace {
constexpr qint64 tickMs = 250;
constexpr qint64 demoGraceMs = 5000;
constexpr qint64 settingsGoneMs = 6000;
constexpr qint64 giveUpMs = 300000;
constexpr qint64 doneFadeMs = 1400;

qint64 nowMs() { return TimeSource::shared().now().toMSecsSinceEpoch(); }
} // namespace

QString GuideState::title() const { return DesktopTexts::guideTitle(m_kind); }
QString GuideState::line() const { return DesktopTexts::guideLine(m_kind); }
bool GuideState::listKind() const { return m_kind == QLatin1String("accessibility") || m_kind == QLatin1String("screenRecording"); }

void GuideState::setKind(const QString& kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit changed();
}

void GuideState::setDone(bool done)
{
    if (done == m_done)
        return;
    m_done = done;
    emit changed();
}

void GuideState::setDirection(const QString& direction)
{
    // tick() sets the direction and compactness on each pass that finds the window, so only a real
    // change may emit.
    if (direction == m_direction)
        return;
    m_direction = direction;
    emit changed();
}

void GuideState::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    emit changed();
}

PermissionGuide::PermissionGuide(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_state(new GuideState(this))
{
}

PermissionGuide::~PermissionGuide()
{
    TimeSource::shared().cancel(m_timer);
    TimeSource::shared().cancel(m_dismissal);
}

PermissionGuide& PermissionGuide::shared()
{
    // Made on the first call and never deleted, so its destructor does not run at exit.
    static PermissionGuide* guide = new PermissionGuide();
    return *guide;
}

void PermissionGuide::setSources(Permissions* permissions, Notifier* notifier)
{
    m_permissions = permissions;
    m_notifier = notifier;
    m_hasNotifier = notifier != nullptr;
}

void PermissionGuide::showDemo(const QString& raw)
{
    // A name that matches no kind falls back to screen recording, and the pane to open is then
    // looked up by that kind's name.
    const Kind kind = kindFrom(raw).value_or(Kind::screenRecording);
    for (SystemSettings::Pane pane : {SystemSettings::Pane::accessibility, SystemSettings::Pane::contacts,
                                      SystemSettings::Pane::screenRecording, SystemSettings::Pane::microphone,
                                      SystemSettings::Pane::calendar, SystemSettings::Pane::notifications})
        if (SystemSettings::name(pane) == rawValue(kind))
            SystemSettings::open(pane);
    show(kind, true);
}

void PermissionGuide::readNotifications(std::function<void(bool allowed)> done) const
{
    // Without a notifier `done` is never called, so no caller may count on an answer.
    if (m_notifier)
        m_notifier->authorization([done = std::move(done)](Notifier::Permission p) { done(p == Notifier::Permission::granted); });
}

QString PermissionGuide::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::accessibility: return QStringLiteral("accessibility");
    case Kind::screenRecording: return QStringLiteral("screenRecording");
    case Kind::microphone: return QStringLiteral("microphone");
    case Kind::calendar: return QStringLiteral("calendar");
    case Kind::contacts: return QStringLiteral("contacts");
    case Kind::notifications: return QStringLiteral("notifications");
    }
    return {};
}

std::optional<PermissionGuide::Kind> PermissionGuide::kindFrom(const QString& raw)
{
    for (Kind k : {Kind::accessibility, Kind::screenRecording, Kind::microphone, Kind::calendar, Kind::contacts,
                   Kind::notifications})
        if (rawValue(k) == raw)
            return k;
    return std::nullopt;
}

QString PermissionGuide::directionName(Direction direction)
{
    switch (direction) {
    case Direction::up: return QStringLiteral("up");
    case Direction::left: return QStringLiteral("left");
    case Direction::right: return QStringLiteral("right");
    }
    return {};
}

bool PermissionGuide::isSettingsWindow(const DesktopWindow& window)
{
    for (const QString& name : {window.className, window.instanceName})
        if (name.compare(QLatin1String("gnome-control-center"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("org.gnome.Settings"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::optional<QRect> PermissionGuide::settingsWindowFrame(const std::vector<DesktopWindow>& windows)
{
    std::optional<QRect> best;
    for (const DesktopWindow& w : windows) {
        if (!isSettingsWindow(w) || !w.normal || !w.viewable)
            continue;
        const QRect g = w.geometry;
        // Exactly 300 wide or 200 high is already too small. Among the rest the largest area wins,
        // the earlier window on a tie; qint64 keeps the product from overflowing.
        if (g.width() <= 300 || g.height() <= 200)
            continue;
        if (!best || qint64(g.width()) * g.height() > qint64(best->width()) * best->height())
            best = g;
    }
    return best;
}

PermissionGuide::Placement PermissionGuide::placement(const QRect& w, const std::vector<QRect>& screens)
{
    // Screen coordinates grow downwards here; `bottom` is the first row below a rectangle.
    const auto right = [](const QRect& r) { return r.x() + r.width(); };
    const auto bottom = [](const QRect& r) { return r.y() + r.height(); };
    // The screen holding the window's centre sets the limits, else the first in the list. With no
    // screens the window's own rectangle is the limit, so no place outside it fits and the panel
    // goes inside.
    QRect s = w;
    const QPoint centre(w.x() + w.width() / 2, w.y() + w.height() / 2);
    auto holder = std::find_if(screens.begin(), screens.end(), [&](const QRect& r) { return r.contains(centre); });
    if (holder != screens.end())
        s = *holder;
    else if (!screens.empty())
        s = screens.front();

    // Below the window, the arrow reaching 44 points up into it.
    if (bottom(w) + 102 <= bottom(s)) {
        // On a 1920 by 1080 screen at the origin, a window at (400, 100) of 980 by 700 ends at
        // 800, and 902 fits. Then x is min(968, 625) - 10, so the panel sits at (615, 746) and
        // covers the window's last 54 rows.
        const int x = std::min(right(s) - 420, std::max(s.x(), std::min(right(w) - 400 - 12, w.x() + 225) - 10));
        return {QRect(x, bottom(w) - 54, 420, 156), Direction::up, false};
    }
    // Beside it, its middle 42 % of the window's height below the window's top; the top limit wins.
    const int y = std::max(s.y(), std::min(bottom(s) - 104, qRound(w.y() + 0.42 * w.height() - 52)));
    // Each side is tried at 472 wide, then at 376 in the compact form, overlapping the window by
    // 24. Were the window above 900 high, nothing would fit below; 1356 + 472 = 1828 is within
    // 1920, so the panel would stand at (1356, 426).
    if (right(w) - 24 + 472 <= right(s))
        return {QRect(right(w) - 24, y, 472, 104), Direction::left, false};
    if (right(w) - 24 + 376 <= right(s))
        return {QRect(right(w) - 24, y, 376, 104), Direction::left, true};
    if (s.x() <= w.x() + 24 - 472)
        return {QRect(w.x() + 24 - 472, y, 472, 104), Direction::right, false};
    if (s.x() <= w.x() + 24 - 376)
        return {QRect(w.x() + 24 - 376, y, 376, 104), Direction::right, true};
    // Inside, over the bottom of the window.
    const int x = std::min(right(s) - 324, std::max(s.x(), std::min(right(w) - 304 - 12, w.x() + 225) - 10));
    return {QRect(x, bottom(w) - 4 - 156, 324, 156), Direction::up, true};
}

bool PermissionGuide::granted(Kind kind) const
{
    if (kind == Kind::notifications)
        return m_notificationsAllowed;
    // The two kind enums are matched through their raw names; no watcher, or a name it does not
    // know, counts as not granted.
    const auto k = Permissions::kindFrom(rawValue(kind));
    return m_permissions && k && m_permissions->state(*k) == Permissions::State::granted;
}

void PermissionGuide::show(Kind kind, bool demo)
{
    if (demo) {
        present(kind, true);
        return;
    }
    // In its first five seconds a running demo is not replaced by a real request.
    if (m_demo && m_timer != 0 && nowMs() - m_startedMs < demoGraceMs)
        return;
    if (kind == Kind::notifications) {
        if (!m_hasNotifier) {
            present(kind, false);
            return;
        }
        // The answer may come after the guide is gone, hence the guarded pointer. It is stored
        // either way, because granted() reads it for notifications.
        QPointer<PermissionGuide> self(this);
        readNotifications([self, kind](bool allowed) {
            if (!self)
                return;
            self->m_notificationsAllowed = allowed;
            if (!allowed)
                self->present(kind, false);
        });
        return;
    }
    if (granted(kind))
        return;
    present(kind, false);
}

void PermissionGuide::present(Kind kind, bool demo)
{
    m_kind = kind;
    m_demo = demo;
    m_startedMs = nowMs();
    m_state->setKind(rawValue(kind));
    m_state->setDone(false);
    // A dismissal still pending from an earlier grant would otherwise take the new guide down.
    TimeSource::shared().cancel(m_dismissal);
    m_dismissal = 0;
    setShown(false);
    TimeSource::shared().cancel(m_timer);
    QPointer<PermissionGuide> self(this);
    m_timer = TimeSource::shared().repeat(tickMs, [self] {
        if (self)
            self->tick();
    });
    qCInfo(lcPermissions).noquote() << QStringLiteral("guide: ") + rawValue(kind) + (demo ? QStringLiteral(" (demo)") : QString());
}

void PermissionGuide::tick()
{
    // The timer runs on after a grant until dismiss() cancels it; without this check each tick in
    // between would schedule another dismissal.
    if (m_timer == 0 || m_state->done())
        return;
    QPointer<PermissionGuide> self(this);
    // The answer may arrive after this tick has moved on; the stored value then counts at a later
    // one.
    if (m_kind == Kind::notifications && m_hasNotifier)
        readNotifications([self](bool allowed) {
            if (self)
                self->m_notificationsAllowed = allowed;
        });
    const qint64 elapsed = nowMs() - m_startedMs;
    // A demo may be shown for a permission that is already granted, so the grant counts only once
    // its first 5000 ms are over.
    if ((!m_demo || elapsed > demoGraceMs) && granted(m_kind)) {
        m_state->setDone(true);
        qCInfo(lcPermissions).noquote() << QStringLiteral("guide: ") + rawValue(m_kind) + QStringLiteral(" on");
        m_dismissal = TimeSource::shared().schedule(doneFadeMs, [self] {
            if (self)
                self->dismiss();
        });
        return;
    }
    const std::vector<DesktopWindow> all = windows().list();
    const bool running = std::any_of(all.begin(), all.end(), [](const DesktopWindow& w) { return isSettingsWindow(w); });
    // Time is measured from present(), not from the window's closing: closed after 2 s, the guide
    // waits until 6 s have passed; closed after 20 s, it goes at the next tick. Five minutes end
    // it in any case.
    if (elapsed > giveUpMs || (!running && elapsed > settingsGoneMs)) {
        dismiss();
        return;
    }
    const std::optional<uint32_t> active = windows().active();
    const auto front = std::find_if(all.begin(), all.end(), [&](const DesktopWindow& w) { return active && w.id == *active; });
    const bool settingsInFront = front != all.end() && isSettingsWindow(*front);
    // With another window in front the panel only hides and the timer goes on, so it returns when
    // the settings do. The frame is that of the largest settings window, which need not be the
    // active one.
    const std::optional<QRect> w = settingsInFront ? settingsWindowFrame(all) : std::nullopt;
    if (!w) {
        setShown(false);
        return;
    }
    const Placement p = placement(*w, screens());
    m_state->setDirection(directionName(p.direction));
    m_state->setCompact(p.compact);
    if (p.rect != m_frame) {
        m_frame = p.rect;
        emit frameChanged();
    }
    setShown(true);
}

void PermissionGuide::dismiss()
{
    TimeSource::shared().cancel(m_timer);
    // Zero marks the guide as not running, which both show() and tick() test.
    m_timer = 0;
    TimeSource::shared().cancel(m_dismissal);
    m_dismissal = 0;
    setShown(false, true);
}

void PermissionGuide::fadedOut()
{
    // A panel shown again during its fade has already cleared this flag, so a late end of the fade
    // changes nothing.
    if (!m_fadingOut)
        return;
    m_fadingOut = false;
    emit shownChanged();
}

void PermissionGuide::setShown(bool shown, bool fade)
{
    // Only a panel that is on screen or already fading can fade. Hiding without a fade also cuts a
    // running one short, and the one signal covers both flags.
    const bool fading = !shown && fade && (m_shown || m_fadingOut);
    if (shown == m_shown && fading == m_fadingOut)
        return;
    m_shown = shown;
    m_fadingOut = fading;
    emit shownChanged();
}

std::vector<QRect> PermissionGuide::screens() const
{
    if (m_hooks.screens)
        return m_hooks.screens();
    std::vector<QRect> list;
    // The primary screen goes first because placement() falls back to the front of the list.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        list.push_back(primary->availableGeometry());
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen())
            list.push_back(s->availableGeometry());
    return list;
}

DesktopWindows& PermissionGuide::windows()
{
    // The X11 list is made on first use when no hook supplied one, then kept for later calls.
    if (!m_hooks.windows)
        m_hooks.windows = std::make_shared<X11DesktopWindows>(X11Session::shared());
    return *m_hooks.windows;
}
