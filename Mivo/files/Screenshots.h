#pragma once
// Screenshots during a call: a still of the screen the island is on, taken with this application's raised
// windows hidden for the moment of the grab (X11 cannot leave one client's windows out), filed as a picture of the
// meeting under a name of its own (two in one second are two files) and announced in the island.
//
// Basic usage (core/AppModelFiles.cpp, behind the application's media service):
//
//     Screenshots shots(Screenshots::Inputs{&store, &recordingsList, grab, saved});
//     shots.capture(meeting, [](const QString& error) { ... });   // empty error: filed
//
// Thread rule: main thread only; `done` runs on the main thread, exactly once.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class MeetingStore;
class Meeting;
class RecordingsList;
class Resource;

class Screenshots : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        MeetingStore* store = nullptr;        // not owned
        RecordingsList* recordings = nullptr; // not owned; read again once a still is filed
        // The screen (a seam): the island's screen as it shows under this application's raised windows; a null
        // picture when it cannot be read. `done` runs once, on the main thread.
        std::function<void(std::function<void(const QImage&)> done)> grab;
        // From above: the filed still is announced in the island, "Screenshot saved to <title>", its picture,
        // and an "Open" action.
        std::function<void(const QString& text, Resource* resource)> saved;
    };

    explicit Screenshots(Inputs inputs, QObject* parent = nullptr);

    // Takes the still and files it with `meeting`; `done` gets the error the user sees (empty when filed).
    void capture(Meeting* meeting, std::function<void(const QString& error)> done);

private:
    Inputs m_in;
};
