/*
 * Keeps the main window's place (section, open meeting, tab, search state and a pending seek
 * position) and announces changes through signals. The setters for section, meeting and tab
 * compare first, then store, log and emit, so a listener that reads back sees the new value.
 * openMeeting moves the tab itself and hands the meeting to setCurrentMeeting; once inputs are
 * attached it also turns hidden meetings away, applies pins and stores the key that lastMeetingKey
 * reads later.
 */
#include "services/Navigation.h"

#include "base/LogCategories.h"
#include "library/Models.h"
#include "platform/UserDefaults.h"
#include "services/AppSettings.h"
#include "services/LibraryServicing.h"
#include "services/StatusLine.h"

namespace {
// The user default that keeps the meeting opened last.
const QString lastMeetingDefault = QStringLiteral("workspace.last");
struct SectionName {
    AppSection section;
    const char* raw;
};
// The order here is the order all() and visible() return. A section without an entry would be
// absent from both lists, and rawValue would give "home" for it.
constexpr SectionName sectionNames[] = {{AppSection::Home, "home"},
                                        {AppSection::Calendar, "calendar"},
                                        {AppSection::Recordings, "recordings"},
                                        {AppSection::Analytics, "analytics"},
                                        {AppSection::Settings, "settings"}};
struct TabName {
    WorkspaceTab tab;
    const char* raw;
};
constexpr TabName tabNames[] = {{WorkspaceTab::Overview, "overview"},   {WorkspaceTab::Teleprompter, "teleprompter"},
                                {WorkspaceTab::Files, "files"},         {WorkspaceTab::Recording, "recording"},
                                {WorkspaceTab::Summary, "summary"},     {WorkspaceTab::Notes, "notes"}};
// Runs during static initialization for the sake of the call alone. It has to stay below
// lastMeetingDefault, since objects in one source file are initialized in the order they are
// defined.
[[maybe_unused]] const bool navigationKeysDeclared = StoredKeys::declare({lastMeetingDefault});
} // namespace

namespace AppSections {
QString rawValue(AppSection section)
{
    for (const auto& n : sectionNames)
        if (n.section == section)
            return QString::fromLatin1(n.raw);
    return QStringLiteral("home");
}
// The comparison is exact and case-sensitive: "home" gives Home, while "Home" or an empty text
// gives none.
std::optional<AppSection> fromRaw(const QString& raw)
{
    for (const auto& n : sectionNames)
        if (raw == QLatin1String(n.raw))
            return n.section;
    return std::nullopt;
}
std::vector<AppSection> all()
{
    std::vector<AppSection> out;
    for (const auto& n : sectionNames)
        out.push_back(n.section);
    return out;
}
std::vector<AppSection> visible(bool ownerAnalyticsEnabled)
{
    std::vector<AppSection> out;
    for (const auto& n : sectionNames)
        if (n.section != AppSection::Analytics || ownerAnalyticsEnabled)
            out.push_back(n.section);
    return out;
}
} // namespace AppSections

namespace WorkspaceTabs {
QString rawValue(WorkspaceTab tab)
{
    for (const auto& n : tabNames)
        if (n.tab == tab)
            return QString::fromLatin1(n.raw);
    return QStringLiteral("overview");
}
std::optional<WorkspaceTab> fromRaw(const QString& raw)
{
    for (const auto& n : tabNames)
        if (raw == QLatin1String(n.raw))
            return n.tab;
    return std::nullopt;
}
std::vector<WorkspaceTab> visible()
{
    std::vector<WorkspaceTab> out;
    for (const auto& n : tabNames)
        out.push_back(n.tab);
    return out;
}
} // namespace WorkspaceTabs

Navigation::Navigation(QObject* parent) : QObject(parent) {}

void Navigation::setSection(AppSection section)
{
    if (section == m_section)
        return;
    m_section = section;
    logPage();
    emit sectionChanged();
    emit changed();
}

// Compares pointers only, and null closes the meeting. The tab is left as it was, so the next
// meeting set through here shows the tab used last.
void Navigation::setCurrentMeeting(Meeting* meeting)
{
    if (meeting == m_currentMeeting)
        return;
    m_currentMeeting = meeting;
    logPage();
    emit currentMeetingChanged();
    emit changed();
}

void Navigation::setTab(WorkspaceTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    // The page line names the tab only while a meeting is open; otherwise it would just repeat the
    // section's line.
    if (m_currentMeeting)
        logPage();
    emit tabChanged();
}

void Navigation::logPage() const
{
    qCInfo(lcUi).noquote() << (m_currentMeeting ? QStringLiteral("page meeting ") + WorkspaceTabs::rawValue(m_tab)
                                                : QStringLiteral("page ") + AppSections::rawValue(m_section));
}

void Navigation::setSearchOpen(bool open)
{
    // Opening a search that is already open stops here and keeps the over-page flag; a close goes
    // on while either flag is set.
    if (open == m_searchOpen && (open || !m_searchOverPage))
        return;
    m_searchOpen = open;
    if (!open)
        m_searchOverPage = false;
    emit searchOpenChanged();
}

void Navigation::openSearchOverPage()
{
    if (m_searchOpen && m_searchOverPage)
        return;
    // Both properties notify through searchOpenChanged, so both flags are set before the one
    // signal; a listener never reads a half-made change.
    m_searchOverPage = true;
    m_searchOpen = true;
    emit searchOpenChanged();
}

void Navigation::endSearchOverPage()
{
    if (!m_searchOverPage)
        return;
    m_searchOverPage = false;
    emit searchOpenChanged();
}

void Navigation::setPendingSeek(std::optional<double> seconds)
{
    m_pendingSeek = seconds;
    emit pendingSeekChanged();
}

void Navigation::attach(Inputs inputs) { m_inputs = inputs; }

void Navigation::openMeeting(Meeting* meeting, WorkspaceTab tab)
{
    // Settings alone does not count as attached, as they are read only for the library's pins.
    // Unattached, a null meeting is accepted and closes the open one.
    const bool attached = m_inputs.status || m_inputs.library || m_inputs.defaults;
    if (attached) {
        // A meeting whose deletion can still be undone stays closed: it is deleted when the window lapses.
        if (!meeting || (m_inputs.status && m_inputs.status->hiddenMeetingKeys().contains(meeting->key())))
            return;
        if (m_inputs.library && m_inputs.settings)
            m_inputs.library->applyPins(m_inputs.settings->current().pinnedResources, meeting);
    }
    // The tab is taken before the meeting is announced: the meeting's page is made as it opens and shows the tab
    // read then (one read after would make the previous tab's view first, then this one's).
    const bool tabMoves = tab != m_tab;
    m_tab = tab;
    // setCurrentMeeting logs the page with the tab already moved. Reopening the same meeting on
    // another tab skips that call, so the line is written here; on the same tab nothing is logged.
    if (meeting != m_currentMeeting)
        setCurrentMeeting(meeting);
    else if (tabMoves && m_currentMeeting)
        logPage();
    if (tabMoves)
        emit tabChanged();
    if (!attached)
        return;
    // The meeting cannot be null here: the attached path returned on null above, and the
    // unattached one has just left.
    if (m_inputs.defaults)
        m_inputs.defaults->setValue(lastMeetingDefault, meeting->key());
    emit mainWindowWanted();
}

std::optional<QString> Navigation::lastMeetingKey() const
{
    const QVariant last = m_inputs.defaults ? m_inputs.defaults->value(lastMeetingDefault) : QVariant();
    return last.isValid() ? std::optional(last.toString()) : std::nullopt;
}

void Navigation::forgetLastMeeting(const QString& key)
{
    // Removed only when the stored key matches, so deleting some other meeting leaves the last one
    // opened in place.
    if (m_inputs.defaults && m_inputs.defaults->value(lastMeetingDefault).toString() == key)
        m_inputs.defaults->remove(lastMeetingDefault);
}

// From a meeting opened over Calendar, the first call closes the meeting and shows Calendar, the
// second goes Home and a third does nothing.
void Navigation::back()
{
    if (m_currentMeeting)
        setCurrentMeeting(nullptr);
    else if (m_section != AppSection::Home)
        setSection(AppSection::Home);
}
