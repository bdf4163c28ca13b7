#pragma once
#include <QString>

class X11Session;

// Posting key strokes to whatever window has the keyboard focus, and reading which modifiers are held.
//
// Thread rule: main thread only.
class KeyPoster {
public:
    virtual ~KeyPoster() = default;
    // Whether strokes can be posted at all: an X11 session with the XTest extension. This is what "trusted"
    // means for pasting on this platform.
    [[nodiscard]] virtual bool canPost() const = 0;
    // Whether Shift, Control, Alt or Super is held now (Caps Lock and NumLock are not looked at).
    [[nodiscard]] virtual bool modifiersHeld() const = 0;
    // Posts Control-V (press Control, press V, release V, release Control); false when the events could not be
    // made, in which case nothing was posted.
    virtual bool postPaste() = 0;
};

class X11KeyPoster final : public KeyPoster {
public:
    // `session` is not owned; nullptr makes a poster that cannot post.
    explicit X11KeyPoster(X11Session* session) : m_session(session) {}
    [[nodiscard]] bool canPost() const override;
    [[nodiscard]] bool modifiersHeld() const override;
    bool postPaste() override;

private:
    X11Session* m_session;
};
