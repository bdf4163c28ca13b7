#pragma once
// Screenshots during a call: a still of the screen the island is on, taken with this application's raised
// windows hidden for the moment of the grab (X11 cannot leave one client's windows out), filed as a picture of the
// meeting under a name of its own (two in one second are two files) and announced (`saved`, which the application
// shows in the island).
//
// Basic usage (core/AppModelFiles.cpp, behind the application's media service):
//
//     Screenshots shots(Screenshots::Inputs{&store, &recordingsList, grab});
//     shots.capture(meeting, [](const QString& error) { ... });   // empty error: filed
//
// Thread rule: main thread only; `done` runs on the main thread, exactly once.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class MeetingStore;
class Meeting;
class RecordingsList;

class Screenshots : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        MeetingStore* store = nullptr;        // not owned
        RecordingsList* recordings = nullptr; // not owned; read again once a still is filed
        // The screen (a seam): the island's screen as it shows under this application's raised windows; a null
        // picture when it cannot be read. `done` runs once, on the main thread.
        std::function<void(std::function<void(const QImage&)> done)> grab;
    };

    explicit Screenshots(Inputs inputs, QObject* parent = nullptr);

    // Takes the still and files it with `meeting`; `done` gets the error the user sees (empty when filed).
    void capture(Meeting* meeting, std::function<void(const QString& error)> done);

signals:
    // A still was filed: "Screenshot saved to <title>" and its file's address (empty when the library gives none),
    // to announce with the picture and an "Open" action. Before `done` runs.
    void saved(const QString& text, const QUrl& file);

private:
    Inputs m_in;
};
