#pragma once
// The library's recordings as one list: the meetings that have or had a recording, newest first, without the
// ones hidden while their removal can still be undone, and the library's screenshots. The application model fills
// it after every change of the library; Home, the quick panel and the Recordings page read it. A refill with the
// same meetings leaves the views alone.
//
// Basic usage (core/AppModelLibrary.cpp):
//
//     RecordingsList list;
//     list.setSources(&library, &statusLine);
//     list.reload();            // library.recordedMeetings() minus the hidden ones, library.screenshots()
//     for (const Meeting* meeting : list.meetings()) ...   // C++ readers
//     // QML: a ListView with `model: recordings` and the roles below
//
// Thread rule: main thread only. The meetings and screenshots are the library's records: the list holds their
// pointers, which stay valid for the life of the store.
#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class LibraryServicing;
class Meeting;
class Resource;
class StatusLine;

class RecordingsList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        // The meeting's library key (text).
        KeyRole = Qt::UserRole + 1,
        // The meeting's title as stored (text).
        TitleRole,
        // When the meeting's record was made, which orders the list (a date and time).
        CreatedRole,
        // The recording's length, "42s", "12 min", "1h 5m"; empty while unknown (text).
        DurationRole,
        // Whether the meeting still has its movie file (a recording removed to save space keeps its row).
        HasVideoRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return static_cast<int>(m_meetings.size()); }

    [[nodiscard]] const std::vector<Meeting*>& meetings() const { return m_meetings; }
    [[nodiscard]] const std::vector<Resource*>& screenshots() const { return m_screenshots; }
    // Replaces both lists; answers whether either changed (then `changed` was emitted, and the rows were reset
    // when the meetings changed).
    bool replace(std::vector<Meeting*> meetings, std::vector<Resource*> screenshots);
    // Fills both lists from the library, leaving out the meetings whose keys are hidden; with `newest`, only that
    // many of the newest meetings (the rows a first frame can show, before the whole list is read) and only their
    // screenshots.
    bool reload(LibraryServicing& library, const QSet<QString>& hidden, std::optional<int> newest = std::nullopt);
    // The library and the status line (its hidden keys) that `reload()` reads; not owned, they outlive the list.
    void setSources(LibraryServicing* library, const StatusLine* status)
    {
        m_library = library;
        m_status = status;
    }
    // Fills both lists from the sources; nothing without them.
    void reload();
    // Makes the records of the library's recordings `piece` at a time, each piece in a turn of the event loop of
    // its own (a library of thousands would hold this thread tens of milliseconds at once), the first now, from the
    // `skipping` newest on; then, in a turn of its own, emits `recordsMade`, so a whole read then finds them made.
    // Nothing once this list is gone. The lists are left as they are: a meeting added or removed between the
    // pieces is in the whole read as it is then.
    void makeRecordsInTurns(LibraryServicing& library, int piece = 1500, int skipping = 0);

signals:
    void countChanged();
    // The meetings or the screenshots are other ones.
    void changed();
    // The pieces of `makeRecordsInTurns` are all read.
    void recordsMade();

private:
    std::vector<Meeting*> m_meetings;
    std::vector<Resource*> m_screenshots;
    LibraryServicing* m_library = nullptr;
    const StatusLine* m_status = nullptr;
};
