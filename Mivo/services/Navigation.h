#pragma once
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class AppSettings;
class LibraryServicing;
class Meeting;
class StatusLine;
class UserDefaults;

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
// open, and the moment the Recording tab seeks to when it next shows. Opening a meeting is the application's one
// way to do it: once attached, a meeting whose deletion can still be undone stays closed, the pinned files are
// applied, the meeting is kept as the last one opened and the main window is asked for.
//
//     navigation.attach({&status, &library, &settings, &defaults});
//     navigation.openMeeting(meeting, WorkspaceTab::Files);  // currentMeetingChanged, changed, tabChanged,
//                                                             // mainWindowWanted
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
    Q_PROPERTY(bool searchOverPage READ searchOverPage NOTIFY searchOpenChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)

public:
    // What opening a meeting reads and changes; none of it owned, all of it outlives the navigation.
    struct Inputs {
        // The meetings hidden while their deletion can be undone.
        StatusLine* status = nullptr;
        // Applies the pinned files and links to the meeting opened.
        LibraryServicing* library = nullptr;
        // The pins.
        AppSettings* settings = nullptr;
        // Keeps the last meeting opened ("workspace.last").
        UserDefaults* defaults = nullptr;
    };

    explicit Navigation(QObject* parent = nullptr);
    // Until attached, openMeeting only keeps the place.
    void attach(Inputs inputs);

    [[nodiscard]] AppSection section() const { return m_section; }
    void setSection(AppSection section);
    // Not owned: the store's record of the open meeting, null while none is open.
    [[nodiscard]] Meeting* currentMeeting() const { return m_currentMeeting; }
    [[nodiscard]] bool hasCurrentMeeting() const { return m_currentMeeting != nullptr; }
    void setCurrentMeeting(Meeting* meeting);
    [[nodiscard]] WorkspaceTab tab() const { return m_tab; }
    void setTab(WorkspaceTab tab);
    [[nodiscard]] bool searchOpen() const { return m_searchOpen; }
    // Closing search also ends its showing over another page.
    void setSearchOpen(bool open);
    // Search shows over a page other than Home (a meeting's, a section's) until the page gives way to Home: the
    // panel is drawn before the page change, which costs more than a frame.
    [[nodiscard]] bool searchOverPage() const { return m_searchOverPage; }
    // Opens search over the page shown now.
    void openSearchOverPage();
    // The page gave way (or another took its place): search shows as over any page again.
    void endSearchOverPage();
    // Seconds into the open meeting's recording, from a search hit; taken (and cleared) by the Recording tab.
    [[nodiscard]] std::optional<double> pendingSeek() const { return m_pendingSeek; }
    // Notifies on every assignment, equal or not: the Recording tab reads it again.
    void setPendingSeek(std::optional<double> seconds);
    // Clears the moment without notifying (the Recording tab took it).
    void clearPendingSeek() { m_pendingSeek.reset(); }

    // The meeting on `tab`, the section left as it is (see the class comment for what else it does once
    // attached; a null or hidden meeting then changes nothing).
    void openMeeting(Meeting* meeting, WorkspaceTab tab);
    // The key of the meeting opened last, kept across launches; none before the first.
    [[nodiscard]] std::optional<QString> lastMeetingKey() const;
    // The meeting of `key` is gone: it is no longer the last one opened.
    void forgetLastMeeting(const QString& key);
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
    // A meeting was opened: the main window comes forward.
    void mainWindowWanted();

private:
    // One log line for the page the window now shows ("ui: page recordings", "ui: page meeting files"), so a log
    // tells where the user was when something went wrong.
    void logPage() const;
    Inputs m_inputs;
    AppSection m_section = AppSection::Home;
    Meeting* m_currentMeeting = nullptr;
    WorkspaceTab m_tab = WorkspaceTab::Overview;
    bool m_searchOpen = false;
    bool m_searchOverPage = false;
    std::optional<double> m_pendingSeek;
};
