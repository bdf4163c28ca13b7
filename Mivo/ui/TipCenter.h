#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <limits>
#include <memory>

// Hover tips: one small dark bubble in one floating tool-tip window that the whole application shares. A view
// gets a tip by laying a `TipAnchor` under itself (QuickTip.qml does); the bubble comes up after a hover delay
// (0.5 s, or 0.06 s while warm), below the anchor or above it when there is no room, and goes when the pointer
// leaves, the anchor goes away, or the user clicks or presses a key.
//
// Thread rule: everything here is main thread only; delays run on the shared TimeSource.

// What the bubble draws.
class TipState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString shortcut READ shortcut WRITE setShortcut NOTIFY textChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(bool below READ below NOTIFY belowChanged)
    Q_PROPERTY(double textWidth READ textWidth NOTIFY textChanged)
    Q_PROPERTY(QSizeF bubbleSize READ bubbleSize NOTIFY textChanged)
public:
    explicit TipState(QObject* parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QString shortcut() const { return m_shortcut; }
    [[nodiscard]] bool shown() const { return m_shown; }
    [[nodiscard]] bool below() const { return m_below; }
    void setContent(const QString& text, const QString& shortcut);
    void setText(const QString& text) { setContent(text, m_shortcut); }
    void setShortcut(const QString& shortcut) { setContent(m_text, shortcut); }
    void setShown(bool shown);
    void setBelow(bool below);

    // The one-line width of the text in the tip font (11.5 pt medium).
    [[nodiscard]] double naturalWidth() const;
    // The text box width T = min(ceil(N) + 1, 240).
    [[nodiscard]] double textWidth() const;
    // The bubble's W × H (see TipCenter's placement).
    [[nodiscard]] QSizeF bubbleSize() const;
    [[nodiscard]] static QSizeF bubbleSizeFor(const QString& text, const QString& shortcut);

signals:
    void textChanged();
    void shownChanged();
    void belowChanged();

private:
    QString m_text;
    QString m_shortcut;
    bool m_shown = false;
    bool m_below = true;
};

// Where an anchor is: its rectangle and its screen's full and visible frames, in global coordinates (y down).
struct TipGeometry {
    bool reachable = false; // in a visible window, with the pointer inside the anchor
    QRectF anchor;
    QRectF screen;
    QRectF visible;
};

// The invisible item laid under a tipped view. It takes no clicks and no hover of its own: the QML wrapper
// reports pointer enter and leave.
class TipAnchor : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY contentChanged)
    Q_PROPERTY(QString shortcut READ shortcut WRITE setShortcut NOTIFY contentChanged)
public:
    explicit TipAnchor(QQuickItem* parent = nullptr);
    ~TipAnchor() override;
    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] QString shortcut() const { return m_shortcut; }
    void setShortcut(const QString& shortcut);

    Q_INVOKABLE void pointerEntered();
    Q_INVOKABLE void pointerExited();

    [[nodiscard]] virtual TipGeometry geometry() const;

signals:
    void contentChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    QString m_text;
    QString m_shortcut;
};

// The window that shows the bubble. The real one is a frameless tool-tip window that never takes focus and lets
// clicks through; tests use a fake.
class TipPanel {
public:
    virtual ~TipPanel() = default;
    virtual void present(const QRectF& frame, TipState* state, QQuickItem* anchor) = 0;
    virtual void orderOut() = 0;
};

class TipCenter : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 coldDelayMs = 500;
    static constexpr qint64 warmDelayMs = 60;
    static constexpr qint64 warmPeriodMs = 600;
    static constexpr qint64 removalDelayMs = 120;

    // The one coordinator, created on first use; it watches the application's clicks and key presses.
    static TipCenter* shared();
    // The coordinator when it exists, else nullptr (never creates it).
    static TipCenter* existing();
    // Replaces the panel (tests); the centre owns it.
    void setPanelForTesting(std::unique_ptr<TipPanel> panel);

    [[nodiscard]] TipState* state() const { return m_state; }
    [[nodiscard]] TipAnchor* current() const { return m_current; }
    [[nodiscard]] bool pending() const { return m_pending != 0; }
    [[nodiscard]] bool panelVisible() const { return m_panelVisible; }

    void entered(TipAnchor* anchor);
    void exited(TipAnchor* anchor);
    void contentChanged(TipAnchor* anchor);
    void show(TipAnchor* anchor);
    void hide();
    // A click or key press anywhere in the application.
    void dismissAll();

    struct Placement {
        QRectF panel;
        bool below = true;
    };
    // The panel's frame for a bubble of `bubble` next to `anchor` on a screen.
    [[nodiscard]] static Placement place(const QRectF& anchor, QSizeF bubble, const QRectF& screen,
                                         const QRectF& visible);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TipCenter(QObject* parent);
    void cancelPending();
    void cancelRemoval();
    TipPanel& panel();

    TipState* m_state;
    std::unique_ptr<TipPanel> m_panel;
    QPointer<TipAnchor> m_current;
    quint64 m_pending = 0;
    quint64 m_hideTask = 0;
    qint64 m_lastShownAtMs = std::numeric_limits<qint64>::min() / 2;
    bool m_panelVisible = false;
};
