#pragma once
// What the search interface needs of the rest of the application, and all it may do to it: the search controller
// and the library it reads, the recent recordings, the signed-in account, whether a call runs, the smart-search
// model's state and its request, and the moves that leave the panel (opening a hit, a meeting, the settings).
// The application layer implements it (AppSearchHost); tests give their own.
//
// Thread rule: main thread only.
#include "library/TranscriptLine.h"
#include "search/SearchRecords.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class Meeting;
class MeetingSearch;
class MeetingStore;

class SearchHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("given by the application")

public:
    using QObject::QObject;

    // The state of the smart-search model as the offer and the status line show it.
    struct ModelState {
        enum class Kind { ready, downloading, waiting, download };
        Kind kind = Kind::download;
        std::optional<double> fraction; // downloading
        QString line;                   // waiting: why downloads wait
    };

    [[nodiscard]] virtual MeetingSearch* search() const = 0;
    [[nodiscard]] virtual MeetingStore* store() const = 0;
    // The recorded meetings the Recordings page lists (without those hidden for an undo), newest first.
    [[nodiscard]] virtual std::vector<Meeting*> recordings() const = 0;
    // Keys of meetings hidden while their deletion can still be undone: search treats them as removed.
    [[nodiscard]] virtual bool isHidden(const QString& meetingKey) const = 0;
    // All of those keys at once (what the search is told to leave out of its counts).
    [[nodiscard]] virtual QSet<QString> hiddenMeetingKeys() const = 0;
    [[nodiscard]] virtual std::optional<QString> accountEmail() const = 0;
    // A capture is busy or a call is detected.
    [[nodiscard]] virtual bool duringCall() const = 0;
    [[nodiscard]] virtual bool searchModelRequested() const = 0;
    [[nodiscard]] virtual ModelState modelState() const = 0;
    // The download's size as the offer names it ("367 MB").
    [[nodiscard]] virtual QString modelSize() const = 0;
    [[nodiscard]] virtual bool use24Hour() const = 0;
    // The meeting's transcript lines (none without a transcript file).
    [[nodiscard]] virtual std::vector<TranscriptLine> transcript(Meeting* meeting) const = 0;
    // A transcript window's hit moved to when its first matched word was said (SearchRow::moment), so every list
    // of hits shows, plays and opens it there; any other hit, or one whose lines no longer hold it, as it is.
    [[nodiscard]] SearchHit atMatchedWord(const SearchHit& hit, const QStringList& terms) const;

    // Adds the search model to the requested models, logs it and continues the model setup.
    virtual void requestSearchModel() = 0;
    // Why the hit can no longer be opened, or nothing.
    [[nodiscard]] virtual std::optional<QString> hitProblem(const SearchHit& hit) = 0;
    virtual void openHit(const SearchHit& hit, bool meetingOnly) = 0;
    // The meeting's workspace on its overview tab.
    virtual void openMeeting(Meeting* meeting) = 0;
    // Ends the panel (the application's search-open flag).
    virtual void closePanel() = 0;
    // The window shows Home with no meeting open: the controller is left running when the panel leaves.
    [[nodiscard]] virtual bool onHome() const = 0;
    // The settings page on its Meetings section.
    virtual void openSearchSettings() = 0;
    virtual void refreshSearch(bool download) = 0;
    // Opens the panel over Home narrowed to a kind ("all", "video", ...) or in people mode; the query stays.
    Q_INVOKABLE virtual void openSearch(const QString& kind, bool people) = 0;

signals:
    void recordingsChanged();
    void callChanged();
    void modelStateChanged();
};
