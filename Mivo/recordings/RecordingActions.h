#pragma once
// What the recording player offers for one meeting's movie: save a copy where the user picks, delete the video
// (the meeting, its transcript and summary stay), and show the movie in the file manager. It reports on the
// status line it is handed and deletes through the library's edits (files/MeetingFiles), so a copy still being
// written when the view goes away still reports its end.
//
// The movie is the meeting's stored file name inside the library's media folder; a name that is not a bare
// file name (a "/", "." or "..") counts as no movie at all.
//
// Basic usage (the meeting page makes them for its Recording tab: Workspace::makeRecordingActions):
//
//     RecordingActions::Inputs in{meeting, store.mediaDirectory(), &capture, &statusLine, &meetingFiles, &files};
//     auto* actions = new RecordingActions(std::move(in), parent);
//     // QML: PlaybackActions { actions: actions }, RecordingPlayer { actions: actions; playback: ... }
//
// Thread rule: main thread only; the copy runs on a thread of its own and reports on the main thread.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>

class CaptureServicing;
class FileManager;
class Meeting;
class RecordingEdits;
class StatusLine;

class RecordingActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the meeting page for a meeting")
    Q_PROPERTY(bool hasVideo READ hasVideo NOTIFY changed)
    Q_PROPERTY(bool isSample READ isSample NOTIFY changed)
    Q_PROPERTY(bool canDeleteVideo READ canDeleteVideo NOTIFY changed)
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY changed)
    Q_PROPERTY(QUrl downloadsFolder READ downloadsFolder CONSTANT)
    // The proposed copy in the downloads folder (the save panel's starting point).
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile NOTIFY changed)

public:
    struct Inputs {
        Meeting* meeting = nullptr; // the library's record; it outlives this object
        QString mediaDirectory;
        CaptureServicing* capture = nullptr; // not owned: whether the meeting's take is being recorded now
        // Not owned: where the copy reports, also after this object is gone (nothing once the line is gone).
        StatusLine* status = nullptr;
        RecordingEdits* edits = nullptr;     // not owned: deletes the meeting's video with its undo
        FileManager* files = nullptr;        // not owned
        // The folder the save dialog starts in; the user's Downloads folder when empty.
        QString downloads;
    };

    explicit RecordingActions(Inputs inputs, QObject* parent = nullptr);

    [[nodiscard]] Meeting* meeting() const { return m_in.meeting; }
    [[nodiscard]] bool hasVideo() const { return moviePath().has_value(); }
    [[nodiscard]] bool isSample() const;
    [[nodiscard]] bool canDeleteVideo() const;
    [[nodiscard]] QString suggestedName() const;
    [[nodiscard]] QUrl downloadsFolder() const;
    [[nodiscard]] QUrl suggestedFile() const;
    // The movie's path, or none without a video (or with a stored name that is not a bare file name).
    [[nodiscard]] std::optional<QString> moviePath() const;

    // Copies the movie to `destination` (a local file address): "Saving the video…", then "Saved to <folder>"
    // or "Could not save the video — <why>".
    Q_INVOKABLE void saveCopy(const QUrl& destination);
    Q_INVOKABLE void deleteVideo();
    // The movie selected in the file manager.
    Q_INVOKABLE void showInFiles();
    // The meeting's video or its take's recording changed: the properties are read again.
    Q_INVOKABLE void refresh() { emit changed(); }

    // The movie file `name` in `mediaDirectory`, when `name` is a bare file name.
    [[nodiscard]] static std::optional<QString> moviePath(const QString& mediaDirectory, const std::optional<QString>& name);
    // "<title with / and : as -> — <day, short month, year in the locale's order>[.<extension>]".
    [[nodiscard]] static QString suggestedName(const QString& title, const QDateTime& date, const QString& extension,
                                               const QLocale& locale);
    // The day, the abbreviated month and the year in `locale`'s order ("12 Mar 2026", "Mar 12, 2026").
    [[nodiscard]] static QString dateText(const QDate& date, const QLocale& locale);

signals:
    void changed();

private:
    Inputs m_in;
};
