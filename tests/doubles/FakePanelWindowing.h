#pragma once
// Test double of the panel's window-system side: records every call (the windows prepared, the input and visible
// shapes given, the grabs taken and released), says whether a compositor runs as the test sets it, and `press`
// delivers a grabbed key, answering whether the island used it (an unused key would go on to the focused window).
//
// Thread rule: main thread only; the handlers run inside the calls that trigger them.
#include "platform/PanelWindowing.h"

#include <vector>

class FakePanelWindowing final : public PanelWindowing {
public:
    void prepare(quintptr window) override { prepared.push_back(window); }
    void setInputRegion(quintptr, const QRect& rect) override { inputRects.push_back(rect); }
    void setVisibleRegion(quintptr, const std::optional<QRect>& rect) override { visibleRects.push_back(rect); }
    [[nodiscard]] bool compositing() const override { return m_compositing; }
    bool grabKeys() override
    {
        if (!m_grabbed)
            ++grabs;
        m_grabbed = true;
        return true;
    }
    void releaseKeys() override
    {
        if (m_grabbed)
            ++releases;
        m_grabbed = false;
    }
    [[nodiscard]] bool keysGrabbed() const override { return m_grabbed; }

    void setCompositing(bool on)
    {
        m_compositing = on;
        if (onCompositingChanged)
            onCompositingChanged(on);
    }
    // A press of a grabbed key; false when nothing grabs it or the island did not use it.
    bool press(Key key) { return m_grabbed && onKey && onKey(key); }

    std::vector<quintptr> prepared;
    std::vector<QRect> inputRects;
    std::vector<std::optional<QRect>> visibleRects;
    int grabs = 0;
    int releases = 0;

private:
    bool m_compositing = true;
    bool m_grabbed = false;
};
