// The application model: the recording player's actions and the deletion of a meeting's video.
#include "core/AppModel.h"

#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "platform/FileManager.h"

#include <QPointer>

namespace {

// The desktop's file manager, for every recording player of the process.
FileManager& desktopFiles()
{
    static DesktopFileManager files;
    return files;
}

} // namespace

void AppModel::deleteVideo(Meeting* meeting) { m_files->deleteVideo(meeting); }

RecordingActions* AppModel::recordingActions(Meeting* meeting, QObject* parent)
{
    RecordingActions::Inputs in;
    in.meeting = meeting;
    if (MeetingStore* library = store().meetingStore())
        in.mediaDirectory = library->mediaDirectory();
    in.capture = &capture();
    in.status = m_statusLine;
    in.edits = m_files;
    in.files = &desktopFiles();
    return new RecordingActions(std::move(in), parent);
}
