/*
 * Puts a text on the clipboard and posts the paste keystroke through a chain of timer steps.
 * pasteIntoFrontmostApp first checks that keys can be posted, waitForModifierRelease polls until
 * the modifiers are up or time runs out, and finish posts and reports. The steps share `m_alive`:
 * if the paster is destroyed midway, the chain ends without calling `done`.
 */
#include "services/Paster.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "platform/ActiveWindows.h"
#include "platform/Clipboard.h"
#include "platform/KeyPoster.h"

namespace {
qint64 nowMs() { return TimeSource::shared().now().toMSecsSinceEpoch(); }
} // namespace

Paster::Paster(KeyPoster& poster, Clipboard& clipboard, const ActiveWindows* windows, Options options)
    : m_poster(poster), m_clipboard(clipboard), m_windows(windows), m_options(options)
{
}

Paster::~Paster() = default;

bool Paster::isTrusted() const { return m_poster.canPost(); }

void Paster::pasteIntoFrontmostApp(const QString& text, std::function<void(PasteOutcome)> done)
{
    // The name serves the log lines only: postPaste takes no target, so the keystroke isn't tied
    // to the application found here.
    QString target = QStringLiteral("unknown");
    if (m_windows) {
        if (auto front = m_windows->front(); front && !front->name.isEmpty())
            target = front->name;
    }
    const bool trusted = isTrusted();
    qCInfo(lcPaste).noquote() << QStringLiteral("target=%1 axTrusted=%2").arg(target, trusted ? QStringLiteral("true") : QStringLiteral("false"));
    // Leaving before setText keeps the clipboard as it was; `done` runs before this call returns.
    if (!trusted) {
        done(PasteOutcome::needsAccessibility());
        return;
    }
    m_clipboard.setText(text);
    std::weak_ptr<int> alive = m_alive;
    waitForModifierRelease(nowMs(), [this, alive, target, done](qint64 waited) {
        if (alive.expired())
            return;
        qCInfo(lcPaste).noquote() << QStringLiteral("modifiers released after %1ms").arg(waited);
        TimeSource::shared().schedule(m_options.settleMs, [this, alive, target, done] {
            if (!alive.expired())
                finish(target, done);
        });
    });
}

void Paster::waitForModifierRelease(qint64 startMs, std::function<void(qint64)> then)
{
    const qint64 deadline = startMs + m_options.modifierTimeoutMs;
    // `startMs` is handed on unchanged, so polling can't move the deadline. With the default 600
    // ms, the first look at or after that time calls `then` even if a modifier is still held.
    if (nowMs() >= deadline || !m_poster.modifiersHeld()) {
        then(nowMs() - startMs);
        return;
    }
    std::weak_ptr<int> alive = m_alive;
    TimeSource::shared().schedule(m_options.pollMs, [this, alive, startMs, then = std::move(then)]() mutable {
        if (!alive.expired())
            waitForModifierRelease(startMs, std::move(then));
    });
}

void Paster::finish(const QString& target, const std::function<void(PasteOutcome)>& done)
{
    if (m_poster.postPaste()) {
        qCInfo(lcPaste).noquote() << QStringLiteral("posted Ctrl+V to %1").arg(target);
        done(PasteOutcome::pasted());
    } else {
        qCWarning(lcPaste).noquote() << QStringLiteral("FAILED to post Ctrl+V");
        done(PasteOutcome::failed());
    }
}
