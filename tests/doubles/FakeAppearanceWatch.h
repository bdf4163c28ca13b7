#pragma once
// Test double of the appearance watch: reports only what a test tells it.
//
// Thread rule: main thread only.
#include "platform/AppearanceWatch.h"

class FakeAppearanceWatch final : public AppearanceWatch {
    Q_OBJECT
public:
    using AppearanceWatch::AppearanceWatch;
    void start() override { started = true; }
    void set(bool dark) { emit changed(dark); }
    bool started = false;
};
