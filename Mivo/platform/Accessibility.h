#pragma once
// The desktop's accessibility trees (AT-SPI2): other applications' windows as trees of elements with roles,
// names, object attributes, states, extents and text, read with a short time-out on every request so that a hung
// application costs a few hundred milliseconds, never a frozen caller; and the desktop's session-wide switch that
// asks applications to publish their trees.
//
// Usage (on worker threads, never the main thread):
//
//     AtspiAccessibility tree({.requestTimeoutMs = 250});
//     if (auto windows = tree.windows(pid))
//         for (const AccessibleRef& window : *windows) { window->role(); window->children(); ... }
//
// Thread rule: any worker thread. Every instance shares the process's one connection to the accessibility bus;
// each request is one blocking call with its own time-out, so threads never wait on each other; the switch
// (`AccessibilitySwitch`) is used from any thread, each call waiting at most a second.
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class AccessibleElement;
using AccessibleRef = std::shared_ptr<AccessibleElement>;

// One element of an application's tree. Every read asks the application; a read that fails or times out answers
// none (an empty list for states), and the caller goes on with the next read.
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;
    // The role's name as the desktop spells it: "frame", "push button", "document web", "page tab".
    [[nodiscard]] virtual std::optional<QString> role() = 0;
    [[nodiscard]] virtual std::optional<QString> name() = 0;
    [[nodiscard]] virtual std::optional<QString> description() = 0;
    // Object attributes ("class", "id", "tag", ...).
    [[nodiscard]] virtual std::optional<std::map<QString, QString>> attributes() = 0;
    // State names: "showing", "visible", "active", "focused", ...
    [[nodiscard]] virtual QStringList states() = 0;
    // On-screen rectangle, in screen coordinates.
    [[nodiscard]] virtual std::optional<QRect> extents() = 0;
    // The whole text of an element with text.
    [[nodiscard]] virtual std::optional<QString> text() = 0;
    // The address of a document element (a web page).
    [[nodiscard]] virtual std::optional<QString> documentAddress() = 0;
    [[nodiscard]] virtual std::optional<std::vector<AccessibleRef>> children() = 0;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Whether trees can be read at all (an accessibility bus and its registry answer).
    [[nodiscard]] virtual bool available() = 0;
    // The top-level windows of the application with this process id; none when it publishes no tree.
    [[nodiscard]] virtual std::optional<std::vector<AccessibleRef>> windows(qint64 pid) = 0;
};

struct AtspiOptions {
    // The longest one request waits for its application.
    int requestTimeoutMs = 250;
};

// The real trees, through plain calls on the accessibility bus (nothing subscribes to its notices).
class AtspiAccessibility final : public Accessibility {
public:
    explicit AtspiAccessibility(AtspiOptions options = {});
    ~AtspiAccessibility() override;
    [[nodiscard]] bool available() override;
    [[nodiscard]] std::optional<std::vector<AccessibleRef>> windows(qint64 pid) override;

private:
    bool ensureStarted();
    AtspiOptions m_options;
    int m_started = 0; // 0 not tried, 1 running, -1 unavailable for the run
};

// The desktop's "accessibility on" setting (org.a11y.Status.IsEnabled): `enable` turns it on when it is off;
// `restore` turns it off again only when this switch turned it on and nobody changed it since. It is the whole
// session's setting: a user who switched it off and on again meanwhile (the desktop's settings, a screen
// reader), or asked this application for accessibility (`turnOn`), wants it on, and it is left as it is.
//
// Thread rule: made on a thread with an event loop (the main thread), where the setting's change notices are
// heard; `enable` and `restore` on any thread.
class AccessibilitySwitch {
public:
    AccessibilitySwitch();
    ~AccessibilitySwitch();
    AccessibilitySwitch(const AccessibilitySwitch&) = delete;
    AccessibilitySwitch& operator=(const AccessibilitySwitch&) = delete;
    // False when the desktop has no accessibility bus.
    bool enable();
    void restore();
    // Whether `restore` would switch the setting off: this switch turned it on and no change was heard since.
    [[nodiscard]] bool ownsTheSetting() const;
    // The setting as it stands now; none when the desktop has no accessibility bus.
    [[nodiscard]] static std::optional<bool> current();
    // Turns the setting on for good (the user asked for it); false when the desktop has no accessibility bus.
    static bool turnOn();

    // What the switch knows, shared with its listener to the setting's change notices.
    struct Claim;

private:
    std::shared_ptr<Claim> m_claim;
    QObject* m_listener = nullptr;
};
