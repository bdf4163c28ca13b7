#pragma once
// The search panel's state and everything its views show, from the controller's ranked hits and the panel's own
// view state (selection, hover, limit, weaker matches, open groups, the dismissed offer, the page view): the
// grouped rows, the content state with its messages, the footer's status line and key hints, the filters, and
// the operations behind the field's keys (Escape, Return, Ctrl+Return, Delete on an empty field, Up, Down).
// Every change of query, kind or scope resets the list and asks the controller to search again; a change of
// people mode resets without a search.
//
// Usage (main thread):
//     SearchPanelModel panel;  panel.setHost(&host);   // the application's SearchHost
//     panel.appeared();                                 // the panel came on screen
//     panel.setQuery(u"budget"_s);                      // the controller searches ~0.22 s later
//     panel.moveDown(); panel.open(false);              // Return on the second entry
//
// Thread rule: main thread only.
#include "searchui/SearchHost.h"
#include "searchui/SearchPanel.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class MeetingSearch;

class SearchPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SearchHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY changed)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY changed)
    Q_PROPERTY(QString scopeTitle READ scopeTitle NOTIFY changed)
    Q_PROPERTY(bool scoped READ scoped NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QVariantList filters READ filters NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY changed)
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY changed)
    // The row under the pointer. Its own signal: a row that loses the pointer because the list is hidden writes
    // it while the list's visibility is being bound, and the panel's `changed` would feed that binding again.
    Q_PROPERTY(int hovered READ hovered WRITE setHovered NOTIFY hoveredChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(bool pageOpen READ pageOpen WRITE setPageOpen NOTIFY changed)
    Q_PROPERTY(bool offerDismissed READ offerDismissed NOTIFY changed)
    // The content area: "panes" or "message" (with its title and detail) or "offer" (no exact match).
    Q_PROPERTY(QString content READ content NOTIFY changed)
    Q_PROPERTY(QString messageTitle READ messageTitle NOTIFY changed)
    Q_PROPERTY(QString messageDetail READ messageDetail NOTIFY changed)
    // The controls under the list: "Show 4 more" buttons live in the groups; these are the weaker matches
    // button's label (empty: not offered), whether "Show more" is offered, and the compact offer.
    Q_PROPERTY(QString weakerLabel READ weakerLabel NOTIFY changed)
    Q_PROPERTY(bool showMoreOffered READ showMoreOffered NOTIFY changed)
    Q_PROPERTY(bool compactOffer READ compactOffer NOTIFY changed)
    Q_PROPERTY(bool offersSmartSearch READ offersSmartSearch NOTIFY changed)
    // The footer: the status line {kind, text, fraction} (kind: "", "error", "plain", "download", "reading",
    // "words") and the key hints [{key, label}].
    Q_PROPERTY(QVariantMap status READ status NOTIFY changed)
    Q_PROPERTY(QVariantList hints READ hints NOTIFY changed)
    // The smart-search card for the current model state: {title, compactTitle, detail, control} (control:
    // "buttons", "progress", "none") and {fraction, hasFraction}.
    Q_PROPERTY(QVariantMap offer READ offer NOTIFY changed)
    // What the preview pane shows for the current entry (SearchPreviewPane rules): {kind: "", "hit", "recent",
    // "person"} and that kind's texts.
    Q_PROPERTY(QVariantMap preview READ preview NOTIFY changed)

public:
    explicit SearchPanelModel(QObject* parent = nullptr);
    ~SearchPanelModel() override;

    [[nodiscard]] SearchHost* host() const { return m_host; }
    void setHost(SearchHost* host);
    [[nodiscard]] MeetingSearch* search() const;

    // --- Derived values -------------------------------------------------------------------------------------
    [[nodiscard]] QString query() const;
    void setQuery(const QString& text);
    [[nodiscard]] bool hasQuery() const;
    [[nodiscard]] bool scoped() const;
    [[nodiscard]] QString scopeTitle() const;
    [[nodiscard]] QString placeholder() const;
    [[nodiscard]] bool searching() const;
    [[nodiscard]] std::vector<SearchHit> allHits() const;
    [[nodiscard]] std::vector<SearchHit> shownHits() const;
    [[nodiscard]] std::vector<SearchPanel::PersonEntry> people() const;
    [[nodiscard]] std::vector<SearchPanel::ResultGroup> allGroups() const;
    [[nodiscard]] const std::vector<SearchPanel::Item>& items() const { return m_items; }
    [[nodiscard]] std::optional<SearchPanel::Item> current() const;
    [[nodiscard]] bool offersSmartSearch() const;
    [[nodiscard]] bool duringCall() const;

    [[nodiscard]] QVariantList filters() const;
    [[nodiscard]] QVariantList groups() const { return m_groupRows; }
    [[nodiscard]] int itemCount() const { return int(m_items.size()); }
    [[nodiscard]] int selected() const { return m_selected; }
    void setSelected(int index);
    [[nodiscard]] int hovered() const { return m_hovered; }
    void setHovered(int index);
    [[nodiscard]] QString selectedId() const;
    [[nodiscard]] bool pageOpen() const { return m_pageOpen; }
    void setPageOpen(bool open);
    [[nodiscard]] bool offerDismissed() const { return m_offerDismissed; }
    [[nodiscard]] int limit() const { return m_limit; }
    [[nodiscard]] bool showWeaker() const { return m_showWeaker; }
    [[nodiscard]] const QSet<QString>& openGroups() const { return m_openGroups; }

    [[nodiscard]] QString content() const;
    [[nodiscard]] QString messageTitle() const;
    [[nodiscard]] QString messageDetail() const;
    [[nodiscard]] QString weakerLabel() const;
    [[nodiscard]] bool showMoreOffered() const;
    [[nodiscard]] bool compactOffer() const { return offersSmartSearch() && !allHits().empty(); }
    [[nodiscard]] QVariantMap status() const;
    [[nodiscard]] QVariantList hints() const;
    [[nodiscard]] QVariantMap offer() const;
    [[nodiscard]] QVariantMap preview() const;
    // The current hit's passage whose media the pane shows, or none.
    [[nodiscard]] std::optional<SearchPassage> currentVisual() const;
    // The passage whose media the pane shows for a hit's passage, or none.
    [[nodiscard]] std::optional<SearchPassage> visual(const SearchPassage& passage) const;

    // --- Operations -----------------------------------------------------------------------------------------
    // The panel came on screen / left it (the controller is paused unless the window is on Home). A closed panel
    // keeps its rows and state as they were until it appears again.
    Q_INVOKABLE void appeared();
    // Made ahead and kept off screen: it keeps the rows it was made with, and makes them again when it comes on
    // screen only if the search or the library changed meanwhile.
    Q_INVOKABLE void standBy();
    Q_INVOKABLE void left();
    Q_INVOKABLE void moveUp();
    Q_INVOKABLE void moveDown();
    // Escape: closes the page view, else clears the query and the kind, else closes the panel.
    Q_INVOKABLE void pressEscape();
    Q_INVOKABLE void close();
    // Return (false) and Ctrl+Return (true) on the current entry.
    Q_INVOKABLE void open(bool meetingOnly);
    // A double click: selects the row, then opens it like Return.
    Q_INVOKABLE void activate(int index);
    Q_INVOKABLE void clearQuery();
    // Delete with nothing typed and a scope: the scope goes; answers whether the key was taken.
    Q_INVOKABLE bool deleteOnEmpty();
    Q_INVOKABLE void clearScope();
    // A filter chip: "all", "people" or a kind's raw value.
    Q_INVOKABLE void chooseFilter(const QString& filter);
    Q_INVOKABLE void unfold(const QString& groupId);
    Q_INVOKABLE void showWeakerMatches();
    Q_INVOKABLE void showMore();
    Q_INVOKABLE void dismissOffer();
    // "Try smart search" and "Turn on smart search".
    Q_INVOKABLE void acceptOffer();
    // The status line's "Settings": the settings page on its Meetings section.
    Q_INVOKABLE void openSettings();
    // A meeting picked in a person's list: the panel closes and the meeting opens.
    Q_INVOKABLE void openPicked(const QString& meetingKey);
    // Selects the entry with this id; whether there is one.
    Q_INVOKABLE bool selectId(const QString& id);
    // The entry's data as its row shows it (tests, and the preview pane's bindings).
    [[nodiscard]] QVariantMap rowOf(const SearchPanel::Item& item, int position) const;

signals:
    void hostChanged();
    void changed();
    void hoveredChanged();
    // The field should take the keyboard focus.
    void focusField();

private:
    void follow();
    void rebuild();
    // Hands the controller the rules of this list (rows, weaker matches, hidden meetings); whether they changed.
    bool showRows();
    void moreRows();
    // The counts of the status line: every hit's, as the controller counted them when its hits are only the
    // leading ones, else counted here over them.
    [[nodiscard]] size_t resultCount() const;
    [[nodiscard]] size_t strongCount() const;
    void listReset();
    void searchChanged();
    [[nodiscard]] bool peopleMode() const;
    [[nodiscard]] SearchHost::ModelState modelState() const;
    [[nodiscard]] Meeting* meetingOfKey(const QString& key) const;

    QPointer<SearchHost> m_host;
    QPointer<MeetingSearch> m_search;
    std::vector<QMetaObject::Connection> m_connections;
    int m_selected = 0;
    int m_hovered = -1;
    int m_limit = 40;
    bool m_showWeaker = false;
    QSet<QString> m_openGroups;
    bool m_offerDismissed = false;
    bool m_pageOpen = false;
    // Closed and leaving the screen, or made ahead off it: rows are not made again (`m_stale` once they would
    // have been).
    bool m_leaving = false;
    bool m_stale = false;
    int m_lastHitCount = 0;
    std::vector<SearchPanel::Item> m_items;
    QVariantList m_groupRows;
};
