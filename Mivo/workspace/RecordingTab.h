#pragma once
// The Recording tab of the open meeting: which of its parts show (the recording control card, the movie player,
// the deleted-video notice, the empty state, the transcript list), the movie's playback model (loaded when the
// tab shows and whenever the meeting's video changes, stopped when it goes), the pending playback position asked
// for elsewhere, the Space / Left / Right keys while the tab is on screen, and the transcript list with its
// header: the lines shown (the search), the line being spoken, copying and dragging out, the language and redo
// menu, the waiting voices and the two naming forms. It reads the application through the page's services (its
// `RecordingInputs` among them) and asks for a take through the page's `recordingWanted`.
//
// Basic usage (RecordingTabView.qml):
//
//     RecordingTab { id: tab; page: root.page; window: root.Window.window }   // loads the movie, takes the keys
//     tab.rows                  // the shown transcript lines, a list model
//     tab.seekRow(index)        // a click on a line
//     tab.release()             // the view goes: stops the player and gives back the keys
//
// Thread rule: main thread only.
#include "capture/CaptureState.h"
#include "library/TranscriptLine.h"
#include "recordings/PlaybackModel.h"
#include "recordings/RecordingActions.h"
#include "speakers/VoiceRecords.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class CaptureServicing;
class Meeting;
class Navigation;
class Permissions;
class Person;
class SpeakerNaming;
class WorkspacePage;

// The transcript lines the list shows (those with a display text that match the search), in transcript order.
class TranscriptRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the Recording tab")
public:
    enum Role {
        idRole = Qt::UserRole + 1,
        clockRole,
        nameRole,
        // "me" (the user's colour), "muted" (an unnamed speaker among named ones) or "hue" (the voice's hue).
        nameToneRole,
        hueRole,
        textRole,
        finalRole,
        currentRole,
        // A click on the name opens the rename form (a final line of the other side of a stored transcript).
        renamableRole,
        // "Who is this?" applies: the line's voice is stored for the meeting.
        hasVoiceRole,
        startRole,
        // The Recording tab the rows belong to, so a row view acts on it without reaching outside its delegate.
        tabRole,
    };
    Q_ENUM(Role)

    struct Row {
        int line = 0; // position in the tab's lines
        QString id;
        QString clock;
        QString name;
        QString nameTone;
        int hue = 0;
        QString text;
        bool isFinal = true;
        bool renamable = false;
        bool hasVoice = false;
        double start = 0;
        bool operator==(const Row&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Replaces the rows: unchanged rows stay, so the list keeps its place.
    void setRows(std::vector<Row> rows);
    void setCurrent(int row);
    [[nodiscard]] const std::vector<Row>& rows() const { return m_rows; }
    [[nodiscard]] int current() const { return m_current; }

private:
    std::vector<Row> m_rows;
    int m_current = -1;
};

class RecordingTab : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("workspace/WorkspacePage.h")
    Q_MOC_INCLUDE("recordings/PlaybackModel.h")
    Q_MOC_INCLUDE("recordings/RecordingActions.h")
    Q_MOC_INCLUDE(<QQuickWindow>)
    QML_ELEMENT
    Q_PROPERTY(WorkspacePage* page READ page WRITE setPage NOTIFY pageChanged)
    // The window whose keys the tab takes while it is on screen.
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY pageChanged)
    // Which parts show.
    Q_PROPERTY(bool isThisRecording READ isThisRecording NOTIFY changed)
    Q_PROPERTY(bool showsCard READ showsCard NOTIFY changed)
    Q_PROPERTY(bool showsPlayer READ showsPlayer NOTIFY changed)
    Q_PROPERTY(bool showsDeletedNotice READ showsDeletedNotice NOTIFY changed)
    Q_PROPERTY(QString deletedNotice READ deletedNotice NOTIFY changed)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
    Q_PROPERTY(QString emptyDetail READ emptyDetail NOTIFY changed)
    Q_PROPERTY(PlaybackModel* playback READ playback NOTIFY playbackChanged)
    Q_PROPERTY(RecordingActions* actions READ actions NOTIFY pageChanged)
    // The control card: its state by name ("downloadingModel", "preparing", "recording", "paused", "finishing",
    // "failed", "permission", "saved", "idle"), its lines and controls.
    Q_PROPERTY(QString cardState READ cardState NOTIFY changed)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY changed)
    Q_PROPERTY(QString cardDetail READ cardDetail NOTIFY changed)
    Q_PROPERTY(double cardProgress READ cardProgress NOTIFY changed)
    Q_PROPERTY(QString elapsed READ elapsed NOTIFY changed)
    // "record", "permission", "pauseStop", "resumeStop" or "" (no controls).
    Q_PROPERTY(QString cardControls READ cardControls NOTIFY changed)
    Q_PROPERTY(QString permissionButton READ permissionButton NOTIFY changed)
    Q_PROPERTY(bool recordEnabled READ recordEnabled NOTIFY changed)
    Q_PROPERTY(QString recordShortcut READ recordShortcut NOTIFY changed)
    // The transcript list.
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY changed)
    Q_PROPERTY(TranscriptRows* rows READ rows CONSTANT)
    Q_PROPERTY(int shownRows READ shownRows NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString noMatchLine READ noMatchLine NOTIFY changed)
    Q_PROPERTY(int labelWidth READ labelWidth NOTIFY changed)
    Q_PROPERTY(bool seekable READ seekable NOTIFY playbackChanged)
    // The shown row of the line being spoken; -1 for none.
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentRowChanged)
    Q_PROPERTY(QString dragName READ dragName NOTIFY changed)
    // Speaker naming.
    Q_PROPERTY(bool showsFindSpeakers READ showsFindSpeakers NOTIFY changed)
    Q_PROPERTY(bool findingSpeakers READ findingSpeakers NOTIFY changed)
    Q_PROPERTY(QVariantList waitingVoices READ waitingVoices NOTIFY changed)
    Q_PROPERTY(QStringList candidateNames READ candidateNames NOTIFY changed)
    // The language and redo menu: "progress", "menu", "label" or "" (nothing).
    Q_PROPERTY(QString languageMode READ languageMode NOTIFY changed)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY changed)
    Q_PROPERTY(QString redoLine READ redoLine NOTIFY changed)
    Q_PROPERTY(double redoDone READ redoDone NOTIFY changed)
    Q_PROPERTY(QString redoBlocker READ redoBlocker NOTIFY changed)
    Q_PROPERTY(bool offersWhisper READ offersWhisper NOTIFY changed)
    Q_PROPERTY(QVariantList pinnedLanguages READ pinnedLanguages NOTIFY changed)
    Q_PROPERTY(QVariantList otherLanguages READ otherLanguages NOTIFY changed)

public:
    explicit RecordingTab(QObject* parent = nullptr);
    ~RecordingTab() override;

    [[nodiscard]] WorkspacePage* page() const { return m_page; }
    void setPage(WorkspacePage* page);
    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);

    [[nodiscard]] bool isThisRecording() const;
    [[nodiscard]] bool showsCard() const;
    [[nodiscard]] bool showsPlayer() const;
    [[nodiscard]] bool showsDeletedNotice() const;
    [[nodiscard]] QString deletedNotice() const;
    [[nodiscard]] bool showsEmptyState() const;
    [[nodiscard]] QString emptyDetail() const;
    [[nodiscard]] PlaybackModel* playback() const { return m_playback; }
    [[nodiscard]] RecordingActions* actions() const { return m_actions; }

    [[nodiscard]] QString cardState() const;
    [[nodiscard]] QString cardTitle() const;
    [[nodiscard]] QString cardDetail() const;
    [[nodiscard]] double cardProgress() const;
    [[nodiscard]] QString elapsed() const;
    [[nodiscard]] QString cardControls() const;
    [[nodiscard]] QString permissionButton() const;
    [[nodiscard]] bool recordEnabled() const;
    [[nodiscard]] QString recordShortcut() const;

    [[nodiscard]] bool hasLines() const { return !m_lines.empty(); }
    [[nodiscard]] const std::vector<TranscriptLine>& lines() const { return m_lines; }
    [[nodiscard]] TranscriptRows* rows() const { return m_rows; }
    [[nodiscard]] int shownRows() const { return int(m_rows->rows().size()); }
    [[nodiscard]] const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    [[nodiscard]] QString noMatchLine() const;
    [[nodiscard]] int labelWidth() const;
    [[nodiscard]] bool seekable() const { return m_playback != nullptr; }
    [[nodiscard]] int currentRow() const { return m_rows->current(); }
    [[nodiscard]] QString dragName() const;

    [[nodiscard]] bool showsFindSpeakers() const;
    [[nodiscard]] bool findingSpeakers() const;
    [[nodiscard]] QVariantList waitingVoices() const;
    [[nodiscard]] QStringList candidateNames() const;

    [[nodiscard]] QString languageMode() const;
    [[nodiscard]] QString languageLabel() const;
    [[nodiscard]] QString redoLine() const;
    [[nodiscard]] double redoDone() const;
    [[nodiscard]] QString redoBlocker() const;
    [[nodiscard]] bool offersWhisper() const;
    [[nodiscard]] QVariantList pinnedLanguages() const;
    [[nodiscard]] QVariantList otherLanguages() const;

    // The rules, as plain functions.
    // The row name of a line: "Speaker" for an unnamed other-side line among named ones, else its name, else
    // "You" / the other side's name / "Them".
    [[nodiscard]] static QString rowName(const TranscriptLine& line, bool wideLabels, const std::optional<QString>& them);
    // The voice hue index (0 pink, 1 orange, 2 teal, 3 violet, 4 amber, 5 green) of a voice number.
    [[nodiscard]] static int hue(std::optional<int64_t> voice);
    // "a minute", "3 minutes": one minute of work per 400 s of recording, rounded up.
    [[nodiscard]] static QString minutesFor(double seconds);
    // Whether a name is a placeholder the rename form never offers to edit.
    [[nodiscard]] static bool isPlaceholderName(const QString& name);
    // Whether the voice's typed name names a candidate (ignoring case); the candidate's position, or -1.
    [[nodiscard]] static int candidateNamed(const QStringList& names, const QString& typed);
    // The key rule: whether Space, Left or Right without Shift, Control, Alt or Super acts.
    [[nodiscard]] static bool takesKey(int key, Qt::KeyboardModifiers modifiers);
    // Whether `focus` (the window's focused object) is a text being typed in: an editable text field or area. The
    // tab leaves Space and the arrows to it then.
    [[nodiscard]] static bool typingIn(const QObject* focus);

    // Actions of the views.
    Q_INVOKABLE void seekRow(int row);
    Q_INVOKABLE void copyTranscript();
    Q_INVOKABLE void copyLine(int row);
    // The transcript as a text file for a drag (its address), or an empty address when it could not be written.
    Q_INVOKABLE QUrl transcriptFile();
    // The rename form of a row: {current, onlyThisLine, name} (name: what the field starts with).
    Q_INVOKABLE QVariantMap renameForm(int row) const;
    // Renames the row's speaker; false (and an error on the status line) when the transcript could not be saved.
    Q_INVOKABLE bool rename(int row, const QString& name, bool allLines);
    // The naming form of a waiting voice: the typed name names a candidate, else becomes the voice's heard name.
    // False while the name is blank (the form stays open).
    Q_INVOKABLE bool nameVoice(int voice, const QString& name);
    // "Who is this?" on a row: the candidate at `candidate`, or -1 for "Not sure".
    Q_INVOKABLE void nameRowVoice(int row, int candidate);
    Q_INVOKABLE void findSpeakers();
    Q_INVOKABLE QString redoTitle(const QString& code) const;
    Q_INVOKABLE QString redoAction(const QString& code) const;
    Q_INVOKABLE QString redoMessage() const;
    Q_INVOKABLE void redo(const QString& code);
    Q_INVOKABLE void stopRedo();
    Q_INVOKABLE void requestWhisper();
    Q_INVOKABLE void record();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void resume();
    Q_INVOKABLE void askPermission();
    // A row was clicked or the list scrolled by the user: following pauses for 5 s.
    Q_INVOKABLE void userScrolled();
    // Whether the list should scroll to the current row now (the pointer is not over it, the player is out of
    // view, the user has not scrolled or clicked for 5 s).
    Q_INVOKABLE bool followsNow(bool pointerInside) const;
    // Applies and clears the application's pending playback position once a movie is loaded.
    Q_INVOKABLE void takePendingSeek();
    // The view goes: the player stops and is let go, the keys are given back.
    Q_INVOKABLE void release();
    // Reads the inputs again now (tests, previews).
    Q_INVOKABLE void refreshNow();
    // A key press the tab may take (also what the window's filter calls); true when it acted.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);

signals:
    void pageChanged();
    void changed();
    void playbackChanged();
    void queryChanged();
    void currentRowChanged();
    // The line being spoken moved to `row` and the list may follow it.
    void follow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The services of the page's workspace; none without a page.
    [[nodiscard]] SpeakerNaming* speakers() const;
    // The permission watcher; none without a page or for a stand-in permission service.
    [[nodiscard]] Permissions* permissions() const;
    [[nodiscard]] CaptureServicing* capture() const;
    [[nodiscard]] Navigation* navigation() const;
    [[nodiscard]] Meeting* meeting() const;
    [[nodiscard]] CaptureState state() const;
    [[nodiscard]] bool captureAvailable() const;
    void recompute();
    void rebuildRows();
    void load();
    void dropPlayback();
    void playbackLineChanged();
    [[nodiscard]] std::optional<QString> themName() const;
    [[nodiscard]] bool screenGranted() const;
    [[nodiscard]] bool screenNeedsRelaunch() const;
    [[nodiscard]] std::optional<std::vector<SpeakerNames::Voice>> voices() const;
    [[nodiscard]] std::vector<Person*> voiceCandidates() const;
    [[nodiscard]] const TranscriptLine* lineOf(int row) const;

    QPointer<WorkspacePage> m_page;
    QPointer<QQuickWindow> m_window;
    QPointer<PlaybackModel> m_playback;
    QPointer<RecordingActions> m_actions;
    TranscriptRows* m_rows;
    std::vector<TranscriptLine> m_lines;
    std::optional<QString> m_loadedVideo;
    QString m_query;
    QDateTime m_userScrolledAt;
    bool m_released = false;
    bool m_filtering = false;
    QVariantList m_shown;
};
