#pragma once
// What the full-screen viewer shows: one meeting's pictures and videos (a snapshot taken when it opened), the
// current one and whether present mode is on; nothing while no viewer is open. The viewer view draws it and
// steps through it; the removals close it when something it lists is about to go. Present mode puts the window
// in full screen and brings the meeting's call to the front in the browser.
//
// Basic usage (files/MeetingFiles.cpp opens it; the viewer window's view reads it):
//
//     ViewerState viewer(ViewerState::Inputs{.store = &store, .windows = &windows, .links = &links, ...});
//     viewer.open({resources, 2, false});       // shows the window
//     viewer.forward();  viewer.togglePresenting();  viewer.close();
//
// Thread rule: main thread only. The listed resources are the store's records (valid for the store's life; a
// deleted one reads as missing).
#include "files/ShownMeetings.h"
#include "recordings/PlaybackModel.h"

#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class LinkOpening;
class Meeting;
class MeetingStore;
class Resource;
class ViewerState;

// The viewer's window (a seam: the application's window coordinator; tests count the calls). With the defaults no
// window shows.
class ViewerWindows {
public:
    virtual ~ViewerWindows() = default;
    // The window over `viewer`: made on first use, then brought forward.
    virtual void showViewer(ViewerState& viewer) { (void)viewer; }
    // The window hidden and forgotten.
    virtual void hideViewer() {}
    [[nodiscard]] virtual bool viewerFullScreen() const { return false; }
    virtual void setViewerFullScreen(bool on) { (void)on; }
};

class ViewerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application model")
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool presenting READ presenting NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
    // The current resource: its id text, name, the counter ("3 of 12"), what the stage shows for it
    // ("image", "video", "missing", "other") and its file's address.
    Q_PROPERTY(QString currentId READ currentId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QUrl source READ source NOTIFY changed)
    // The notice's text for a missing file or a file that opens in its own application.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    // The player of the current video (made when a video shows, stopped when the viewer steps away); none for a
    // picture, and none in a build without a player (the video's first frame shows instead).
    Q_PROPERTY(PlaybackModel* playback READ playback NOTIFY playbackChanged)

public:
    struct State {
        std::vector<Resource*> resources;
        int index = 0;
        bool presenting = false;
        // Equal when the indices, the flags and the resources' ids (in order) are equal.
        bool operator==(const State& other) const;
    };

    struct Inputs {
        MeetingStore* store = nullptr;     // not owned; the resources' files (none: every file reads as missing)
        ViewerWindows* windows = nullptr;  // not owned; none: no window
        // Not owned; the call link present mode brings forward, and the notice's "Open" (a file in its default
        // application). None: nothing opens.
        LinkOpening* links = nullptr;
        // The meeting whose call present mode brings forward: the island's, else the open page's.
        ShownMeetings shown;
        // The movie player (a seam): makes the player of a movie file, started at once (startedPlayer); none: videos
        // show their first frame.
        std::function<PlaybackModel*(const QString& path, QObject* parent)> makePlayer;
        // Whole-page pictures: a file that is not on disk shows the missing notice.
        bool checkFiles = false;
    };

    explicit ViewerState(Inputs inputs, QObject* parent = nullptr);

    [[nodiscard]] const std::optional<State>& state() const { return m_state; }
    // Assigning an equal state (or none while none) tells no reader.
    void set(std::optional<State> state);
    // Sets the state with present mode off, then shows the window.
    void open(State state);
    void setCheckFiles(bool check) { m_in.checkFiles = check; }

    [[nodiscard]] bool isOpen() const { return m_state.has_value(); }
    [[nodiscard]] int index() const { return m_state ? m_state->index : 0; }
    [[nodiscard]] int count() const { return m_state ? static_cast<int>(m_state->resources.size()) : 0; }
    [[nodiscard]] bool presenting() const { return m_state && m_state->presenting; }
    [[nodiscard]] bool canGoBack() const { return m_state && m_state->index > 0; }
    [[nodiscard]] bool canGoForward() const { return m_state && m_state->index + 1 < count(); }
    [[nodiscard]] Resource* current() const;
    [[nodiscard]] QString currentId() const;
    [[nodiscard]] QString name() const;
    [[nodiscard]] QString counter() const;
    [[nodiscard]] QString content() const;
    [[nodiscard]] QUrl source() const;
    [[nodiscard]] QString notice() const;
    [[nodiscard]] PlaybackModel* playback() const { return m_playback; }
    // Space: plays or pauses the current video; nothing while a picture shows.
    Q_INVOKABLE void togglePlayback();

    Q_INVOKABLE void back();
    Q_INVOKABLE void forward();
    Q_INVOKABLE void togglePresenting();
    // The close button and Escape outside present mode: none, and the window goes.
    Q_INVOKABLE void close();
    // The notice's "Open": the current file in its default application.
    Q_INVOKABLE void openCurrentExternally();
    // The window was closed by the user: the state becomes none (the window is already gone).
    void windowClosed();
    // Closes the viewer when it lists any of the ids.
    void closeShowingAnyOf(const std::set<QUuid>& ids);

    // A call link's address when it is a web address; none otherwise.
    [[nodiscard]] static std::optional<QUrl> joinLink(const QString& text);
    // The application's movie player: the movie at `path` loaded and playing.
    [[nodiscard]] static PlaybackModel* startedPlayer(const QString& path, QObject* parent);

signals:
    void changed();
    void playbackChanged();

private:
    // The player follows the current resource: a new one for a video, none otherwise.
    void followCurrent();

    Inputs m_in;
    std::optional<State> m_state;
    PlaybackModel* m_playback = nullptr;
    QString m_playingId;
};
