#pragma once
// The state of the application's recording that the views read: the meeting the take goes to, whether a take is
// being started, the call the take belongs to, whether the microphone was limited, the meeting just saved, what
// the user can do after the last capture problem, and the running take's elapsed text with its last five audio
// levels. The recording service owns one and changes it as a take starts, runs and is filed; the application
// model reads it (and records which call a take belongs to). Every setter notifies only on a change.
//
// Basic usage (the recording service):
//
//     session.setStarting(true);                  // a start is under way
//     session.setRecordingMeeting(meeting);       // the take runs
//     session.startTicker([&] { return service.elapsedNow(); },
//                         [&] { return std::max(service.micLevel(), service.systemLevel()); });
//     ...
//     session.stopTicker();                       // the take stopped; its text and levels stay as they were
//     session.setJustSaved(meeting);
//
// Thread rule: main thread only. The ticker runs on the shared time source and holds the session weakly.
#include "base/TimeSource.h"
#include "capture/CaptureRecovery.h"
#include "capture/DetectedCall.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class Meeting;

class CaptureSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString recordingElapsed READ recordingElapsed NOTIFY recordingElapsedChanged)
    Q_PROPERTY(bool starting READ isStarting NOTIFY captureChanged)
    Q_PROPERTY(bool microphoneLimited READ microphoneLimited NOTIFY captureChanged)
    Q_PROPERTY(bool screenLimited READ screenLimited NOTIFY captureChanged)
    Q_PROPERTY(bool transcriptWaitsForModel READ transcriptWaitsForModel NOTIFY captureChanged)

public:
    explicit CaptureSession(QObject* parent = nullptr);
    ~CaptureSession() override;

    // The meeting the running take is filed under; null without a take.
    [[nodiscard]] Meeting* recordingMeeting() const { return m_recordingMeeting; }
    void setRecordingMeeting(Meeting* meeting);
    [[nodiscard]] const std::optional<CaptureRecovery>& captureRecovery() const { return m_captureRecovery; }
    void setCaptureRecovery(const std::optional<CaptureRecovery>& recovery);
    // The running take's elapsed time and its last five audio levels, oldest first; the ticker writes both, and
    // neither is reset between takes.
    [[nodiscard]] const QString& recordingElapsed() const { return m_recordingElapsed; }
    void setRecordingElapsed(const QString& text);
    [[nodiscard]] const std::vector<double>& captureLevels() const { return m_captureLevels; }
    void setCaptureLevels(const std::vector<double>& levels);
    // The call the take belongs to: its end stops the take. Bookkeeping, not shown, so not notified.
    [[nodiscard]] const std::optional<DetectedCall>& call() const { return m_call; }
    void setCall(const std::optional<DetectedCall>& call) { m_call = call; }
    // From the start request until the take runs or the start failed. The five below notify `captureChanged`.
    [[nodiscard]] bool isStarting() const { return m_starting; }
    void setStarting(bool starting);
    [[nodiscard]] bool microphoneLimited() const { return m_microphoneLimited; }
    void setMicrophoneLimited(bool limited);
    // The running take records without the screen: the user did not share it when the desktop asked.
    [[nodiscard]] bool screenLimited() const { return m_screenLimited; }
    void setScreenLimited(bool limited);
    // The running take records without a live transcript: no speech model is on this computer yet, and its words
    // are written from the movie once one is ready.
    [[nodiscard]] bool transcriptWaitsForModel() const { return m_transcriptWaitsForModel; }
    void setTranscriptWaitsForModel(bool waits);
    // The meeting of the take just filed, for a few seconds; null otherwise.
    [[nodiscard]] Meeting* justSaved() const { return m_justSaved; }
    void setJustSaved(Meeting* meeting);

    // The ticker: about eleven times a second, the elapsed text from `elapsed` (seconds) and `level` (0…1)
    // appended to the level window, until stopped. Starting again replaces the running ticker.
    void startTicker(std::function<double()> elapsed, std::function<double()> level);
    void stopTicker();
    [[nodiscard]] bool tickerRunning() const { return m_ticker != 0; }

    // "m:ss" under an hour, "h:mm:ss" from an hour on; seconds are cut to whole seconds.
    [[nodiscard]] static QString elapsedText(double seconds);
    // The window of the last five levels, oldest first, with `level` appended.
    [[nodiscard]] static std::vector<double> pushLevel(std::vector<double> levels, double level);

signals:
    void recordingMeetingChanged();
    void captureRecoveryChanged();
    void recordingElapsedChanged();
    void captureLevelsChanged();
    // Starting, microphone or screen limited, the transcript waiting for the model or just saved changed.
    void captureChanged();

private:
    Meeting* m_recordingMeeting = nullptr;
    std::optional<CaptureRecovery> m_captureRecovery;
    QString m_recordingElapsed = QStringLiteral("0:00");
    std::vector<double> m_captureLevels = std::vector<double>(5, 0.0);
    std::optional<DetectedCall> m_call;
    bool m_starting = false;
    bool m_microphoneLimited = false;
    bool m_screenLimited = false;
    bool m_transcriptWaitsForModel = false;
    Meeting* m_justSaved = nullptr;
    TimeSource::Token m_ticker = 0;
};
