#include "core/HotKeyCenter.h"

#include "base/Log.h"
#include "preferences/Settings.h"
#include "platform/GlobalKeyGrabber.h"
#include "platform/PortalRequest.h"
#include "platform/X11Session.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>

void HotKeyCenter::HotKeyStore::set(uint32_t id, std::function<void()> handler)
{
    std::lock_guard guard(m_lock);
    m_handlers[id] = std::move(handler);
}

void HotKeyCenter::HotKeyStore::remove(uint32_t id)
{
    std::lock_guard guard(m_lock);
    m_handlers.erase(id);
}

void HotKeyCenter::HotKeyStore::clear()
{
    std::lock_guard guard(m_lock);
    m_handlers.clear();
}

void HotKeyCenter::HotKeyStore::fire(uint32_t id)
{
    std::function<void()> handler;
    {
        std::lock_guard guard(m_lock);
        auto it = m_handlers.find(id);
        if (it == m_handlers.end())
            return;
        handler = it->second;
    }
    handler();
}

HotKeyCenter::HotKeyCenter(GlobalKeyGrabber* grabber) : m_grabber(grabber)
{
    if (!m_grabber) {
        m_ownGrabber = GlobalKeyGrabber::forThisDesktop(X11Session::shared(), PortalRequest::desktopService);
        m_grabber = m_ownGrabber.get();
        // This line and the refusal below read "hotkey <words>" without the "hotkey: " a category would give, as
        // they always have, so they are written directly.
        if (!m_grabber->available())
            Log::write(QStringLiteral("hotkey shortcuts unavailable: %1").arg(m_grabber->unavailableReason()));
    }
    m_grabber->onPressed = [this](uint32_t id) { m_store.fire(id); };
    m_grabber->onReachChanged = [this] {
        if (onReachChanged)
            onReachChanged();
    };
    m_grabber->onRefused = [this](uint32_t raw, const GlobalKeyGrabber::Result& result) { refusedLater(raw, result); };
}

HotKeyCenter::~HotKeyCenter()
{
    unregisterAll();
    m_grabber->onPressed = nullptr;
    m_grabber->onReachChanged = nullptr;
    m_grabber->onRefused = nullptr;
}

void HotKeyCenter::refusedLater(uint32_t raw, const GlobalKeyGrabber::Result& result)
{
    const auto it = m_refs.find(raw);
    if (it == m_refs.end())
        return;
    Log::write(QStringLiteral("hotkey %1 FAILED to register (%2)").arg(it->second.display(), result.reason));
    m_refs.erase(it);
    m_store.remove(raw);
    if (const auto id = idFromRaw(raw); id && onRefused)
        onRefused(*id);
}

bool HotKeyCenter::registerShortcut(const KeyCombo& combo, ID id, std::function<void()> handler)
{
    unregister(id);
    const auto raw = static_cast<uint32_t>(id);
    const GlobalKeyGrabber::Result result = m_grabber->grab(raw, combo.keyCode, combo.modifiers.rawValue, title(id));
    if (!result.ok) {
        Log::write(QStringLiteral("hotkey %1 FAILED to register (%2)").arg(combo.display(), result.reason));
        return false;
    }
    m_refs[raw] = combo;
    // Queued, so the command runs after the key event has been handled, in the order of the presses.
    m_store.set(raw, [handler = std::move(handler)] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), handler, Qt::QueuedConnection);
    });
    return true;
}

void HotKeyCenter::unregister(ID id)
{
    const auto raw = static_cast<uint32_t>(id);
    if (m_refs.erase(raw))
        m_grabber->release(raw);
    m_store.remove(raw);
}

void HotKeyCenter::unregisterAll()
{
    for (const auto& [raw, combo] : m_refs)
        m_grabber->release(raw);
    m_refs.clear();
    m_store.clear();
}

bool HotKeyCenter::isAvailable() const { return m_grabber->available(); }

ShortcutReach HotKeyCenter::reach() const { return m_grabber->reach(); }

QString HotKeyCenter::desktopTrigger(ID id) const { return m_grabber->desktopTrigger(static_cast<uint32_t>(id)); }

std::optional<KeyCombo> HotKeyCenter::registered(ID id) const
{
    auto it = m_refs.find(static_cast<uint32_t>(id));
    if (it == m_refs.end())
        return std::nullopt;
    return it->second;
}

std::set<HotKeyCenter::ID> HotKeyCenter::registerEach(const std::vector<Shortcut>& shortcuts)
{
    std::set<ID> refused;
    for (const Shortcut& s : shortcuts) {
        if (!registerShortcut(s.combo, s.id, s.handler))
            refused.insert(s.id);
    }
    return refused;
}

std::array<KeyCombo, 11> HotKeyCenter::combos(const Settings& s)
{
    return {s.newMeetingShortcut,  s.findTimeShortcut,       s.recordShortcut,     s.teleprompterShortcut,
            s.islandShortcut,      s.openMeetingShortcut,    s.nextPromptShortcut, s.previousPromptShortcut,
            s.whiteboardShortcut,  s.screenshotShortcut,     s.prompterPlayShortcut};
}

QString HotKeyCenter::takenMessage(std::size_t count)
{
    return QStringLiteral("%1 shortcut%2 taken by another app — see Settings")
        .arg(count)
        .arg(count == 1 ? QStringLiteral(" is") : QStringLiteral("s are"));
}

QString HotKeyCenter::title(ID id)
{
    switch (id) {
    case ID::newMeeting: return QStringLiteral("New Meeting");
    case ID::findTime: return QStringLiteral("Find a Time");
    case ID::record: return QStringLiteral("Record");
    case ID::teleprompter: return QStringLiteral("Teleprompter");
    case ID::island: return QStringLiteral("Island");
    case ID::openMeeting: return QStringLiteral("Open Meeting");
    case ID::nextPrompt: return QStringLiteral("Next Prompt");
    case ID::previousPrompt: return QStringLiteral("Previous Prompt");
    case ID::whiteboard: return QStringLiteral("Whiteboard");
    case ID::screenshot: return QStringLiteral("Screenshot");
    case ID::prompterPlay: return QStringLiteral("Play Prompter");
    }
    return {};
}

std::optional<HotKeyCenter::Duplicate> HotKeyCenter::firstDuplicate(const std::vector<KeyCombo>& combos)
{
    const std::size_t n = std::min(combos.size(), allIDs.size());
    for (std::size_t later = 1; later < n; ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (combos[earlier] == combos[later])
                return Duplicate{allIDs[earlier], allIDs[later]};
        }
    }
    return std::nullopt;
}

QString HotKeyCenter::duplicateMessage(const std::vector<KeyCombo>& combos, const Duplicate& duplicate)
{
    const auto index = static_cast<std::size_t>(duplicate.keeps) - 1;
    const QString combo = index < combos.size() ? combos[index].display() : QString();
    return QStringLiteral("%1 is already the shortcut for %2 — choose another for %3")
        .arg(combo, title(duplicate.keeps), title(duplicate.refused));
}
