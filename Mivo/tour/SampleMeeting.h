#pragma once
#include <QDateTime>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <vector>

#include "calendar/CalendarMeeting.h"
#include "library/Models.h"
#include "library/ScriptSpan.h"
#include "library/TranscriptLine.h"
#include "summaries/MeetingSummary.h"
#include "whiteboard/WhiteboardState.h"

class MeetingStore;
class Resource;

// The setup tour's sample meeting: a short first project call with a made-up client, its files (movie,
// transcript, proposal) made by the build into the "Sample" folder of the program's data, and the fixed texts the
// tour shows over it. The people and the company are named by their role; every address lies under the
// reserved ".example" domain, so nothing here can ever match a real person or be cleared with a user's rows.
//
// Thread rule: main thread for `ensure` (it works on the store); the rest are plain values, any thread.
namespace SampleMeeting {

// "Clientco": the client; the contact works there.
[[nodiscard]] QString clientName();
// "Clientco kickoff".
[[nodiscard]] QString title();
// "Casey Client" and "casey@clientco.example"; the first name on its own for the script and the summary.
[[nodiscard]] QString contactName();
[[nodiscard]] QString contactFirstName();
[[nodiscard]] QString contactEmail();
// The client's website (added to the sample as a link) and the made-up Meet link of the tour's event.
[[nodiscard]] QUrl link();
[[nodiscard]] QUrl joinURL();

// The three files of the sample folder.
[[nodiscard]] QString movieFileName();      // title + ".mov"
[[nodiscard]] QString transcriptFileName(); // title + ".json"
[[nodiscard]] QString proposalFileName();   // client + " proposal.pdf"
// "Drawing on <proposal's name without extension>": the tour's drawing over the proposal, filed once.
[[nodiscard]] QString drawingName();
// The length the sample records for its movie, in seconds.
constexpr double movieSeconds = 26.8;

// The "Sample" folder of the program's shipped data (base/AppFolders.h); none when it is missing.
[[nodiscard]] std::optional<QString> bundleFolder();

// The script: four prompts, one blank line between them. `earlierScripts`: versions an older sample carried,
// replaced when found unedited.
[[nodiscard]] QString script();
[[nodiscard]] QStringList earlierScripts();
[[nodiscard]] MeetingSummary summary();
// The sample call's transcript, both sides, in time order; the movie is made from these lines.
[[nodiscard]] std::vector<TranscriptLine> transcript();

// The script's marks: the proposal's file mark on "The proposal" (only with a proposal) first, then the
// highlight on "$12k".
[[nodiscard]] std::vector<ScriptSpan> spans(const Resource* proposal);

// The hand-drawn sketch over the proposal: a loop around `circle`, an arrow to it and a marker line over
// `underline`, in the rectangles' coordinates (y downwards). Four strokes.
[[nodiscard]] std::vector<WhiteboardState::Stroke> fileSketch(const QRectF& circle, const QRectF& underline);
// The hand-drawn look of a polyline: each segment cut into pieces of about 8 points (at least 2), every
// produced point pushed across by `amount` × sin(0.7 × its index); the last point kept.
[[nodiscard]] QList<QPointF> wobble(const QList<QPointF>& points, double amount);

// The page regions of the proposal's first page the sketch marks, in page points from the bottom-left corner:
// the budget by phase (circled) and the timeline (underlined). The proposal is a US Letter page.
constexpr double pageWidth = 612, pageHeight = 792;
inline const QRectF circleRegion{46, 428, 470, 46};
inline const QRectF underlineRegion{54, 351, 330, 14};

// The tour's pretend calendar event for the sample's call, made fresh at `now`: starts 600 s after the start
// of the current minute and lasts 1800 s.
[[nodiscard]] CalendarMeeting tourEvent(const QDateTime& now);

// Makes the sample meeting from `folder` (the sample folder; none: logged, nothing made) or brings an
// existing sample's unedited older script up to date. Never makes a second sample nor copies its files twice.
Meeting* ensure(MeetingStore& store, const std::optional<QString>& folder);

} // namespace SampleMeeting
