// The meeting page's Overview tab: the preparation rows, the preparation card, the "Last time" card, the notes
// and the summary's overview.
#include "workspace/WorkspacePage.h"

#include "preferences/DisplayLabels.h"
#include "services/AppSettings.h"
#include "services/MeetingPreparation.h"
#include "services/SummaryServicing.h"

#include <QVariantMap>

// `live()` is asked before the meeting is touched, here and in the other readers of this tab, so a
// page without its meeting reads as empty.
bool WorkspacePage::hasPrompts() const { return live() && !m_meeting->prompts().isEmpty(); }

QString WorkspacePage::promptsDetail() const
{
    // No meeting gives an empty line, while a meeting without prompts gets the invitation below.
    if (!live())
        return {};
    const qsizetype n = m_meeting->prompts().size();
    if (n == 0)
        return QStringLiteral("Add questions or talking points");
    const size_t h = m_meeting->highlightedPrompts().size();
    if (h > 0)
        return QStringLiteral("%1 prompts").arg(n) + Labels::separator + QStringLiteral("%1 highlighted").arg(h);
    return n == 1 ? QStringLiteral("1 prompt") : QStringLiteral("%1 prompts").arg(n);
}

int WorkspacePage::ownFiles() const
{
    if (!live())
        return 0;
    int n = 0;
    // A resource without a pin id counts as the meeting's own; the pinned ones are left to
    // `filesDetail`.
    for (const Resource* r : m_meeting->resources())
        if (!r->pinID())
            ++n;
    return n;
}

int WorkspacePage::drawings() const
{
    if (!live())
        return 0;
    int n = 0;
    for (const Resource* r : m_meeting->resources())
        if (r->name().startsWith(QLatin1String("Whiteboard "), Qt::CaseSensitive))
            ++n;
    return n;
}

QString WorkspacePage::filesDetail() const
{
    if (!live())
        return {};
    const int own = ownFiles();
    // The pinned count is what remains, so the two add up to all resources: five resources, two of
    // them without a pin id, read "2 files" and "3 pinned".
    const int pinned = int(m_meeting->resources().size()) - own;
    QString line = own == 0 ? QStringLiteral("Nothing added yet") : own == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(own);
    if (pinned >= 1)
        line += Labels::separator + QStringLiteral("%1 pinned").arg(pinned);
    return line;
}

QString WorkspacePage::whiteboardDetail() const
{
    // `drawings` gives 0 without a live meeting too, so that case shows the same hint.
    const int d = drawings();
    if (d == 0)
        return QStringLiteral("Sketch something and save it to this meeting");
    const auto& in = m_workspace.inputs();
    const QString shortcut = in.settings ? in.settings->current().whiteboardShortcut.display() : QString();
    return (d == 1 ? QStringLiteral("1 drawing") : QStringLiteral("%1 drawings").arg(d)) + QStringLiteral(" saved") + Labels::separator +
           shortcut + QStringLiteral(" opens it anywhere");
}

bool WorkspacePage::hasNotes() const { return live() && !m_meeting->notes().isEmpty(); }
QString WorkspacePage::notes() const { return live() ? m_meeting->notes() : QString(); }
// `m_summary` is read only behind `hasSummary()`; keep the check first.
QString WorkspacePage::summaryOverview() const { return hasSummary() ? m_summary->overview : QString(); }

// --- Preparation card --------------------------------------------------------------------------------------------

QString WorkspacePage::prepState() const
{
    if (!live())
        return QStringLiteral("notStarted");
    const MeetingPreparation* preparation = m_workspace.preparation();
    // The order of these checks decides the state. A run in progress wins over a stored prompt, so
    // making the prompt again shows as busy; a stored prompt wins over an error, so a failed
    // second try still shows the earlier prompt as ready. Without the preparation service the
    // state is "ready" or "notStarted".
    if (preparation && preparation->preparingPromptKeys().contains(m_key))
        return QStringLiteral("preparing");
    if (m_meeting->preparationPrompt())
        return QStringLiteral("ready");
    if (preparation && preparation->preparationPromptErrors().count(m_key) > 0)
        return QStringLiteral("failed");
    return QStringLiteral("notStarted");
}

QString WorkspacePage::prepTitle() const
{
    // Goes by the stored prompt, not by `prepState`: while a prompt is being made again, the title
    // still names the one that exists.
    return live() && m_meeting->preparationPrompt() ? QStringLiteral("Your preparation prompt")
                                                    : QStringLiteral("Let's prepare for this meeting");
}

QString WorkspacePage::prepContext() const
{
    if (!live())
        return {};
    QStringList parts;
    const std::vector<Person*> people = m_meeting->people();
    // At most two names are shown and further people are not counted: three people and two links
    // give two names and "2 links".
    for (size_t i = 0; i < people.size() && i < 2; ++i)
        parts << people[i]->displayName();
    int links = 0;
    for (const Resource* r : m_meeting->resources())
        if (r->isLink())
            ++links;
    if (links == 1)
        parts << QStringLiteral("1 link");
    else if (links > 1)
        parts << QStringLiteral("%1 links").arg(links);
    return parts.isEmpty() ? QStringLiteral("Invite details and meeting history") : parts.join(Labels::separator);
}

QString WorkspacePage::prepPrompt() const { return live() ? m_meeting->preparationPrompt().value_or(QString()) : QString(); }

QString WorkspacePage::prepError() const
{
    // Looks only at the error kept under this meeting's key. It can return text while `prepState`
    // is "ready", so take the state from there and only the wording from here.
    const MeetingPreparation* preparation = m_workspace.preparation();
    if (!preparation)
        return {};
    const auto& errors = preparation->preparationPromptErrors();
    const auto it = errors.find(m_key);
    return it == errors.end() ? QString() : it->second;
}

SummaryAvailability WorkspacePage::availability() const
{
    const SummaryServicing* summaries = m_workspace.inputs().summaries;
    // A missing service reads as a model that still needs its download, never as a ready one.
    return summaries ? summaries->availability() : SummaryAvailability::needsDownload();
}

bool WorkspacePage::modelDownloading() const { return availability().kind == SummaryAvailability::Kind::downloading; }
// The fraction counts only while downloading; in every other state, ready included, this is 0 and
// not 1.
double WorkspacePage::modelFraction() const { return modelDownloading() ? availability().fraction : 0.0; }

QString WorkspacePage::prepBusyTitle() const
{
    return modelDownloading() ? QStringLiteral("Getting your private AI ready…") : QStringLiteral("Putting your meeting context together…");
}

QString WorkspacePage::prepDownloadLine() const
{
    // Decimals are cut, not rounded: 0.426 shows as 42%.
    return QStringLiteral("One-time private model download") + Labels::separator + QString::number(int(modelFraction() * 100)) + QLatin1Char('%');
}

void WorkspacePage::prepare()
{
    // Without a live meeting or the service the pointer is null and the press does nothing; the
    // two actions below work the same way.
    if (MeetingPreparation* preparation = live() ? m_workspace.preparation() : nullptr)
        preparation->prepareForMeeting(m_meeting);
}

void WorkspacePage::copyPrompt()
{
    if (MeetingPreparation* preparation = live() ? m_workspace.preparation() : nullptr)
        preparation->copyPreparationPrompt(m_meeting);
}

void WorkspacePage::addAnswer()
{
    if (MeetingPreparation* preparation = live() ? m_workspace.preparation() : nullptr)
        preparation->addTalkingPointsFromClipboard(m_meeting);
}

void WorkspacePage::openWhiteboard()
{
    // The page sends the workspace's own signal, so the application connects once and not to each
    // new page.
    if (live())
        emit m_workspace.whiteboardWanted(m_meeting);
}

// --- History card ------------------------------------------------------------------------------------------------

QString WorkspacePage::briefLine() const { return hasBrief() ? m_brief->who + Labels::separator + m_brief->when : QString(); }
QStringList WorkspacePage::briefWanted() const { return hasBrief() ? m_brief->wanted : QStringList(); }
QStringList WorkspacePage::briefPromised() const { return hasBrief() ? m_brief->promised : QStringList(); }
// Empty both without a brief and with a brief that has no fallback.
QString WorkspacePage::briefFallback() const { return hasBrief() ? m_brief->fallback.value_or(QString()) : QString(); }
QStringList WorkspacePage::briefToday() const { return hasBrief() ? m_brief->today : QStringList(); }

QVariantList WorkspacePage::briefPending() const
{
    QVariantList out;
    if (!hasBrief())
        return out;
    // The id is what the row hands back to `resolvePending`, so it must come from the same `id()`
    // that is compared there.
    for (const MeetingBrief::Pending& p : m_brief->pending)
        out << QVariantMap{{QStringLiteral("id"), p.id()}, {QStringLiteral("task"), p.task}, {QStringLiteral("owner"), p.owner}};
    return out;
}

void WorkspacePage::openPreviousMeeting()
{
    Navigation* navigation = m_workspace.inputs().navigation;
    // The brief may have no earlier meeting to open, and navigation may be missing; both are
    // checked before the call.
    if (hasBrief() && m_brief->previous && navigation)
        navigation->openMeeting(m_brief->previous, WorkspaceTab::Overview);
}

bool WorkspacePage::resolvePending(const QString& id)
{
    // An id that is no longer in the brief, such as one from a row drawn before a rebuild, matches
    // nothing below and gives false without a save.
    if (!m_brief)
        return false;
    for (const MeetingBrief::Pending& p : m_brief->pending)
        if (p.id() == id) {
            const MeetingBrief::Pending item = p; // the resolve rebuilds the brief
            // Must return straight away: the list this loop walks may be gone after the call.
            // Passing true means this path ticks a task and cannot open it again.
            return m_workspace.resolve(item, true);
        }
    return false;
}
