// The application model: the teleprompter's object over the library and the status line, and the pace command.
#include "core/AppModel.h"

#include "library/MeetingStore.h"

void AppModel::makePrompter()
{
    m_prompter = new Prompter({.store = store().meetingStore(),
                               .library = &store(),
                               .status = m_statusLine,
                               .previewMode = m_options.previewMode},
                              this);
}

void AppModel::cyclePrompterPace()
{
    m_appSettings->edit([](Settings& s) { s.prompterPace = PrompterCommands::nextPace(s.prompterPace); });
    // No haptic feedback on this desktop.
}
