#include "workspace/Workspace.h"

#include "base/LogCategories.h"
#include "library/MeetingStore.h"
#include "workspace/WorkspacePage.h"

Workspace::Workspace(QObject* parent) : QObject(parent) {}

Workspace::~Workspace() = default;

void Workspace::attach(Inputs inputs)
{
    m_inputs = std::move(inputs);
    followCurrentMeeting();
}

void Workspace::detach()
{
    m_detached = true;
    m_inputs = Inputs{};
    m_islandMeeting = nullptr;
    m_islandBrief.reset();
    for (WorkspacePage* page : {m_page.get(), m_previousPage.get()})
        if (page)
            page->forgetMeeting();
}

void Workspace::refresh()
{
    if (m_detached)
        return;
    followCurrentMeeting();
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QPointer<Workspace> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self) {
            self->m_refreshQueued = false;
            self->refreshNow();
        }
    }, Qt::QueuedConnection);
}

void Workspace::libraryChanged()
{
    refresh();
}

void Workspace::refreshNow()
{
    if (m_detached)
        return;
    followCurrentMeeting();
    if (m_page)
        m_page->recompute();
}

void Workspace::followCurrentMeeting()
{
    Meeting* current = m_inputs.currentMeeting ? m_inputs.currentMeeting() : nullptr;
    if (current && current->isDeleted())
        current = nullptr;
    // No change, also while no meeting is open: every refresh on Home must not count as the next change and
    // drop the page that is still sliding out.
    if (m_page ? m_page->meeting() == current : current == nullptr)
        return;
    // A page belongs to one meeting: another meeting gets a page of its own. The last page shown is kept until
    // another one is left, so the page that slides out still reads its own meeting (also when the next meeting
    // opens from Home while it is still sliding out).
    if (m_page)
        m_previousPage = std::move(m_page);
    if (current)
        m_page = std::make_unique<WorkspacePage>(*this, current);
    emit pageChanged();
}

BriefContext Workspace::briefContext() const
{
    BriefContext context;
    context.account = m_inputs.account ? m_inputs.account() : std::nullopt;
    if (m_inputs.upcoming)
        context.upcoming = m_inputs.upcoming();
    return context;
}

std::optional<MeetingBrief> Workspace::brief(Meeting* meeting) const
{
    if (!meeting || meeting->isDeleted() || !m_inputs.store)
        return std::nullopt;
    return MeetingBriefs::brief(*meeting, *m_inputs.store, briefContext());
}

bool Workspace::resolve(const MeetingBrief::Pending& item, bool done)
{
    if (!m_inputs.store)
        return false;
    const bool saved = MeetingBriefs::resolve(item, done, *m_inputs.store);
    if (!saved) {
        qCInfo(lcWorkspace).noquote() << QStringLiteral("couldn't save a ticked task — the library did not take the change");
        setStatus(QStringLiteral("Couldn't save that — the task is still open."), StatusKind::error);
    }
    rebuildIslandBrief();
    refreshNow();
    return saved;
}

void Workspace::setIslandMeeting(Meeting* meeting)
{
    m_islandMeeting = meeting;
    rebuildIslandBrief();
}

void Workspace::rebuildIslandBrief()
{
    std::optional<MeetingBrief> next = m_islandMeeting ? brief(m_islandMeeting) : std::nullopt;
    if (next == m_islandBrief)
        return;
    m_islandBrief = std::move(next);
    emit islandBriefChanged();
}

void Workspace::setStatus(const QString& text, StatusKind kind) const
{
    if (m_inputs.setStatus)
        m_inputs.setStatus(text, kind);
}
