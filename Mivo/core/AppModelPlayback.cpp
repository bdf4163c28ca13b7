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
    QPointer<AppModel> self(this);
    RecordingActions::Inputs in;
    in.meeting = meeting;
    if (MeetingStore* library = store().meetingStore())
        in.mediaDirectory = library->mediaDirectory();
    in.recordingNow = [self](Meeting* m) { return self && self->capture().isRecordingNow(m); };
    in.report = [self](const QString& text, RecordingActions::Kind kind) {
        if (!self)
            return;
        self->setStatus(kind == RecordingActions::Kind::ok      ? StatusMessage::ok(text)
                        : kind == RecordingActions::Kind::error ? StatusMessage::error(text)
                                                                : StatusMessage::neutral(text));
    };
    in.deleteVideo = [self](Meeting* m) {
        if (self)
            self->deleteVideo(m);
    };
    in.files = &desktopFiles();
    return new RecordingActions(std::move(in), parent);
}
