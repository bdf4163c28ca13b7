#pragma once
#include "platform/ScreenSource.h"

#include <QString>
#include <memory>
#include <optional>

class QObject;
namespace PortalRequest {
struct Answer;
}

// The screen of a Wayland session through the desktop's ScreenCast portal (org.freedesktop.portal.ScreenCast)
// and PipeWire: each grab opens a portal session for one monitor with the pointer drawn in, and takes the frames
// of its PipeWire stream (DMA-BUF buffers of the linear layout where the desktop offers them, mapped for the CPU;
// else shared memory) on PipeWire's own thread, scaled to the asked size and stamped on CLOCK_MONOTONIC like the
// X11 grabs, so they share the call audio's time line.
//
// share() opens the portal session (CreateSession, SelectSources, Start, OpenPipeWireRemote), each answer starting
// the next step on the main thread while the window keeps running, then starts the PipeWire stream and answers at
// its first picture (or, a still screen sending none, after firstFrameTimeoutMs all the same; a stream that breaks
// first answers `failed`). grab() then hands the running stream the take's size and callbacks without waiting. The
// desktop asks the user which screen to share the first time; the restore token it hands back (persist_mode 2:
// kept until revoked) is stored owner-only in Mivo's state, so later takes start without asking. A dismissed
// chooser answers `refused` (grab() throws ScreenGrabRefused); withdrawShare() or the source's end closes the
// waiting request and the half-made session. A session the desktop closes (the user chose "stop sharing") ends
// the grab through onStoppedByUser, a PipeWire stream that breaks through onFailure.
//
// Under XWayland the monitors and windows are the X server's (its RandR outputs follow the desktop's); without it
// the one monitor is the desktop's screen at a nominal size, and the list of windows is empty.
//
// Thread rule: main thread only; each grab's frames come on its PipeWire thread.
class PortalScreenSource final : public ScreenSource {
public:
    struct Options {
        // The portal's bus name (tests run a portal of their own under another name).
        QString service = QStringLiteral("org.freedesktop.portal.Desktop");
        // Where the restore token is kept; empty: portal/screencast-token in Mivo's state folder.
        QString tokenFile;
        // How long the desktop may take to answer a request, the chooser included.
        int answerTimeoutMs = 180'000;
        // How long the first picture may take once the stream runs before the share answers without one.
        int firstFrameTimeoutMs = 3'000;
        // The monitors and windows (XWayland's); nullptr: an X11 source on $DISPLAY when one answers.
        std::unique_ptr<ScreenSource> listing;
    };

    PortalScreenSource();
    explicit PortalScreenSource(Options options);
    ~PortalScreenSource() override;
    [[nodiscard]] std::vector<ScreenMonitor> monitors() override;
    [[nodiscard]] std::vector<ScreenWindow> windows() override;
    void share(const ScreenGrabOptions& options, std::function<void(const ScreenShare&)> done) override;
    void withdrawShare() override;
    // Takes the stream share() started; returns at once. Throws ScreenGrabRefused when the user dismissed the
    // desktop's chooser, MivoError on any other failure (the stream broke since), also when nothing was shared first.
    [[nodiscard]] std::unique_ptr<ScreenGrab> grab(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks) override;

    // The default place of the restore token.
    [[nodiscard]] static QString defaultTokenFile();
    // The kept restore token; empty without one.
    [[nodiscard]] QString restoreToken() const;

private:
    // What a share came to, kept for the grab that follows.
    struct Shared {
        ScreenShare answer;
        std::unique_ptr<ScreenGrab> stream; // running, of a shared screen
    };
    void keepRestoreToken(const QString& token);
    void created(const PortalRequest::Answer& answer, bool showCursor);
    void selectSources(unsigned cursorMode);
    void startShare(bool restoring);
    void openRemote(std::uint32_t node);
    // Starts the stream of the shared screen on the PipeWire connection `fd` (taken); the share answers at
    // streamReady().
    void startStream(int fd, std::uint32_t node);
    void streamReady();
    // Ends the share being asked for with `shared`; a share that did not come to a stream closes its session.
    void answer(Shared shared);
    void failed(const QString& step, const QString& why);
    void dropShared();

    Options m_options;
    // The context of the requests in flight: gone, they are withdrawn.
    std::unique_ptr<QObject> m_asking;
    QString m_session; // the session being set up
    std::function<void(const ScreenShare&)> m_done;
    ScreenGrabOptions m_asked; // of the share being asked for
    // The stream of the share being answered, until its first picture. Declared after m_asking, which its
    // readiness is posted to, and always dropped before it.
    std::unique_ptr<ScreenGrab> m_starting;
    std::optional<Shared> m_shared;
};

// The screen source of this session: the portal on Wayland, X11 otherwise.
[[nodiscard]] std::unique_ptr<ScreenSource> makeDesktopScreenSource();
