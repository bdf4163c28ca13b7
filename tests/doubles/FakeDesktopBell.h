#pragma once
// Test double of the desktop's alert sound: counts the rings.
//
// Thread rule: main thread only.
#include "platform/DesktopBell.h"

class FakeDesktopBell final : public DesktopBell {
public:
    void ring() override { ++rings; }
    int rings = 0;
};
