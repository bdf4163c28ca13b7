/*
 * Grabs are kept by id, and a press looks its combination up among them to call the listener.
 */
#include "doubles/FakeKeyGrabber.h"

GlobalKeyGrabber::Result FakeKeyGrabber::grab(uint32_t id, uint32_t macKeyCode, uint32_t modifierBits, const QString& description)
{
    if (m_taken.count({macKeyCode, modifierBits}))
        return {false, QStringLiteral("X error 10"), 10};
    m_grabs[id] = {macKeyCode, modifierBits};
    m_descriptions[id] = description;
    return {true, {}, 0};
}

void FakeKeyGrabber::press(uint32_t macKeyCode, uint32_t modifierBits)
{
    // Ids are tried in ascending order; returning after the first match lets the handler change
    // m_grabs safely.
    for (const auto& [id, combo] : m_grabs) {
        if (combo == std::pair{macKeyCode, modifierBits}) {
            if (onPressed)
                onPressed(id);
            return;
        }
    }
}
