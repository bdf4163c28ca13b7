#pragma once
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

class Clipboard;
class QMimeData;
struct TranscriptLine;

// Turns library content into things other applications accept: transcript text for the clipboard, a text
// file or a copy of a meeting file under a readable name for dragging out, and a picture on the clipboard.
//
// Library files are stored under UUID names; a drag gets a hard link (or, across file systems, a copy) named
// after its meaning, alone in a fresh folder "<drag root>/<UUID>/", so two drags never collide. The drag root
// is "$XDG_RUNTIME_DIR/mivo-drag" (the user's private runtime folder, emptied at logout), or
// "<temp>/mivo-drag-<uid>" without one; every folder is 0700 and every written file or copy 0600, so no other
// user of the machine reads a transcript or a recording. Nothing deletes those folders; the runtime folder's
// end at logout (or the system's clean-up of temporary files) does.
//
// Thread rule: main thread or any thread (no state); file work is small and synchronous.
namespace CopyAndDrag {

// One transcript line as copying needs it (the library's line record is converted to this).
struct Line {
    double start = 0;     // seconds from the start of the take
    bool fromMe = false;  // the user's side ("me") or the other side ("them")
    QString text;
    QString who;          // the line's own speaker name, when it has one
};

// The library's transcript lines as copying needs them.
std::vector<Line> lines(const std::vector<TranscriptLine>& lines);

// What a meeting file needs for its drag name.
struct DragResource {
    QString name;                        // the resource's own name
    std::optional<QDateTime> capturedAt; // screenshots carry their capture time
    std::optional<QString> meetingTitle; // the meeting it belongs to, if any
};

// The folder the drag folders live in (see above).
QString dragRoot();
// A new, empty drag folder (mode 0700); its path is answered even when creating it failed (the write fails
// later). A drag root that exists but belongs to another user is never written into.
QString dragFolder();

// A copy of the file at `path` named `name` by the library's rule (SafeFileName::make; the source's extension
// added when the name has none); nothing when the file does not exist or can be neither linked nor copied.
std::optional<QString> namedCopy(const QString& path, const QString& name);
// `text` as a UTF-8 file "<name>.txt" (SafeFileName::make, ".txt" always appended); nothing when writing fails.
std::optional<QString> textFile(const QString& text, const QString& name);

// The text shown for a line: nothing when it holds no letter or digit; runs of commas collapsed, commas and
// white space trimmed from both ends.
std::optional<QString> displayText(const QString& text);
// "You", the other party's given name, or "Them" — unless the line names its own speaker.
QString speaker(const Line& line, const std::optional<QString>& them);
// "m:ss" from whole seconds; minutes are not limited to 59 (3725.4 s is "62:05").
QString clock(double seconds);
// "[m:ss] Speaker: text" per line with a display text, joined by line feeds, no final line feed.
QString text(const std::vector<Line>& lines, const std::optional<QString>& them);
std::optional<QString> text(const Line& line, const std::optional<QString>& them);

// "<title> — <d MMM>" in the user's locale, made safe by SafeFileName::make.
QString titled(const QString& title, const QDateTime& date);
// The resource's own name, or titled(meeting title, capture time) for a captured file of a meeting.
QString dragName(const DragResource& resource);

// Puts the picture at `path` on the clipboard: the picture (PNG) and then the file's address. False, with the
// clipboard untouched, when the picture cannot be loaded.
bool copyImage(const QString& path, Clipboard& clipboard);
// Puts transcript text on the clipboard; false (clipboard untouched) when there is no text to copy.
bool copyTranscript(const std::vector<Line>& lines, const std::optional<QString>& them, Clipboard& clipboard);

// The data a file tile hands to a drag: the link's address for a link resource whose location parses; the
// named copy's file address for a file; empty data when there is nothing to drag. The caller owns the result.
QMimeData* dragLink(const QString& location);
QMimeData* dragFile(const std::optional<QString>& filePath, const DragResource& resource);

} // namespace CopyAndDrag
