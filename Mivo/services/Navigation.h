#pragma once
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class Meeting;

// The sections of the main window, in sidebar order. Reached in QML as `AppSection.Home` and so on (QML finds
// only enumerators that start with a capital); settings, links and logs use the raw values ("home", ...).
namespace AppSections {
Q_NAMESPACE
QML_NAMED_ELEMENT(AppSection)
enum class Section { Home, Calendar, Recordings, Analytics, Settings };
Q_ENUM_NS(Section)

[[nodiscard]] QString rawValue(Section section);
// None for any text that is not exactly a raw value.
[[nodiscard]] std::optional<Section> fromRaw(const QString& raw);
[[nodiscard]] std::vector<Section> all();
// What the sidebar shows: every section, analytics only when the owner statistics are enabled.
[[nodiscard]] std::vector<Section> visible(bool ownerAnalyticsEnabled);
} // namespace AppSections
using AppSection = AppSections::Section;

// The tabs of a meeting's workspace, in display order; in QML `WorkspaceTab.Overview` and so on, elsewhere the
// raw values ("overview", ...).
namespace WorkspaceTabs {
Q_NAMESPACE
QML_NAMED_ELEMENT(WorkspaceTab)
enum class Tab { Overview, Teleprompter, Files, Recording, Summary, Notes };
Q_ENUM_NS(Tab)

[[nodiscard]] QString rawValue(Tab tab);
[[nodiscard]] std::optional<Tab> fromRaw(const QString& raw);
// All six, in display order.
[[nodiscard]] std::vector<Tab> visible();
} // namespace WorkspaceTabs
using WorkspaceTab = WorkspaceTabs::Tab;

// Where the user is in the main window: the section, the open meeting and its tab, whether the search sheet is
// open, and the moment the Recording tab seeks to when it next shows. Owned by the application model, which
// decides whether a meeting may open (and what opening it does besides); this object only keeps the place and
// reports each change.
//
//     navigation.openMeeting(meeting, WorkspaceTab::Files);  // currentMeetingChanged, changed, tabChanged
//     navigation.back();                                      // the meeting closes; again: the section goes Home
//
// Every setter notifies only when its value changes; a section or meeting change also emits changed() (what
// canGoBack reads). Main thread only.
class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the application model")
    Q_PROPERTY(AppSections::Section section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(WorkspaceTabs::Tab tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(bool hasCurrentMeeting READ hasCurrentMeeting NOTIFY currentMeetingChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen WRITE setSearchOpen NOTIFY searchOpenChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)

public:
    explicit Navigation(QObject* parent = nullptr);

    [[nodiscard]] AppSection section() const { return m_section; }
    void setSection(AppSection section);
    // Not owned: the store's record of the open meeting, null while none is open.
    [[nodiscard]] Meeting* currentMeeting() const { return m_currentMeeting; }
    [[nodiscard]] bool hasCurrentMeeting() const { return m_currentMeeting != nullptr; }
    void setCurrentMeeting(Meeting* meeting);
    [[nodiscard]] WorkspaceTab tab() const { return m_tab; }
    void setTab(WorkspaceTab tab);
    [[nodiscard]] bool searchOpen() const { return m_searchOpen; }
    void setSearchOpen(bool open);
    // Seconds into the open meeting's recording, from a search hit; taken (and cleared) by the Recording tab.
    [[nodiscard]] std::optional<double> pendingSeek() const { return m_pendingSeek; }
    // Notifies on every assignment, equal or not: the Recording tab reads it again.
    void setPendingSeek(std::optional<double> seconds);
    // Clears the moment without notifying (the Recording tab took it).
    void clearPendingSeek() { m_pendingSeek.reset(); }

    // The meeting on `tab`, the section left as it is.
    void openMeeting(Meeting* meeting, WorkspaceTab tab);
    // One step back: an open meeting closes, else a section other than Home goes Home, else nothing.
    [[nodiscard]] bool canGoBack() const { return m_currentMeeting != nullptr || m_section != AppSection::Home; }
    Q_INVOKABLE void back();

signals:
    void sectionChanged();
    void currentMeetingChanged();
    void tabChanged();
    void searchOpenChanged();
    void pendingSeekChanged();
    // The section or the open meeting changed.
    void changed();

private:
    AppSection m_section = AppSection::Home;
    Meeting* m_currentMeeting = nullptr;
    WorkspaceTab m_tab = WorkspaceTab::Overview;
    bool m_searchOpen = false;
    std::optional<double> m_pendingSeek;
};
