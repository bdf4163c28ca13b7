#pragma once
#include "ui/ThemeColor.h"
#include "ui/ThemeTokens.h"

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

class QQuickItem;
class QQuickWindow;

// The colour tokens resolved for one appearance. There are two, one light and one dark, made once; views reach
// the one of their window through the attached `Env.colors`.
//
// Thread rule: main thread only (QObject); the values never change.
class ThemePalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("use Env.colors")
    Q_PROPERTY(bool dark READ dark CONSTANT)
    Q_PROPERTY(QColor bg MEMBER m_bg CONSTANT)
    Q_PROPERTY(QColor surface MEMBER m_surface CONSTANT)
    Q_PROPERTY(QColor card MEMBER m_card CONSTANT)
    Q_PROPERTY(QColor cardHover MEMBER m_cardHover CONSTANT)
    Q_PROPERTY(QColor surface2 MEMBER m_surface2 CONSTANT)
    Q_PROPERTY(QColor surface3 MEMBER m_surface3 CONSTANT)
    Q_PROPERTY(QColor sidebar MEMBER m_sidebar CONSTANT)
    Q_PROPERTY(QColor sidebarSelected MEMBER m_sidebarSelected CONSTANT)
    Q_PROPERTY(QColor ink MEMBER m_ink CONSTANT)
    Q_PROPERTY(QColor muted MEMBER m_muted CONSTANT)
    Q_PROPERTY(QColor muted2 MEMBER m_muted2 CONSTANT)
    Q_PROPERTY(QColor inkOnAccent MEMBER m_inkOnAccent CONSTANT)
    Q_PROPERTY(QColor line MEMBER m_line CONSTANT)
    Q_PROPERTY(QColor lineStrong MEMBER m_lineStrong CONSTANT)
    Q_PROPERTY(QColor ring MEMBER m_ring CONSTANT)
    Q_PROPERTY(QColor accent MEMBER m_accent CONSTANT)
    Q_PROPERTY(QColor accentHover MEMBER m_accentHover CONSTANT)
    Q_PROPERTY(QColor accentPressed MEMBER m_accentPressed CONSTANT)
    Q_PROPERTY(QColor accentDisabled MEMBER m_accentDisabled CONSTANT)
    Q_PROPERTY(QColor accentTint MEMBER m_accentTint CONSTANT)
    Q_PROPERTY(QColor accentInk MEMBER m_accentInk CONSTANT)
    Q_PROPERTY(QColor green MEMBER m_green CONSTANT)
    Q_PROPERTY(QColor greenTint MEMBER m_greenTint CONSTANT)
    Q_PROPERTY(QColor red MEMBER m_red CONSTANT)
    Q_PROPERTY(QColor redHover MEMBER m_redHover CONSTANT)
    Q_PROPERTY(QColor redPressed MEMBER m_redPressed CONSTANT)
    Q_PROPERTY(QColor redTint MEMBER m_redTint CONSTANT)
    Q_PROPERTY(QColor amber MEMBER m_amber CONSTANT)
    Q_PROPERTY(QColor amberTint MEMBER m_amberTint CONSTANT)
    Q_PROPERTY(QColor marker MEMBER m_marker CONSTANT)
    Q_PROPERTY(QColor highlightTint MEMBER m_highlightTint CONSTANT)
    Q_PROPERTY(QColor highlightInk MEMBER m_highlightInk CONSTANT)
    Q_PROPERTY(QColor attachmentLink MEMBER m_attachmentLink CONSTANT)
    Q_PROPERTY(QColor attachmentFile MEMBER m_attachmentFile CONSTANT)
    Q_PROPERTY(QColor floatShadow MEMBER m_floatShadow CONSTANT)
    Q_PROPERTY(QColor hairShadow MEMBER m_hairShadow CONSTANT)

    QColor m_bg;
    QColor m_surface;
    QColor m_card;
    QColor m_cardHover;
    QColor m_surface2;
    QColor m_surface3;
    QColor m_sidebar;
    QColor m_sidebarSelected;
    QColor m_ink;
    QColor m_muted;
    QColor m_muted2;
    QColor m_inkOnAccent;
    QColor m_line;
    QColor m_lineStrong;
    QColor m_ring;
    QColor m_accent;
    QColor m_accentHover;
    QColor m_accentPressed;
    QColor m_accentDisabled;
    QColor m_accentTint;
    QColor m_accentInk;
    QColor m_green;
    QColor m_greenTint;
    QColor m_red;
    QColor m_redHover;
    QColor m_redPressed;
    QColor m_redTint;
    QColor m_amber;
    QColor m_amberTint;
    QColor m_marker;
    QColor m_highlightTint;
    QColor m_highlightInk;
    QColor m_attachmentLink;
    QColor m_attachmentFile;
    QColor m_floatShadow;
    QColor m_hairShadow;

public:
    ThemePalette(ThemeColor::Appearance appearance, QObject* parent);
    [[nodiscard]] bool dark() const { return m_appearance == ThemeColor::Appearance::Dark; }
    [[nodiscard]] ThemeColor::Appearance appearance() const { return m_appearance; }

    // Colours of a hue (`Theme.Hue`) for this appearance.
    Q_INVOKABLE [[nodiscard]] QColor hueTint(int hue) const;
    Q_INVOKABLE [[nodiscard]] QColor hueInk(int hue) const;
    Q_INVOKABLE [[nodiscard]] QColor hueFill(int hue) const;
    // A token by name ("accent", "island.muted"); magenta for an unknown name.
    Q_INVOKABLE [[nodiscard]] QColor token(const QString& name) const;
    // The platform tag's symbol colour for a platform name.
    Q_INVOKABLE [[nodiscard]] QColor platformColor(const QString& name) const;

private:
    ThemeColor::Appearance m_appearance;
};

// The island's fixed colours.
class IslandPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("use Theme.island")
    Q_PROPERTY(QColor surface MEMBER m_surface CONSTANT)
    Q_PROPERTY(QColor surface2 MEMBER m_surface2 CONSTANT)
    Q_PROPERTY(QColor control MEMBER m_control CONSTANT)
    Q_PROPERTY(QColor ink MEMBER m_ink CONSTANT)
    Q_PROPERTY(QColor muted MEMBER m_muted CONSTANT)
    Q_PROPERTY(QColor muted2 MEMBER m_muted2 CONSTANT)
    Q_PROPERTY(QColor line MEMBER m_line CONSTANT)
    Q_PROPERTY(QColor highlight MEMBER m_highlight CONSTANT)
    Q_PROPERTY(QColor highlightInk MEMBER m_highlightInk CONSTANT)
    Q_PROPERTY(QColor link MEMBER m_link CONSTANT)
public:
    explicit IslandPalette(QObject* parent);

private:
    QColor m_surface, m_surface2, m_control, m_ink, m_muted, m_muted2, m_line, m_highlight, m_highlightInk, m_link;
};

// `Theme`, the QML singleton of the design tokens: both palettes, the island colours, the hues, the type scale,
// the motion curves, and the process-wide flags views read (reduced motion, preview mode, the application's
// appearance). The rules behind the views (avatar colour and initials, page column, platform glyph) are reached
// through its invokables.
//
// Thread rule: main thread only.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ThemePalette* light READ light CONSTANT)
    Q_PROPERTY(ThemePalette* dark READ dark CONSTANT)
    Q_PROPERTY(IslandPalette* island READ island CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(QFont display READ fontDisplay CONSTANT)
    Q_PROPERTY(QFont title READ fontTitle CONSTANT)
    Q_PROPERTY(QFont cardTitle READ fontCardTitle CONSTANT)
    Q_PROPERTY(QFont heading READ fontHeading CONSTANT)
    Q_PROPERTY(QFont bodyStrong READ fontBodyStrong CONSTANT)
    Q_PROPERTY(QFont body READ fontBody CONSTANT)
    Q_PROPERTY(QFont callout READ fontCallout CONSTANT)
    Q_PROPERTY(QFont caption READ fontCaption CONSTANT)
    Q_PROPERTY(QFont captionStrong READ fontCaptionStrong CONSTANT)
    Q_PROPERTY(QFont overline READ fontOverline CONSTANT)
    Q_PROPERTY(QFont mono READ fontMono CONSTANT)
    Q_PROPERTY(QFont islandBody READ fontIslandBody CONSTANT)
    Q_PROPERTY(QFont islandSecondary READ fontIslandSecondary CONSTANT)
    Q_PROPERTY(QFont islandMeta READ fontIslandMeta CONSTANT)
    Q_PROPERTY(QFont islandControl READ fontIslandControl CONSTANT)
    Q_PROPERTY(QEasingCurve springEasing READ springEasing CONSTANT)
    Q_PROPERTY(int springMs READ springMs CONSTANT)
    Q_PROPERTY(QEasingCurve quickEasing READ quickEasing CONSTANT)
    Q_PROPERTY(int quickMs READ quickMs CONSTANT)
    Q_PROPERTY(QEasingCurve islandOpenEasing READ islandOpenEasing CONSTANT)
    Q_PROPERTY(int islandOpenMs READ islandOpenMs CONSTANT)
    Q_PROPERTY(QEasingCurve islandCloseEasing READ islandCloseEasing CONSTANT)
    Q_PROPERTY(int islandCloseMs READ islandCloseMs CONSTANT)
    Q_PROPERTY(QEasingCurve successEasing READ successEasing CONSTANT)
    Q_PROPERTY(int successMs READ successMs CONSTANT)
    Q_PROPERTY(QEasingCurve tipEasing READ tipEasing CONSTANT)
    Q_PROPERTY(int tipMs READ tipMs CONSTANT)
    Q_PROPERTY(int fadeMs READ fadeMs CONSTANT)
    Q_PROPERTY(QEasingCurve fadeEasing READ fadeEasing CONSTANT)
    Q_PROPERTY(QEasingCurve reducedEasing READ reducedEasing CONSTANT)
    Q_PROPERTY(QEasingCurve easeInEasing READ easeInEasing CONSTANT)
    Q_PROPERTY(int reducedMs READ reducedMs CONSTANT)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool previewMode READ previewMode NOTIFY previewModeChanged)
    Q_PROPERTY(bool applicationDark READ applicationDark WRITE setApplicationDark NOTIFY applicationDarkChanged)
public:
    enum Hue { Blue, Violet, Pink, Orange, Amber, Green, Teal, Red, Slate };
    Q_ENUM(Hue)

    // The one object, created on first use with the QGuiApplication as parent.
    static Theme* shared();
    // The QML singleton: the shared object, owned by C++. Prepares `engine` for views (ViewEngine.h); the first
    // call outside preview mode starts following the desktop's reduced motion and, until the application model
    // imposes the user's choice, its dark preference.
    static Theme* create(QQmlEngine* engine, QJSEngine*);

    [[nodiscard]] ThemePalette* light() const { return m_light; }
    [[nodiscard]] ThemePalette* dark() const { return m_dark; }
    [[nodiscard]] ThemePalette* palette(ThemeColor::Appearance appearance) const;
    [[nodiscard]] IslandPalette* island() const { return m_island; }
    [[nodiscard]] QString fontFamily() const { return ThemeTokens::installedUiFamily(); }
    [[nodiscard]] QString monoFamily() const { return QLatin1String(ThemeTokens::monoFamily); }
    [[nodiscard]] QFont fontDisplay() const { return font("display"); }
    [[nodiscard]] QFont fontTitle() const { return font("title"); }
    [[nodiscard]] QFont fontCardTitle() const { return font("cardTitle"); }
    [[nodiscard]] QFont fontHeading() const { return font("heading"); }
    [[nodiscard]] QFont fontBodyStrong() const { return font("bodyStrong"); }
    [[nodiscard]] QFont fontBody() const { return font("body"); }
    [[nodiscard]] QFont fontCallout() const { return font("callout"); }
    [[nodiscard]] QFont fontCaption() const { return font("caption"); }
    [[nodiscard]] QFont fontCaptionStrong() const { return font("captionStrong"); }
    [[nodiscard]] QFont fontOverline() const { return font("overline"); }
    [[nodiscard]] QFont fontMono() const { return font("mono"); }
    [[nodiscard]] QFont fontIslandBody() const { return font("islandBody"); }
    [[nodiscard]] QFont fontIslandSecondary() const { return font("islandSecondary"); }
    [[nodiscard]] QFont fontIslandMeta() const { return font("islandMeta"); }
    [[nodiscard]] QFont fontIslandControl() const { return font("islandControl"); }
    [[nodiscard]] static QFont font(const char* token);

    [[nodiscard]] QEasingCurve springEasing() const;
    [[nodiscard]] int springMs() const;
    [[nodiscard]] QEasingCurve quickEasing() const;
    [[nodiscard]] int quickMs() const;
    [[nodiscard]] QEasingCurve islandOpenEasing() const;
    [[nodiscard]] int islandOpenMs() const;
    [[nodiscard]] QEasingCurve islandCloseEasing() const;
    [[nodiscard]] int islandCloseMs() const;
    [[nodiscard]] QEasingCurve successEasing() const;
    [[nodiscard]] int successMs() const;
    [[nodiscard]] QEasingCurve tipEasing() const;
    [[nodiscard]] int tipMs() const;
    // Ease-out (fade), ease-in-out (reduced motion) and ease-in, as the usual cubic Béziers.
    [[nodiscard]] static QEasingCurve fadeEasing();
    [[nodiscard]] static QEasingCurve reducedEasing();
    [[nodiscard]] static QEasingCurve easeInEasing();
    [[nodiscard]] int fadeMs() const { return int(ThemeTokens::fadeSeconds * 1000); }
    [[nodiscard]] int reducedMs() const { return int(ThemeTokens::reducedMotionSeconds * 1000); }

    [[nodiscard]] bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool on);
    // Preview mode: the developer renderers draw screens to pictures; views leave out live machinery (hover
    // tips, the mark's clock). Switched on once by the preview run, never off.
    [[nodiscard]] bool previewMode() const { return m_previewMode; }
    void setPreviewMode(bool on);
    // The appearance of windows that impose none of their own. The running application model sets it from the
    // resolved appearance (its user setting or the desktop) and keeps it current; from then on the desktop
    // reading made when views first load no longer overrides it.
    [[nodiscard]] bool applicationDark() const { return m_applicationDark; }
    void setApplicationDark(bool dark);

    // Rules for views.
    // A font of the user-interface family at `points` with a CSS-style weight (400 regular ... 700 bold).
    Q_INVOKABLE [[nodiscard]] QFont uiFont(double points, int weight) const;
    Q_INVOKABLE [[nodiscard]] QColor hex(quint32 rgb) const;                 // Color(hex:)
    Q_INVOKABLE [[nodiscard]] QColor avatarColor(const QString& seed) const; // Avatar.color(for:)
    Q_INVOKABLE [[nodiscard]] QColor hueAvatar(int hue) const;
    Q_INVOKABLE [[nodiscard]] QString initials(const QString& seed, const QString& label) const;
    Q_INVOKABLE [[nodiscard]] double initialsSize(const QString& initials, double size) const;
    // {x, width} of the page column (see PageColumn.h).
    Q_INVOKABLE [[nodiscard]] QVariantMap pageColumn(double paneWidth, double scrollerWidth, double offered) const;
    Q_INVOKABLE [[nodiscard]] QString platformSymbol(const QString& name) const;
    Q_INVOKABLE [[nodiscard]] QString accessibilityLabel(const QString& help) const;
    // A shortcut as this desktop writes it ("⌘⇧R" is shown "Ctrl+Shift+R"; see KeyCombo::desktopText).
    Q_INVOKABLE [[nodiscard]] QString shortcutText(const QString& shortcut) const;
    // The image address of a symbol drawn in one colour (see SymbolProvider.h).
    Q_INVOKABLE [[nodiscard]] QString symbol(const QString& name, const QColor& color) const;
    // The address of a picture from the network through the capped loader, or "" when the address is refused.
    Q_INVOKABLE [[nodiscard]] QString remotePicture(const QString& address) const;
    // The estimate a setup bar shows while a model is made ready, `seconds` after it began: 0.95 × (1 − e^(−t/70)),
    // nearing 95 % and never reaching it; 0 before the start.
    Q_INVOKABLE [[nodiscard]] double setupEstimate(double seconds) const { return setupEstimateAt(seconds); }
    [[nodiscard]] static double setupEstimateAt(double seconds);

signals:
    void reduceMotionChanged();
    void previewModeChanged();
    void applicationDarkChanged();

private:
    explicit Theme(QObject* parent);
    void setDark(bool dark);
    ThemePalette* m_light;
    ThemePalette* m_dark;
    IslandPalette* m_island;
    bool m_reduceMotion = false;
    bool m_previewMode = false;
    bool m_applicationDark = false;
    bool m_appearanceImposed = false;
};

// `Env`: what a view reads of the window it is drawn in, attached to any item (`Env.colors.surface`,
// `Env.dark`, `Env.unscrolled`). A window imposes an appearance through its property "appearance" ("light",
// "dark"; empty follows the application), and a still picture through "unscrolled". Resolved again whenever the
// item moves to another window or either changes, so paired colours follow the drawing window.
//
// Thread rule: main thread only.
class EnvWindowWatch;
class EnvAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(ThemePalette* colors READ colors NOTIFY changed)
    Q_PROPERTY(bool unscrolled READ unscrolled NOTIFY changed)
public:
    explicit EnvAttached(QObject* attachee);
    ~EnvAttached() override;
    [[nodiscard]] bool dark() const { return m_dark; }
    [[nodiscard]] ThemePalette* colors() const;
    [[nodiscard]] bool unscrolled() const { return m_unscrolled; }

signals:
    void changed();

private slots:
    void refreshSlot() { refresh(); }

private:
    friend class EnvWindowWatch;
    void attachWindow(QQuickWindow* window);
    void refresh();
    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    // The window's one watcher of its dynamic properties, which this has joined (an EnvWindowWatch).
    QPointer<QObject> m_watch;
    bool m_dark = false;
    bool m_unscrolled = false;
};

class Env : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Env is an attached property")
    QML_ATTACHED(EnvAttached)
public:
    static EnvAttached* qmlAttachedProperties(QObject* object) { return new EnvAttached(object); }
};
