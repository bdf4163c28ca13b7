#pragma once
// A meeting's files and links and the pins every meeting carries: adding, opening, renaming, pinning and
// unpinning, and every removal and deletion of the library held for the undo window (files wait in the Held
// folder, deleted meetings are hidden) and committed when it lapses or at quit. The application model owns one
// and hands it the services it works through; it reports on the status line, through the undo offers, and by its
// signals to what is above it (the island).
//
// Basic usage (core/AppModelFiles.cpp):
//
//     MeetingFiles::Inputs in;  in.store = &store;  in.settings = &settings;  in.status = &statusLine;  ...
//     MeetingFiles files(std::move(in));
//     files.addFiles({QUrl::fromLocalFile(path), QUrl("https://example.com")}, meeting);
//     files.remove(resource);                 // "Removed “deck.pdf”" with Undo; to the Trash 8 s later
//     files.deleteRecordings(meetings, shots, false);
//
// Thread rule: main thread only, with the store and its records.
#include "files/ShownMeetings.h"
#include "library/CopyIn.h"
#include "library/MeetingStore.h"
#include "preferences/Settings.h"
#include "recordings/RecordingEdits.h"

#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <set>
#include <vector>

class AppSettings;
class CaptureServicing;
class Clipboard;
class FileChooser;
class FileManager;
class FilesTabModel;
class LinkOpening;
class RecordingsList;
class StatusLine;
class SummaryServicing;
class ViewerState;

class MeetingFiles : public QObject, public RecordingEdits {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
public:
    // The services it works through, none owned, each outliving it; a missing one reads as nothing (no pins,
    // nothing hidden, nothing recording) and what would go to it is dropped.
    struct Inputs {
        MeetingStore* store = nullptr;          // nothing happens without one
        AppSettings* settings = nullptr;        // the pins of the settings record (saved with it)
        StatusLine* status = nullptr;           // messages, the undo offers, the meetings hidden while undoable
        RecordingsList* recordings = nullptr;   // read again after every change of the library
        // The take being recorded, the meeting a busy capture records, and the meeting just saved (let go of with a
        // deleted meeting).
        CaptureServicing* capture = nullptr;
        SummaryServicing* summaries = nullptr;  // a deleted meeting's pending summary is dropped
        ViewerState* viewer = nullptr;          // none: pictures open like documents
        FileManager* fileManager = nullptr;     // "Show in Files"
        LinkOpening* links = nullptr;           // files in their default application, links in the browser
        Clipboard* clipboard = nullptr;         // a picture's "Copy"
        // Where files open under their own names (NamedOpening); empty: the program's cache folder.
        QString openedFolder;
        // The desktop's file chooser for "Add files" and pinning (none: the tab shows its own dialog).
        FileChooser* chooser = nullptr;
        // The open page (let go of with a deleted meeting, as the last meeting opened is) and the island: a meeting
        // they show again during its undo window is kept.
        ShownMeetings shown;
    };

    explicit MeetingFiles(Inputs inputs, QObject* parent = nullptr);
    // Waits for a copy that is being made (its file is removed: it was never attached).
    ~MeetingFiles() override;

    // Adding and opening
    // Web addresses (http, https) become links, everything else is copied into the library; what was made, in
    // the order of the addresses (a file that cannot be copied is skipped).
    std::vector<Resource*> addFiles(const std::vector<QUrl>& addresses, Meeting* meeting);
    // The same for the user's choices (the file dialog, a drop), without holding up the window: the copies are
    // made one after another on a worker thread in the order given, each attached once it is complete (a link
    // waits its turn, so the order holds). A batch of several files, or a large one, shows "Copying 2 of 5 —
    // <name>…" on the status line; a failed copy says which file and why and the rest go on (the chosen file is
    // never touched, a partly written copy is removed). A copy whose meeting went meanwhile is removed.
    void addFilesInBackground(const std::vector<QUrl>& addresses, Meeting* meeting);
    // Files still to copy, the one being copied included.
    [[nodiscard]] int pendingCopies() const { return int(m_copies.size()) + (m_copying ? 1 : 0); }
    // A typed address: trimmed, "https://" put in front without "://"; false when it does not parse or has no
    // host.
    bool addLink(const QString& text, const std::optional<QString>& title, Meeting* meeting);
    // A link attached in text: added as a resource unless the meeting has it already (compared ignoring case
    // and a trailing "/").
    void ensureLinkResource(const QString& text, Meeting* meeting);
    // Trimmed; an empty or unchanged title does nothing; else stored, locked and "Renamed".
    void rename(Meeting* meeting, const QString& title) override;
    // Pictures and videos in the viewer, links in the browser (http and https only), other files in their
    // default application.
    void openResource(Resource* resource) override;

    // Puts a picture's image and its file's address on the clipboard and says "Image copied"; nothing happens for
    // a resource that is no picture, has no file, or whose file is no picture.
    void copyImage(const Resource* resource);
    // The file selected in the file manager ("Show in Files"); nothing for a link.
    void showInFiles(const Resource* resource);
    // The Files tab of the meeting with that key (owned by the caller; QML takes it).
    Q_INVOKABLE FilesTabModel* tab(const QString& meetingKey);
    [[nodiscard]] FileChooser* chooser() const { return m_in.chooser; }
    [[nodiscard]] MeetingStore* store() const { return m_in.store; }

    // Pins
    // Pins the addresses to every meeting; the number of new pins ("In every meeting from now on"), or 0 with
    // "Couldn't pin that — the file may have moved".
    int pin(const std::vector<QUrl>& addresses, const std::optional<QString>& title, Meeting* meeting);
    // Pins an attachment; its own row goes once the pin is made.
    void pin(Resource* resource);
    // Unpins from every meeting, undoably ("Removed from every meeting").
    void unpin(Resource* resource);

    // Removal and deletion, each with its undo offer
    void remove(Resource* resource);
    void deleteScreenshot(Resource* resource) override;
    void deleteVideo(Meeting* meeting) override;
    void deleteMeeting(Meeting* meeting) override;
    void deleteRecordings(const std::vector<Meeting*>& meetings, const std::vector<Resource*>& screenshots,
                          bool videosOnly) override;

    // The viewer's resources of a meeting: its pictures and videos by `order` (stable), pinned rows first.
    [[nodiscard]] static std::vector<Resource*> viewerResources(const Meeting* meeting);
    // "https://" in front of a text without "://", the address parsed; none without a host.
    [[nodiscard]] static std::optional<QUrl> webAddress(const QString& trimmed);

signals:
    // A meeting is set to be deleted: what keeps it lets go of it (the island). The open page, the capture's meeting
    // just saved and the last meeting opened let go of it here: the page and the capture before this signal, the
    // last meeting after it.
    void forgetWanted(Meeting* meeting);
    // Meetings left the lists (hidden or deleted) or came back: the island's brief is built again.
    void listedMeetingsChanged();

private:
    [[nodiscard]] bool ready() const { return m_in.store != nullptr; }
    void status(const QString& text, bool error = false) const;
    void reload() const;
    [[nodiscard]] std::vector<PinnedResource> pins() const;
    void setPins(const std::vector<PinnedResource>& pins);
    void offerUndo(const QString& text, std::function<void()> commit, std::function<void()> undo);
    [[nodiscard]] QSet<QString> hiddenKeys() const;
    void setHiddenKeys(const QSet<QString>& keys);
    [[nodiscard]] bool isRecordingNow(const Meeting* meeting) const;
    // Lets go of every reference kept to the meeting.
    void forget(Meeting* meeting);
    // Why a hidden meeting must not be deleted now (it is being recorded, or it was shown again); none: delete.
    [[nodiscard]] std::optional<QString> keepReason(const Meeting* meeting) const;
    // Removes a resource so that Undo brings it back (`text` is the offer's).
    void removeUndoably(Resource* resource, const QString& text);
    std::optional<MeetingStore::RemovedVideo> holdVideo(Meeting* meeting);
    void commitVideo(const MeetingStore::RemovedVideo& record);
    void hideForDelete(const std::vector<Meeting*>& meetings);
    void finishDelete(const QStringList& keys);
    void unhide(const QStringList& keys);
    void closeViewer(const std::set<QUuid>& ids);
    struct CopyJob {
        QUrl address;
        QString meetingKey;
        QString folder;
        std::variant<CopyIn::CopiedFile, QString> result;
        bool claimed = false; // its report reached the main thread
    };
    void copyNext();
    void copied(const CopyJob& job);

    Inputs m_in;
    struct PendingCopy {
        QUrl address;
        QString meetingKey;
    };
    std::deque<PendingCopy> m_copies;
    std::shared_ptr<CopyJob> m_copying;
    // The batch shown on the status line: files done and all files (reset when the queue runs dry).
    int m_batchDone = 0;
    int m_batchAdded = 0;
    int m_batchSize = 0;
    bool m_batchShown = false;
    QStringList m_batchFailures;
    QThreadPool m_copyPool;
};
