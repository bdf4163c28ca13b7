#pragma once
// The Recordings page: every recorded meeting grouped by the day it was recorded (newest first), then the
// screenshots, narrowed by a search text; a select mode with plain, Shift and Ctrl clicks, "Select all" and the two
// bulk deletions; and the rows' own actions (open, rename, delete). The rows are one flat list (day dividers,
// recordings, the screenshots' divider and screenshots) for a lazily drawn list view. The page keeps only its
// selection and search; everything else is read through its inputs, and every deletion is the application's
// (with its undo offer).
//
// Basic usage (core/AppModelFiles.cpp makes it; recordings/RecordingsView.qml shows it):
//
//     RecordingsPage page(RecordingsPage::Inputs{.list = &recordingsList, .store = &store, .edits = &files,
//                                                .navigation = &navigation, ...});
//     page.shown();              // the view appeared: the rows are built, and kept in step until page.left()
//     page.setQuery("design");   page.click(2, Qt::ShiftModifier);   page.deleteEverything();
//
// Thread rule: main thread only.
#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class AppSettings;
class TimeSource;
class CaptureServicing;
class Meeting;
class MeetingStore;
class Navigation;
class RecordingEdits;
class Resource;
class RecordingsList;
class SummaryServicing;

class RecordingsPage : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool selecting READ selecting WRITE setSelecting NOTIFY selectionChanged)
    // The library has no recordings and no screenshots (the empty state; no header).
    Q_PROPERTY(bool libraryEmpty READ libraryEmpty NOTIFY listChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY listChanged)
    Q_PROPERTY(QString emptyDetail READ emptyDetail NOTIFY listChanged)
    // "Nothing matches “<query>”" while the query hides everything, else empty.
    Q_PROPERTY(QString noMatch READ noMatch NOTIFY listChanged)
    Q_PROPERTY(bool hasChosen READ hasChosen NOTIFY selectionChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY selectionChanged)
    Q_PROPERTY(QString bytesLine READ bytesLine NOTIFY selectionChanged)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY selectionChanged)
    Q_PROPERTY(bool canDeleteVideos READ canDeleteVideos NOTIFY selectionChanged)

public:
    enum Role {
        // "divider", "recording" or "screenshot".
        KindRole = Qt::UserRole + 1,
        // A divider's label and count text; a row's title ("Screenshot" for one without a meeting).
        LabelRole,
        CountRole,
        TitleRole,
        // The meeting's key, or the screenshot's id text.
        KeyRole,
        // The item's position among the selectable items (-1 for a divider).
        ItemRole,
        // The recording's time ("14:05" or "2:05 PM"), its duration ("45 min", "" below 1 s), and flags.
        TimeRole,
        DurationRole,
        HasVideoRole,
        RecordingNowRole,
        SampleRole,
        SummarisingRole,
        HasSummaryRole,
        // [{email, name}] of the meeting's people.
        FacesRole,
        SelectedRole,
        SelectableRole,
        // A screenshot's time ("d MMM · h:mm a") and its file's address.
        WhenRole,
        SourceRole,
        // The divider above the screenshots, with 8 points of extra space.
        ScreenshotsDividerRole,
    };
    Q_ENUM(Role)

    // The services the page reads and acts through; none of them owned, each outliving the page. A missing one
    // reads as nothing (no recordings, not recording, no bytes) and its actions do nothing.
    struct Inputs {
        RecordingsList* list = nullptr;       // the rows; read again when the page shows
        MeetingStore* store = nullptr;        // the files' bytes and addresses
        CaptureServicing* capture = nullptr;  // the take being recorded now (its row cannot be selected)
        SummaryServicing* summaries = nullptr;
        AppSettings* settings = nullptr;      // the record and screenshot shortcuts of the empty state
        RecordingEdits* edits = nullptr;      // open, rename and the deletions (each with its undo offer)
        // Opens a recording's meeting on its Recording tab the application's way (a meeting whose deletion can
        // be undone stays closed, the main window comes forward).
        Navigation* navigation = nullptr;
    };

    explicit RecordingsPage(Inputs inputs, QObject* parent = nullptr);
    ~RecordingsPage() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] QString query() const { return m_query; }
    void setQuery(const QString& query);
    [[nodiscard]] bool selecting() const { return m_selecting; }
    void setSelecting(bool on);
    [[nodiscard]] bool libraryEmpty() const;
    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QString emptyDetail() const;
    [[nodiscard]] QString noMatch() const;
    [[nodiscard]] bool hasChosen() const { return !chosenMeetings().empty() || !chosenShots().empty(); }
    [[nodiscard]] QString countLine() const;
    [[nodiscard]] QString bytesLine() const;
    [[nodiscard]] bool allSelected() const;
    [[nodiscard]] bool canDeleteVideos() const;

    // The page was shown (the lists are read again, and the rows are built from then on while it shows) or left
    // (select mode ends; the rows wait until it shows again).
    Q_INVOKABLE void shown();
    Q_INVOKABLE void left();
    // A selection click on the item at that position, with the click's modifiers (Qt::KeyboardModifiers).
    Q_INVOKABLE void click(int item, int modifiers);
    // A row clicked: Ctrl or select mode selects (through `click`), otherwise it opens.
    Q_INVOKABLE void activate(int item, int modifiers);
    Q_INVOKABLE void toggleAll();
    Q_INVOKABLE void deleteVideos();
    Q_INVOKABLE void deleteEverything();
    // A row's own actions, by its key (a meeting's key or a screenshot's id text).
    Q_INVOKABLE void rename(const QString& key, const QString& title);
    Q_INVOKABLE void deleteRecording(const QString& key);
    Q_INVOKABLE void deleteVideo(const QString& key);
    Q_INVOKABLE void deleteScreenshot(const QString& id);

    // "2 recordings, 1 screenshot"; empty for none.
    [[nodiscard]] static QString countLabel(int recordings, int screenshots);
    // "Today", "Yesterday", "EEEE d MMMM" this year, else "d MMMM yyyy".
    [[nodiscard]] static QString dayLabel(const QDateTime& recorded, const QDateTime& now);
    [[nodiscard]] static bool matches(const Meeting& meeting, const QString& trimmedQuery);

    [[nodiscard]] std::vector<Meeting*> chosenMeetings() const;
    [[nodiscard]] std::vector<Resource*> chosenShots() const;

signals:
    void queryChanged();
    void selectionChanged();
    void listChanged();

private:
    struct Row {
        enum class Kind { divider, recording, screenshot } kind = Kind::divider;
        QString label;
        int count = 0;
        bool screenshotsDivider = false;
        Meeting* meeting = nullptr;
        Resource* shot = nullptr;
        int item = -1;
        // The same divider, recording or screenshot (what it shows may differ).
        [[nodiscard]] bool sameAs(const Row& other) const;
    };
    struct Item {
        bool isShot = false;
        QString key; // a meeting's key
        QUuid id;    // a screenshot's id
        // The meeting the row was built from, so that asking whether it can be chosen costs no search of the
        // list (select-all asks it of every row).
        Meeting* meeting = nullptr;
        bool operator==(const Item&) const = default;
    };

    // The rows read again; with `keepRows`, the rows the new list holds too are kept (removals and insertions
    // around them) when they keep their order, else the model is reset.
    void rebuild(bool keepRows = false);
    // Turns the rows into `rows` by removals and insertions; false (nothing changed) when the rows both hold
    // are in another order.
    bool reshape(std::vector<Row>& rows);
    [[nodiscard]] int shownRows() const;
    [[nodiscard]] const Row& rowAt(int row) const;
    [[nodiscard]] bool dayIsOver() const;
    void startDayCheck();
    void stopDayCheck();
    void leaveSelectMode();
    void selectionTouched();
    [[nodiscard]] bool isSelected(const Item& item) const;
    [[nodiscard]] bool isSelectable(const Item& item) const;
    [[nodiscard]] bool recordingNow(const Meeting* meeting) const;
    // The take being recorded started or ended: its row and select all read it again.
    void liveTakeChanged();
    void set(const Item& item, bool on);
    [[nodiscard]] Meeting* meetingOf(const QString& key) const;
    [[nodiscard]] Resource* shotOf(const QString& id) const;

    Inputs m_in;
    bool m_showing = false;
    bool m_stale = true; // the list changed since the rows were built
    // The local day the dividers were labelled on ("Today", "Yesterday"), and the check that labels them again
    // once that day is over while the page shows (a page left open over midnight, or over a suspend).
    QDate m_labelledOn;
    TimeSource* m_dayClock = nullptr;
    quint64 m_dayCheck = 0;
    QString m_query;
    bool m_selecting = false;
    QSet<QString> m_selectedKeys;
    QSet<QUuid> m_selectedShots;
    std::optional<int> m_anchor;
    std::vector<Row> m_rows;
    // While a search reshapes the rows, the rows past `m_gapAt` stand `m_gapSize` further on in `m_rows`.
    std::size_t m_gapAt = 0;
    std::size_t m_gapSize = 0;
    // The library's recordings newest first, with their day labels, as last read (on `m_labelledOn`).
    struct Dated {
        Meeting* meeting = nullptr;
        QString day;
    };
    std::vector<Dated> m_order;
    bool m_orderRead = false;
    std::vector<Item> m_items;
    std::vector<int> m_itemRows; // the row of each item
    QStringList m_lastKeys;
    QList<QUuid> m_lastShots;
};
