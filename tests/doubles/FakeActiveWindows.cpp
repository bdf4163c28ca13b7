/*
 * Resolves the front window from a stored id at each query, so a front window that has been closed
 * reads as none.
 */
#include "doubles/FakeActiveWindows.h"

std::optional<ActiveWindows::Window> FakeActiveWindows::front() const
{
    return m_front ? lookup(*m_front) : std::nullopt;
}

std::optional<ActiveWindows::Window> FakeActiveWindows::lookup(uint32_t id) const
{
    auto it = m_windows.find(id);
    if (it == m_windows.end())
        return std::nullopt;
    return it->second;
}

bool FakeActiveWindows::activate(uint32_t id)
{
    ++activations;
    // A refused request is still counted and still returns true; only the front window stays as it
    // was.
    if (!refuses)
        bringToFront(id);
    return true;
}

void FakeActiveWindows::bringToFront(uint32_t id)
{
    m_front = id;
    notify(front());
}
