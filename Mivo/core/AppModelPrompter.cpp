// The application model: the teleprompter's object, what it shows through (the status line, the island's
// notices), what it saves and opens with, and the pace command.
#include "core/AppModel.h"

#include "library/MeetingStore.h"

void AppModel::makePrompter()
{
    Prompter::Inputs in;
    in.store = store().meetingStore();
    in.previewMode = m_options.previewMode;
    in.hooks.setStatus = [this](const QString& text, PrompterCommands::Tone tone) {
        switch (tone) {
        case PrompterCommands::Tone::neutral: setStatus(StatusMessage::neutral(text)); break;
        case PrompterCommands::Tone::ok: setStatus(StatusMessage::ok(text)); break;
        case PrompterCommands::Tone::error: setStatus(StatusMessage::error(text)); break;
        }
    };
    in.hooks.showNotice = [this](const QString& symbol, const QString& text, const QString& tint, double seconds) {
        m_island->showNotice(symbol, text, IslandState::tint(tint.toLatin1().constData()), std::nullopt, seconds);
    };
    in.hooks.save = [this] {
        MeetingStore* s = store().meetingStore();
        if (!s) {
            store().save();
            return true;
        }
        return s->save();
    };
    in.armIsland = [this](Meeting* meeting) { m_island->arm(meeting, true); };
    m_prompter = new Prompter(std::move(in), this);
}

void AppModel::cyclePrompterPace()
{
    Settings next = settings();
    next.prompterPace = PrompterCommands::nextPace(settings().prompterPace);
    setSettings(next);
    // No haptic feedback on this desktop.
}
