#pragma once
// Test double of the key poster: modifiers are held while `held` is true; posts are counted.
//
// Thread rule: main thread only.
#include "platform/KeyPoster.h"

class FakeKeyPoster final : public KeyPoster {
public:
    [[nodiscard]] bool canPost() const override { return trusted; }
    [[nodiscard]] bool modifiersHeld() const override { return held; }
    bool postPaste() override
    {
        if (!postWorks)
            return false;
        ++posts;
        return true;
    }
    bool trusted = true;
    bool held = false;
    bool postWorks = true;
    int posts = 0;
};
