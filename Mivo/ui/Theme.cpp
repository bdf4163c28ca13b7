#include "ui/Theme.h"

#include <cmath>

#include "base/KeyCombo.h"
#include "platform/SystemAppearance.h"
#include "ui/AvatarRules.h"
#include "ui/ControlRules.h"
#include "ui/PageColumn.h"
#include "ui/ReducedMotion.h"
#include "ui/RemotePicture.h"
#include "ui/SpringCurve.h"
#include "ui/SymbolProvider.h"
#include "ui/ViewEngine.h"

#include <QCoreApplication>
#include <QDynamicPropertyChangeEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QHash>
#include <QSet>

ThemePalette::ThemePalette(ThemeColor::Appearance appearance, QObject* parent)
    : QObject(parent)
    , m_appearance(appearance)
{
    m_bg = ThemeColor::resolve(ThemeTokens::color("bg"), m_appearance);
    m_surface = ThemeColor::resolve(ThemeTokens::color("surface"), m_appearance);
    m_card = ThemeColor::resolve(ThemeTokens::color("card"), m_appearance);
    m_cardHover = ThemeColor::resolve(ThemeTokens::color("cardHover"), m_appearance);
    m_surface2 = ThemeColor::resolve(ThemeTokens::color("surface2"), m_appearance);
    m_surface3 = ThemeColor::resolve(ThemeTokens::color("surface3"), m_appearance);
    m_sidebar = ThemeColor::resolve(ThemeTokens::color("sidebar"), m_appearance);
    m_sidebarSelected = ThemeColor::resolve(ThemeTokens::color("sidebarSelected"), m_appearance);
    m_ink = ThemeColor::resolve(ThemeTokens::color("ink"), m_appearance);
    m_muted = ThemeColor::resolve(ThemeTokens::color("muted"), m_appearance);
    m_muted2 = ThemeColor::resolve(ThemeTokens::color("muted2"), m_appearance);
    m_inkOnAccent = ThemeColor::resolve(ThemeTokens::color("inkOnAccent"), m_appearance);
    m_line = ThemeColor::resolve(ThemeTokens::color("line"), m_appearance);
    m_lineStrong = ThemeColor::resolve(ThemeTokens::color("lineStrong"), m_appearance);
    m_ring = ThemeColor::resolve(ThemeTokens::color("ring"), m_appearance);
    m_accent = ThemeColor::resolve(ThemeTokens::color("accent"), m_appearance);
    m_accentHover = ThemeColor::resolve(ThemeTokens::color("accentHover"), m_appearance);
    m_accentPressed = ThemeColor::resolve(ThemeTokens::color("accentPressed"), m_appearance);
    m_accentDisabled = ThemeColor::resolve(ThemeTokens::color("accentDisabled"), m_appearance);
    m_accentTint = ThemeColor::resolve(ThemeTokens::color("accentTint"), m_appearance);
    m_accentInk = ThemeColor::resolve(ThemeTokens::color("accentInk"), m_appearance);
    m_green = ThemeColor::resolve(ThemeTokens::color("green"), m_appearance);
    m_greenTint = ThemeColor::resolve(ThemeTokens::color("greenTint"), m_appearance);
    m_red = ThemeColor::resolve(ThemeTokens::color("red"), m_appearance);
    m_redHover = ThemeColor::resolve(ThemeTokens::color("redHover"), m_appearance);
    m_redPressed = ThemeColor::resolve(ThemeTokens::color("redPressed"), m_appearance);
    m_redTint = ThemeColor::resolve(ThemeTokens::color("redTint"), m_appearance);
    m_amber = ThemeColor::resolve(ThemeTokens::color("amber"), m_appearance);
    m_amberTint = ThemeColor::resolve(ThemeTokens::color("amberTint"), m_appearance);
    m_marker = ThemeColor::resolve(ThemeTokens::color("marker"), m_appearance);
    m_highlightTint = ThemeColor::resolve(ThemeTokens::color("highlightTint"), m_appearance);
    m_highlightInk = ThemeColor::resolve(ThemeTokens::color("highlightInk"), m_appearance);
    m_attachmentLink = ThemeColor::resolve(ThemeTokens::color("attachmentLink"), m_appearance);
    m_attachmentFile = ThemeColor::resolve(ThemeTokens::color("attachmentFile"), m_appearance);
    m_floatShadow = ThemeColor::resolve(ThemeTokens::color("floatShadow"), m_appearance);
    m_hairShadow = ThemeColor::resolve(ThemeTokens::color("hairShadow"), m_appearance);
}

namespace {
ThemeTokens::Hue toHue(int hue)
{
    return ThemeTokens::Hue(qBound(0, hue, ThemeTokens::hueCount - 1));
}
} // namespace

QColor ThemePalette::hueTint(int hue) const
{
    return ThemeColor::resolve(ThemeTokens::hue(toHue(hue)).tint, m_appearance);
}

QColor ThemePalette::hueInk(int hue) const
{
    return ThemeColor::resolve(ThemeTokens::hue(toHue(hue)).ink, m_appearance);
}

QColor ThemePalette::hueFill(int hue) const
{
    return ThemeColor::resolve(ThemeTokens::hue(toHue(hue)).fill, m_appearance);
}

QColor ThemePalette::token(const QString& name) const
{
    return ThemeColor::resolve(ThemeTokens::find(name).value_or(ThemeColor::Pair::fixed(0xFF00FF)), m_appearance);
}

QColor ThemePalette::platformColor(const QString& name) const
{
    return ThemeColor::resolve(ControlRules::platformGlyph(name).color, m_appearance);
}

IslandPalette::IslandPalette(QObject* parent)
    : QObject(parent)
{
    const auto c = [](const char* name) {
        return ThemeColor::resolve(*ThemeTokens::find(QLatin1String("island.") + QLatin1String(name)),
                                   ThemeColor::Appearance::Dark);
    };
    m_surface = c("surface");
    m_surface2 = c("surface2");
    m_control = c("control");
    m_ink = c("ink");
    m_muted = c("muted");
    m_muted2 = c("muted2");
    m_line = c("line");
    m_highlight = c("highlight");
    m_highlightInk = c("highlightInk");
    m_link = c("link");
}

Theme* Theme::shared()
{
    static QPointer<Theme> instance;
    if (!instance)
        instance = new Theme(QCoreApplication::instance());
    return instance;
}

Theme* Theme::create(QQmlEngine* engine, QJSEngine*)
{
    ViewEngine::prepare(*engine);
    Theme* theme = shared();
    static bool following = false;
    if (!following && !theme->previewMode()) {
        following = true;
        ReducedMotion::follow(theme);
        // Until the application model imposes the user's choice, windows follow the desktop's preference.
        if (!theme->m_appearanceImposed)
            theme->setDark(SystemAppearance::prefersDark());
    }
    QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
    return theme;
}

Theme::Theme(QObject* parent)
    : QObject(parent)
    , m_light(new ThemePalette(ThemeColor::Appearance::Light, this))
    , m_dark(new ThemePalette(ThemeColor::Appearance::Dark, this))
    , m_island(new IslandPalette(this))
{
}

ThemePalette* Theme::palette(ThemeColor::Appearance appearance) const
{
    return appearance == ThemeColor::Appearance::Dark ? m_dark : m_light;
}

QFont Theme::font(const char* token)
{
    for (const auto& f : ThemeTokens::fonts())
        if (qstrcmp(f.name, token) == 0)
            return ThemeTokens::makeFont(f.size, f.weight, f.mono);
    return ThemeTokens::makeFont(14, QFont::Normal);
}

QEasingCurve Theme::springEasing() const { return SpringCurve::easing(ThemeTokens::springLayout); }
int Theme::springMs() const { return SpringCurve::durationMs(ThemeTokens::springLayout); }
QEasingCurve Theme::quickEasing() const { return SpringCurve::easing(ThemeTokens::springQuick); }
int Theme::quickMs() const { return SpringCurve::durationMs(ThemeTokens::springQuick); }
QEasingCurve Theme::islandOpenEasing() const { return SpringCurve::easing(ThemeTokens::springIslandOpen); }
int Theme::islandOpenMs() const { return SpringCurve::durationMs(ThemeTokens::springIslandOpen); }
QEasingCurve Theme::islandCloseEasing() const { return SpringCurve::easing(ThemeTokens::springIslandClose); }
int Theme::islandCloseMs() const { return SpringCurve::durationMs(ThemeTokens::springIslandClose); }
QEasingCurve Theme::successEasing() const { return SpringCurve::easing(SpringCurve::successMark); }
int Theme::successMs() const { return SpringCurve::durationMs(SpringCurve::successMark); }
QEasingCurve Theme::tipEasing() const { return SpringCurve::easing(SpringCurve::tipEntrance); }
int Theme::tipMs() const { return SpringCurve::durationMs(SpringCurve::tipEntrance); }

namespace {
QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}
} // namespace

QEasingCurve Theme::fadeEasing() { return bezier(0, 0, 0.58, 1); }
QEasingCurve Theme::reducedEasing() { return bezier(0.42, 0, 0.58, 1); }
QEasingCurve Theme::easeInEasing() { return bezier(0.42, 0, 1, 1); }

void Theme::setReduceMotion(bool on)
{
    if (m_reduceMotion == on)
        return;
    m_reduceMotion = on;
    emit reduceMotionChanged();
}

void Theme::setPreviewMode(bool on)
{
    if (m_previewMode == on)
        return;
    m_previewMode = on;
    emit previewModeChanged();
}

void Theme::setApplicationDark(bool dark)
{
    m_appearanceImposed = true;
    setDark(dark);
}

void Theme::setDark(bool dark)
{
    if (m_applicationDark == dark)
        return;
    m_applicationDark = dark;
    emit applicationDarkChanged();
}

QFont Theme::uiFont(double points, int weight) const
{
    return ThemeTokens::makeFont(points, QFont::Weight(qBound(100, weight, 900)));
}

QColor Theme::hex(quint32 rgb) const { return ThemeColor::fromHex(rgb); }
QColor Theme::avatarColor(const QString& seed) const { return AvatarRules::colorFor(seed); }
QColor Theme::hueAvatar(int hue) const { return ThemeColor::fromHex(ThemeTokens::hue(toHue(hue)).avatar); }
QString Theme::initials(const QString& seed, const QString& label) const { return AvatarRules::initials(seed, label); }
double Theme::initialsSize(const QString& initials, double size) const
{
    return AvatarRules::initialsPointSize(initials, size);
}

double Theme::setupEstimateAt(double seconds)
{
    return seconds >= 0 ? 0.95 * (1 - std::exp(-seconds / 70)) : 0;
}

QVariantMap Theme::pageColumn(double paneWidth, double scrollerWidth, double offered) const
{
    const auto frame = PageColumn::layout(paneWidth, scrollerWidth, offered);
    return {{QStringLiteral("x"), frame.x}, {QStringLiteral("width"), frame.width}};
}

QString Theme::platformSymbol(const QString& name) const { return ControlRules::platformGlyph(name).symbol; }
QString Theme::accessibilityLabel(const QString& help) const { return ControlRules::iconButtonAccessibilityLabel(help); }
QString Theme::shortcutText(const QString& shortcut) const { return KeyCombo::desktopText(shortcut); }
QString Theme::symbol(const QString& name, const QColor& color) const { return SymbolProvider::address(name, color); }
QString Theme::remotePicture(const QString& address) const { return RemotePicture::address(address); }

// ---- Env

// A window's dynamic properties ("appearance", "unscrolled") watched once for all the attached objects of its
// items. A filter of each one's own on the window made every event the window gets pass through thousands of
// them, and each new one search that list before joining it: both grew with every row a list made.
class EnvWindowWatch : public QObject {
public:
    static EnvWindowWatch* of(QQuickWindow* window)
    {
        EnvWindowWatch*& watch = watches()[window];
        if (!watch)
            watch = new EnvWindowWatch(window);
        return watch;
    }
    ~EnvWindowWatch() override { watches().remove(parent()); }
    void join(EnvAttached* env) { m_members.insert(env); }
    void leave(EnvAttached* env) { m_members.remove(env); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::DynamicPropertyChange) {
            // A member's refresh can make or drop others (a binding showing an item): the members as they stood.
            const QList<EnvAttached*> members = m_members.values();
            for (EnvAttached* env : members)
                if (m_members.contains(env))
                    env->refresh();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static QHash<const QObject*, EnvWindowWatch*>& watches()
    {
        static QHash<const QObject*, EnvWindowWatch*> all;
        return all;
    }
    explicit EnvWindowWatch(QQuickWindow* window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }
    QSet<EnvAttached*> m_members;
};

EnvAttached::~EnvAttached()
{
    if (auto* watch = static_cast<EnvWindowWatch*>(m_watch.data()))
        watch->leave(this);
}

EnvAttached::EnvAttached(QObject* attachee)
    : QObject(attachee)
    , m_item(qobject_cast<QQuickItem*>(attachee))
{
    connect(Theme::shared(), &Theme::applicationDarkChanged, this, &EnvAttached::refresh);
    if (m_item) {
        connect(m_item, &QQuickItem::windowChanged, this, &EnvAttached::attachWindow);
        attachWindow(m_item->window());
    } else if (auto* window = qobject_cast<QQuickWindow*>(attachee)) {
        attachWindow(window);
    } else {
        refresh();
    }
}

ThemePalette* EnvAttached::colors() const
{
    return Theme::shared()->palette(m_dark ? ThemeColor::Appearance::Dark : ThemeColor::Appearance::Light);
}

void EnvAttached::attachWindow(QQuickWindow* window)
{
    if (m_window == window) {
        refresh();
        return;
    }
    if (auto* watch = static_cast<EnvWindowWatch*>(m_watch.data()))
        watch->leave(this);
    m_watch = nullptr;
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (m_window) {
        auto* watch = EnvWindowWatch::of(m_window);
        watch->join(this);
        m_watch = watch;
        // A QML Window that declares the properties notifies through their signals.
        const QMetaObject* meta = m_window->metaObject();
        for (const char* name : {"appearance", "unscrolled"}) {
            const int index = meta->indexOfProperty(name);
            if (index >= 0 && meta->property(index).hasNotifySignal()) {
                const QMetaMethod refreshSlot = metaObject()->method(metaObject()->indexOfSlot("refreshSlot()"));
                if (refreshSlot.isValid())
                    connect(m_window, meta->property(index).notifySignal(), this, refreshSlot);
            }
        }
    }
    refresh();
}


void EnvAttached::refresh()
{
    bool dark = Theme::shared()->applicationDark();
    bool unscrolled = false;
    if (m_window) {
        const QString imposed = m_window->property("appearance").toString();
        if (!imposed.isEmpty())
            dark = ThemeColor::bestMatch(imposed) == ThemeColor::Appearance::Dark;
        unscrolled = m_window->property("unscrolled").toBool();
    }
    if (dark == m_dark && unscrolled == m_unscrolled)
        return;
    m_dark = dark;
    m_unscrolled = unscrolled;
    emit changed();
}
