#pragma once
// Stand-ins for the application's services where a preview or a test leaves the real one out: each does what the
// model needs of it (nothing visible, empty answers, the failure the user would see) and says so in the log with
// "<what>: not built in this version — nothing happens". The application itself makes the real services.
//
// Thread rule: main thread only; every callback runs on the main thread before the call returns.
#include "core/Services.h"
#include "services/CalendarServicing.h"
#include "services/CallDetecting.h"
#include "services/CaptureServicing.h"
#include "services/GoogleServicing.h"
#include "services/MediaServicing.h"
#include "services/PermissionsWatching.h"
#include "services/SearchServicing.h"

namespace ServicesNotBuilt {
// The log line of a service that is not built; `what` names the step ("record: start").
void log(const QString& what);
} // namespace ServicesNotBuilt

// Never records: always idle, and quitting has nothing to flush.
class CaptureNotBuilt final : public CaptureServicing {
    Q_OBJECT
public:
    using CaptureServicing::CaptureServicing;
    [[nodiscard]] CaptureState state() const override { return CaptureState::idle(); }
    [[nodiscard]] bool lastFileFailed() const override { return false; }
    void startRecording(Meeting* meeting, bool notesOnly, bool force) override;
    void stopRecording() override;
    void flushRecordingForQuit(std::function<void()> done) override { done(); }
    [[nodiscard]] CaptureSession& session() override { return m_session; }

private:
    CaptureSession m_session;
};

// Never detects a call.
class CallDetectionNotBuilt final : public CallDetecting {
    Q_OBJECT
public:
    using CallDetecting::CallDetecting;
    [[nodiscard]] std::optional<DetectedCall> current() const override { return std::nullopt; }
    void start() override;
    void stop() override {}
    void adopt(const DetectedCall&) override {}
};

// Screen capture counts as allowed; there is nothing to watch or ask.
class PermissionsNotBuilt final : public PermissionsWatching {
public:
    void start() override;
    void stop() override {}
    [[nodiscard]] bool mayCaptureScreen() const override { return true; }
    void requestScreenRecording() override {}
};

// No index: never ready, never busy.
class SearchNotBuilt final : public SearchServicing {
public:
    [[nodiscard]] bool ready() const override { return false; }
    [[nodiscard]] bool busy() const override { return false; }
    void refresh(const std::optional<QString>& activeKey, bool duringCall, bool download) override;
};

// Without a configured Google client: restore fails with "Not signed in.", sign-in reports that it is not built,
// a new Meet space has no link.
class GoogleNotBuilt final : public GoogleServicing {
public:
    [[nodiscard]] QString clientIdentifier() const override;
    void restore(std::function<void(const GoogleAuthResult&)> done) override;
    void signIn(std::function<void(const GoogleAuthResult&)> done) override;
    void signOut(std::function<void()> done) override { done(); }
    void createSpace(std::function<void(const std::optional<QString>&)> done) override { done(std::nullopt); }
    void retryPhotoMisses() override {}
};

// No calendars: never a next meeting. (The preview fixtures' calendar adds the meetings of their feed.)
class CalendarNotBuilt : public CalendarServicing {
    Q_OBJECT
public:
    using CalendarServicing::CalendarServicing;
    [[nodiscard]] std::optional<CalendarMeeting> nextMeeting() const override { return std::nullopt; }
    void startCalendar() override;
    void stopCalendar() override {}
    void startCountdown() override {}
    void stopCountdown() override {}
    void refreshCalendar() override {}
    void refreshGoogleCalendar(std::function<void()> done) override { done(); }
    void warmPeoplePhotos() override {}
    void createMeeting(MeetingSource source) override;
    void openFindTime() override;
};

// No screenshots (each attempt fails with the text the user sees) and no file in front.
class MediaNotBuilt final : public MediaServicing {
public:
    void captureScreenshot(Meeting* meeting, std::function<void(const QString& error)> done) override;
    [[nodiscard]] std::optional<QString> fileInFront() const override { return std::nullopt; }
    void drawOnFile(const QString& name) override {}
};

// No crash or freeze reports.
class DiagnosticsNotBuilt final : public DiagnosticsServicing {
public:
    void startCrashReports() override;
};

