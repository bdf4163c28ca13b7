#pragma once
#include "calendar/CalendarMeeting.h"
#include "core/AppModel.h"
#include "services/OnDeviceModels.h"

#include <QVariantMap>
#include <memory>
#include <set>
#include <vector>

class CalendarFeed;
class Clipboard;
class MeetingStore;
class PreviewCapture;
class QTemporaryDir;
class WindowModel;

// The sample data the preview renders and the self-checks draw on: real application models that never start,
// filled with made-up people, meetings and recordings, each with its calendar feed and a capture service whose
// state the fixture sets. Nothing reaches the user's library or settings: the preview run holds the library in
// memory and the models do not persist their settings.
//
// Thread rule: main thread only.
namespace PreviewRenderer {

// What the fixtures' permission watcher reads: every kind granted unless a render says otherwise.
struct PreviewGrants;

struct Fixture {
    // The process's clipboard the model copies to; declared first, so it outlives the model.
    std::unique_ptr<Clipboard> clipboard;
    // The index file's folder of a fixture with a real search controller (`searching()`); before the model, so it
    // outlives the controller that writes there.
    std::unique_ptr<QTemporaryDir> searchFolder;
    std::unique_ptr<AppModel> model;
    // The desktop's answers the model's real permission watcher reads (its preview seed works on it).
    std::shared_ptr<PreviewGrants> grants;
    CalendarFeed* feed = nullptr;      // owned by the model
    PreviewCapture* capture = nullptr; // owned by the model
    WindowModel* windowModel = nullptr; // owned by the model
    // Whether the model setup counts Whisper as installed and prepared (false: the pictures and checks never
    // depend on this computer's own model).
    std::shared_ptr<bool> whisperReady;
    ~Fixture();
};

// The organiser, the sample contact (same studio), the partner and the client, in that order.
[[nodiscard]] const std::vector<Attendee>& people();
// The sample Google account's address (the one every fixture is signed in with) and its holder's full name.
inline constexpr const char* sampleAccountAddress = "sam.rivers@example.net";
inline constexpr const char* sampleAccountHolder = "Sam Rivers";
// The watcher reads `screen` and `accessibility` as not granted from now on (the repair and blocked renders).
void withoutScreenAndAccessibility(Fixture& fixture);
// Settings kept, light appearance, a signed-in sample account without a name, status "Ready". `ownerBuild`: the
// model of the owner build (its sidebar lists Analytics).
[[nodiscard]] std::shared_ptr<Fixture> base(bool ownerBuild = false);
// The base over the application's real search controller: it indexes the fixture's library into a temporary
// folder of its own and never downloads its model.
[[nodiscard]] std::shared_ptr<Fixture> searching();
// The base plus the next meeting, four upcoming meetings, one new invitation, the next meeting's prepared
// workspace and six recorded meetings.
[[nodiscard]] std::shared_ptr<Fixture> populated(bool ownerBuild = false);
// A populated model recording the next meeting's workspace (12:47 elapsed).
[[nodiscard]] std::shared_ptr<Fixture> recording();
// The next meeting's workspace gets the sample contact as its one participant and two earlier, summarised
// meetings of its series (nine and 23 days ago). Nothing without a next meeting. Returns `fixture`.
Fixture& withHistory(Fixture& fixture);
// Opens the next meeting's workspace (when there is one) on `tab`. Returns `fixture`.
Fixture& withWorkspace(Fixture& fixture, WorkspaceTab tab);
// A populated model for the find-a-time sheet, with the clock as `clock24` says (the sheet's slot is the
// scheduler view's own fixture).
[[nodiscard]] std::shared_ptr<Fixture> scheduling(bool clock24);

// Sets what the fixture's model rows show: the speech assets, why downloads wait, which models the user asked
// for, and (`noSpeechModel`) that neither speech model counts as ready.
void setModelState(Fixture& fixture, SpeechAssets assets, const std::optional<ModelWait>& wait = std::nullopt,
                   const std::set<OnDeviceModel>& requested = {}, bool noSpeechModel = false);

// Puts the fixture's capture service in `state`.
void setCaptureState(Fixture& fixture, const CaptureState& state);
// Shows a redo of the meeting's transcript in `language` as under way, `done` of it done.
void seedRedoForPreview(Fixture& fixture, const QString& key, const QString& language, double done);
// Sets the seconds the fixture's capture service reports as recorded.
void setCaptureElapsed(Fixture& fixture, double seconds);

// The fixture's library for a check that deletes or merges rows: the check fails first when the library is
// not in memory (a user's library is never what such a check works on).
[[nodiscard]] MeetingStore& memoryStore(Fixture& fixture);
// The model the meeting-history checks leave behind and their current meeting, which the island's
// teleprompter checks that follow work on (empty until those checks ran).
struct HistoryModel {
    std::shared_ptr<Fixture> fixture;
    Meeting* current = nullptr;
};
[[nodiscard]] HistoryModel& historyModel();

// The checks of Home's and the calendar's texts; registered with the check runner once.
void addHomeChecks();

} // namespace PreviewRenderer
