#pragma once
// What a detected call means to the application: its library meeting (the detected meeting), the island armed
// for it, and an automatic take or a Record notice; at its end the take started for it stops and the island
// lingers or retires. A possible call is offered on the island. Every take started from a call, a card, the
// island's live notes or the shortcuts goes through `startRecording`, which ties the take to the call detected
// now. The sidebar's activity card is decided here and its button performed here.
//
//     CallResponder calls({calls, capture, library, calendar, summaries, settings, permissions, navigation, island});
//     calls.callChanged(detector.current());   // the detector's report of a call's start or end
//     calls.startRecording(nullptr, false, false);
//
// The views that read the capture read again on `captureChanged`, sent once a call's start or end has set the
// detected meeting, the recovery and the stopped take.
//
// Thread rule: main thread only. The notices' buttons hold the responder weakly.
#include "capture/DetectedCall.h"
#include "services/MeetingActivity.h"

#include <QObject>
#include <optional>

class AppSettings;
class CalendarServicing;
class CallDetecting;
class CaptureServicing;
class IslandState;
class LibraryServicing;
class Meeting;
class Navigation;
class PermissionsWatching;
class SummaryServicing;

class CallResponder : public QObject {
    Q_OBJECT
public:
    // Not owned; they outlive the responder.
    struct Services {
        CallDetecting& calls;
        CaptureServicing& capture;
        LibraryServicing& library;
        CalendarServicing& calendar;
        SummaryServicing& summaries;
        AppSettings& settings;
        PermissionsWatching& permissions;
        Navigation& navigation;
        IslandState& island;
    };

    // Also follows the island's live notes and its stop button.
    explicit CallResponder(Services services, QObject* parent = nullptr);

    // The library meeting of the call detected now; none without a call.
    [[nodiscard]] Meeting* detectedMeeting() const { return m_detectedMeeting; }
    void setDetectedMeeting(Meeting* meeting);

    // A call began (its meeting found, the island armed, a take or the notice unless a capture is busy) or ended
    // (none: the take started for it stops, the island lingers or retires, the model setup goes on).
    void callChanged(const std::optional<DetectedCall>& call);
    // A call the detector is unsure of: the island asks for 12 s, unless a capture is busy; its Record adopts it.
    void offerPossibleCall(const DetectedCall& call);
    // Every take start: unless a capture is busy the take belongs to the call detected now (its end stops the
    // take), then the capture starts it.
    void startRecording(Meeting* meeting, bool notesOnly, bool force);
    void stopRecording();

    // The card of the current moment, or none.
    [[nodiscard]] std::optional<MeetingActivity> meetingActivity() const;
    void perform(const MeetingActivity::Action& action);

signals:
    void detectedMeetingChanged();
    // A call's start or end has set what the capture's readers show.
    void captureChanged();

private:
    void callStarted(const DetectedCall& call);
    void callEnded();

    Services m_services;
    Meeting* m_detectedMeeting = nullptr;
};
