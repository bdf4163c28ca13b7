/*
 * Keeps one process-wide list of registered drafts and, on a flush, has those belonging to the
 * given meeting write their text into it.
 */
#include "prompter/ScriptDrafts.h"

#include <algorithm>

std::vector<ScriptDrafts::Draft*>& ScriptDrafts::drafts()
{
    static std::vector<Draft*> all;
    return all;
}

void ScriptDrafts::add(Draft* draft)
{
    if (std::find(drafts().begin(), drafts().end(), draft) == drafts().end())
        drafts().push_back(draft);
}

void ScriptDrafts::remove(Draft* draft) { std::erase(drafts(), draft); }

void ScriptDrafts::flush(const Meeting* meeting)
{
    if (!meeting)
        return;
    // A copy: writing may end a draft's editor.
    const std::vector<Draft*> all = drafts();
    // A draft removed during an earlier write is skipped before its pointer is used.
    for (Draft* d : all)
        if (std::find(drafts().begin(), drafts().end(), d) != drafts().end() && d->draftMeeting() == meeting)
            d->writeDraft();
}
