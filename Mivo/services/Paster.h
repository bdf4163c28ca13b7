#pragma once
#include <QString>
#include <functional>
#include <memory>

class ActiveWindows;
class Clipboard;
class KeyPoster;

// Types a text into whatever application is in front: puts it on the clipboard, waits for the user to let go
// of the modifier keys of the shortcut that asked for it, then posts Control-V. The text stays on the clipboard
// afterwards; the previous content is not restored.
//
// "Trusted" here means keystrokes can be posted at all (an X11 session with XTest); without that nothing is
// touched and the caller tells the user.
//
// Thread rule: main thread only. The waits are timers on the shared TimeSource; `done` runs on the main thread.
class Paster {
public:
    struct Options {
        qint64 modifierTimeoutMs = 600;
        qint64 pollMs = 20;
        qint64 settleMs = 40; // after the modifiers are up, before the keystroke
    };

    struct PasteOutcome {
        enum class Kind { pasted, needsAccessibility, failed };
        Kind kind = Kind::failed;
        QString message; // only for failed: "Could not post the keystroke."
        static PasteOutcome pasted() { return {Kind::pasted, {}}; }
        static PasteOutcome needsAccessibility() { return {Kind::needsAccessibility, {}}; }
        static PasteOutcome failed() { return {Kind::failed, QStringLiteral("Could not post the keystroke.")}; }
        bool operator==(const PasteOutcome&) const = default;
    };

    // None of the three is owned; all must outlive the paster. `windows` may be null (target "unknown").
    Paster(KeyPoster& poster, Clipboard& clipboard, const ActiveWindows* windows, Options options);
    Paster(KeyPoster& poster, Clipboard& clipboard, const ActiveWindows* windows)
        : Paster(poster, clipboard, windows, Options{}) {}
    ~Paster();

    void pasteIntoFrontmostApp(const QString& text, std::function<void(PasteOutcome)> done);
    [[nodiscard]] bool isTrusted() const;

private:
    void waitForModifierRelease(qint64 startMs, std::function<void(qint64 waitedMs)> then);
    void finish(const QString& target, const std::function<void(PasteOutcome)>& done);

    KeyPoster& m_poster;
    Clipboard& m_clipboard;
    const ActiveWindows* m_windows;
    Options m_options;
    // Pending timer steps hold this weakly and stop once the paster is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
