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

class PulseLoop;

enum class DesktopGrant { granted, needed, denied };

// The outcome of a screen-grab probe: `code` 0 for a picture, the X error code of a refused grab, or -1 when
// there is no X server to ask; `displays` the monitors seen; `blocked` when the server refused this client.
struct ScreenProbe {
    int code = -1;
    int displays = 0;
    bool blocked = false;
    QString description;
};

// The five answers of one read.
struct DesktopGrants {
    DesktopGrant calendar = DesktopGrant::needed;
    DesktopGrant screenRecording = DesktopGrant::needed;
    DesktopGrant microphone = DesktopGrant::needed;
    DesktopGrant accessibility = DesktopGrant::needed;
    DesktopGrant contacts = DesktopGrant::needed;
};

class PermissionProbe {
public:
    virtual ~PermissionProbe() = default;
    // Every answer at once; a probe whose answers share a source asks it once.
    [[nodiscard]] virtual DesktopGrants all()
    {
        return {calendar(), screenRecording(), microphone(), accessibility(), contacts()};
    }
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
//   BadAccess, an untrusted client) or no X server is `needed`. A Wayland session (with XWayland or without) is
//   granted while the desktop's portal is on the session bus: the ScreenCast portal asks the user at the first
//   recording (PortalScreenSource), which nothing here opens.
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

    // The name prefix of the source registry's service on the session bus (its version number follows).
    static constexpr const char* registryService = "org.gnome.evolution.dataserver.Sources";
    // Whether this session is Wayland without an X server to grab from.
    [[nodiscard]] static bool waylandOnly();

private:
    [[nodiscard]] static DesktopGrant sourceRegistry();
    // Whether the desktop's portal runs or can be started on the session bus.
    [[nodiscard]] static bool screenCastPortal();
    // Held between reads, so the 2-second polling reuses one sound-server connection instead of making one
    // each time; replaced when it fails.
    std::shared_ptr<PulseLoop> m_pulse;
};
