#pragma once
// The search panel's own key watch while it is on screen: plain Escape steps the panel back wherever the focus
// is, and while the preview plays a video the plain left and right arrows skip it ten seconds instead of moving
// the field's caret. Installed on the application when enabled, removed when disabled or destroyed; there is
// never more than one per panel.
//
// Thread rule: GUI thread.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class SearchKeyMonitor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    // A preview video plays: the arrows are taken.
    Q_PROPERTY(bool skipping READ skipping WRITE setSkipping NOTIFY skippingChanged)

public:
    explicit SearchKeyMonitor(QObject* parent = nullptr);
    ~SearchKeyMonitor() override;

    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    [[nodiscard]] bool skipping() const { return m_skipping; }
    void setSkipping(bool on);
    // Whether a monitor is in place (tests).
    [[nodiscard]] bool installed() const { return m_installed; }

signals:
    void enabledChanged();
    void skippingChanged();
    void escapePressed();
    void skip(int seconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_enabled = false;
    bool m_skipping = false;
    bool m_installed = false;
};
