#pragma once
// What the Recordings page and the recording player do to the library's meetings and files beyond reading them:
// open a file, rename a meeting, and the deletions, each with its undo offer. files/MeetingFiles is the
// application's; a test hands in its own.
//
// Thread rule: main thread only, with the store's records.
#include <QString>
#include <vector>

class Meeting;
class Resource;

class RecordingEdits {
public:
    virtual ~RecordingEdits() = default;
    virtual void openResource(Resource* resource) = 0;
    virtual void rename(Meeting* meeting, const QString& title) = 0;
    virtual void deleteMeeting(Meeting* meeting) = 0;
    virtual void deleteVideo(Meeting* meeting) = 0;
    virtual void deleteScreenshot(Resource* resource) = 0;
    virtual void deleteRecordings(const std::vector<Meeting*>& meetings, const std::vector<Resource*>& screenshots,
                                  bool videosOnly) = 0;
};
