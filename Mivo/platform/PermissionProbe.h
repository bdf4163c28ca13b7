#pragma once
// What the desktop grants the application: screen grabs, a microphone, the accessibility interface, the
// calendars and the address books. Linux asks for none of these by a prompt; each answer is read from the
// facility itself, so "granted" means "works now".
//
//     DesktopPermissionProbe probe;
//     if (probe.screenRecording() == DesktopGrant::granted) ...   // an X11 grab of the root window works
//
// Thread rule: the reads may run on any thread, one at a time per probe; `turnOnAccessibility` on any thread.
#include <QString>
#include <memory>
#include <optional>

class PulseLoop;

enum class DesktopGrant { granted, needed, denied };

// The outcome of a screen-grab probe: `code` 0 for a picture, the X error code of a refused grab, or -1 when
// there is no X server to ask; `displays` the monitors seen; `blocked` when the server refused this client.
// On a Wayland desktop nothing is grabbed (an X11 grab under XWayland sees no Wayland window): `wayland` is set,
// `code` stays -1, and `askedAtRecording` says whether the desktop's ScreenCast portal will ask at the first
// recording; a refusal is never read as a missing permission there.
struct ScreenProbe {
    int code = -1;
    int displays = 0;
    bool blocked = false;
    bool wayland = false;
    bool askedAtRecording = false;
    QString description;
};

// The five answers of one read.
struct DesktopGrants {
    DesktopGrant calendar = DesktopGrant::needed;
    DesktopGrant screenRecording = DesktopGrant::needed;
    DesktopGrant microphone = DesktopGrant::needed;
    DesktopGrant accessibility = DesktopGrant::needed;
    DesktopGrant contacts = DesktopGrant::needed;
    // The desktop grants the screen by asking at the first recording (a Wayland desktop's ScreenCast portal):
    // there is nothing to allow ahead, and no settings page to open.
    bool screenAskedAtRecording = false;
};

class PermissionProbe {
public:
    virtual ~PermissionProbe() = default;
    // Every answer at once; a probe whose answers share a source asks it once.
    [[nodiscard]] virtual DesktopGrants all()
    {
        return {calendar(), screenRecording(), microphone(), accessibility(), contacts(), screenAskedAtRecording()};
    }
    // Whether the desktop asks for the screen at the first recording (see DesktopGrants).
    [[nodiscard]] virtual bool screenAskedAtRecording() { return false; }
    [[nodiscard]] virtual DesktopGrant calendar() = 0;
    [[nodiscard]] virtual DesktopGrant screenRecording() = 0;
    [[nodiscard]] virtual DesktopGrant microphone() = 0;
    [[nodiscard]] virtual DesktopGrant accessibility() = 0;
    [[nodiscard]] virtual DesktopGrant contacts() = 0;
    // Grabs the screen once, as a recording would.
    [[nodiscard]] virtual ScreenProbe probeScreen() = 0;
    // Asks the desktop to switch the accessibility interface on; true when it is on afterwards.
    virtual bool turnOnAccessibility() = 0;
};

// The real desktop:
// - screen recording: on X11 granted while a grab of the root window succeeds; a refused grab (X error
//   BadAccess, an untrusted client) or no X server is `needed`. On a Wayland session (with or without XWayland)
//   no X11 grab is tried: granted when the desktop's portal offers ScreenCast (its dialog asks at the first
//   recording), `needed` when it does not (nothing on this desktop can grant it). Whether it offers ScreenCast
//   is asked once; a portal the bus starts on demand may take seconds to answer, so on the main thread the
//   question goes out without waiting and, until its answer is in, the portal's name on the bus stands in for
//   it (the next read after the answer has the real one). Other threads wait for the answer.
// - microphone: granted while PulseAudio (or PipeWire's pulse server) answers and has a default source.
// - accessibility: granted while the AT-SPI bus reports org.a11y.Status IsEnabled true; `needed` otherwise.
// - calendar, contacts: granted while Evolution Data Server's source registry is on the session bus (running
//   or startable); `needed` otherwise.
class DesktopPermissionProbe final : public PermissionProbe {
public:
    [[nodiscard]] DesktopGrant calendar() override { return sourceRegistry(); }
    [[nodiscard]] DesktopGrant screenRecording() override;
    [[nodiscard]] DesktopGrant microphone() override;
    [[nodiscard]] DesktopGrant accessibility() override;
    [[nodiscard]] DesktopGrant contacts() override { return sourceRegistry(); }
    // Calendars and contacts come from the one source registry: its bus names are listed once.
    [[nodiscard]] DesktopGrants all() override;
    [[nodiscard]] ScreenProbe probeScreen() override;
    bool turnOnAccessibility() override;
    [[nodiscard]] bool screenAskedAtRecording() override;

    // The name prefix of the source registry's service on the session bus (its version number follows).
    static constexpr const char* registryService = "org.gnome.evolution.dataserver.Sources";
    // The portal asked for ScreenCast (tests run a fake one under a name of their own).
    explicit DesktopPermissionProbe(QString portalService = QStringLiteral("org.freedesktop.portal.Desktop"));
    ~DesktopPermissionProbe() override;

private:
    [[nodiscard]] static DesktopGrant sourceRegistry();
    // Held between reads, so the 2-second polling reuses one sound-server connection instead of making one
    // each time; replaced when it fails.
    std::shared_ptr<PulseLoop> m_pulse;
    QString m_portalService;
    // Whether the portal offers ScreenCast, asked once (the desktop's portals stay what they are for a session).
    // Shared with a question still on the bus, which may be answered after the probe is gone.
    struct ScreenCastAnswer;
    std::shared_ptr<ScreenCastAnswer> m_screenCast;
};
