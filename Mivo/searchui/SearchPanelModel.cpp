#include "searchui/SearchPanelModel.h"

#include "base/DateFormat.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "search/MeetingSearch.h"
#include "search/SearchModelStore.h"
#include "searchui/SearchPreview.h"
#include "searchui/SearchRow.h"
#include "preferences/DisplayLabels.h"
#include "platform/FreedMemory.h"

#include <QCollator>
#include <utility>
#include <QLocale>
#include <map>

namespace {


QString trimmedSpaces(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text.at(from) == QLatin1Char(' ') || text.at(from) == QLatin1Char('\t')))
        ++from;
    while (to > from && (text.at(to - 1) == QLatin1Char(' ') || text.at(to - 1) == QLatin1Char('\t')))
        --to;
    return text.mid(from, to - from);
}

QString kindLabel(SearchKind kind)
{
    switch (kind) {
    case SearchKind::meeting:
        return QStringLiteral("Meetings");
    case SearchKind::transcript:
        return QStringLiteral("Transcripts");
    case SearchKind::note:
        return QStringLiteral("Notes");
    case SearchKind::document:
        return QStringLiteral("Files");
    case SearchKind::image:
        return QStringLiteral("Images");
    case SearchKind::video:
        return QStringLiteral("Videos");
    case SearchKind::all:
        break;
    }
    return QStringLiteral("All");
}

QVariantList markList(const MarkedText& text)
{
    QVariantList out;
    for (const MarkedText::Range& r : text.marks)
        out.append(QVariantMap{{QStringLiteral("start"), int(r.start)}, {QStringLiteral("length"), int(r.length)}});
    return out;
}

QVariantMap hint(const QString& key, const QString& label)
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("label"), label}};
}

} // namespace

SearchPanelModel::SearchPanelModel(QObject* parent) : QObject(parent) {}

SearchPanelModel::~SearchPanelModel() = default;

MeetingSearch* SearchPanelModel::search() const { return m_search; }

void SearchPanelModel::setHost(SearchHost* host)
{
    if (host == m_host)
        return;
    m_host = host;
    follow();
    emit hostChanged();
}

void SearchPanelModel::follow()
{
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_search = m_host ? m_host->search() : nullptr;
    if (m_host) {
        for (auto sig : {&SearchHost::callChanged, &SearchHost::modelStateChanged})
            m_connections.push_back(connect(m_host, sig, this, &SearchPanelModel::rebuild));
        // A meeting hidden for an undo, or back, changes what the search counts.
        m_connections.push_back(connect(m_host, &SearchHost::recordingsChanged, this, [this] {
            if (showRows() && !m_search->hitsComplete())
                m_search->find();
            rebuild();
        }));
    }
    if (m_search) {
        MeetingSearch* s = m_search;
        for (auto sig : {&MeetingSearch::queryChanged, &MeetingSearch::kindChanged, &MeetingSearch::scopeChanged})
            m_connections.push_back(connect(s, sig, this, &SearchPanelModel::searchChanged));
        m_connections.push_back(connect(s, &MeetingSearch::peopleModeChanged, this, [this] {
            listReset();
            rebuild();
        }));
        m_connections.push_back(connect(s, &MeetingSearch::hitsChanged, this, [this] {
            if (m_leaving) {
                m_stale = true;
                return;
            }
            rebuild();
            m_selected = std::min(m_selected, std::max(int(m_items.size()) - 1, 0));
            emit changed();
        }));
        for (auto sig : {&MeetingSearch::searchingChanged, &MeetingSearch::errorChanged, &MeetingSearch::busyChanged,
                         &MeetingSearch::readyChanged, &MeetingSearch::installedChanged,
                         &MeetingSearch::downloadingModelChanged, &MeetingSearch::fractionChanged})
            m_connections.push_back(connect(s, sig, this, &SearchPanelModel::rebuild));
    }
    showRows();
    rebuild();
}

bool SearchPanelModel::showRows()
{
    if (!m_search)
        return false;
    SearchShowing showing;
    showing.everything = false;
    showing.rows = m_limit;
    showing.weaker = m_showWeaker;
    if (m_host)
        showing.hidden = m_host->hiddenMeetingKeys();
    if (showing == m_search->showing())
        return false;
    m_search->setShowing(showing);
    return true;
}

size_t SearchPanelModel::resultCount() const
{
    if (m_search && !m_search->hitsComplete())
        return m_search->resultCount();
    return allHits().size();
}

size_t SearchPanelModel::strongCount() const
{
    if (m_search && !m_search->hitsComplete())
        return m_search->strongCount();
    return SearchPanel::strong(allHits()).size();
}

void SearchPanelModel::searchChanged()
{
    // A query typed into a closed panel that stayed (a preview's) is the panel in use again.
    if (m_leaving && hasQuery())
        m_leaving = false;
    listReset();
    rebuild();
    if (m_search)
        m_search->find();
}

void SearchPanelModel::listReset()
{
    m_limit = 40;
    m_selected = 0;
    m_showWeaker = false;
    m_pageOpen = false;
    m_openGroups.clear();
    showRows();
}

// --- Derived values ----------------------------------------------------------------------------------------

QString SearchPanelModel::query() const { return m_search ? m_search->query() : QString(); }

void SearchPanelModel::setQuery(const QString& text)
{
    if (m_search)
        m_search->setQuery(text);
}

bool SearchPanelModel::hasQuery() const { return !query().trimmed().isEmpty(); }

bool SearchPanelModel::scoped() const { return m_search && m_search->scopeKey() && m_search->scopeTitle(); }

QString SearchPanelModel::scopeTitle() const { return m_search ? m_search->scopeTitleText() : QString(); }

QString SearchPanelModel::placeholder() const
{
    return m_search && m_search->scopeKey() ? QStringLiteral("Search this meeting")
                                            : QStringLiteral("Search what was said, shown or shared");
}

bool SearchPanelModel::searching() const { return m_search && m_search->searching(); }

bool SearchPanelModel::peopleMode() const { return m_search && m_search->peopleMode(); }

std::vector<SearchHit> SearchPanelModel::allHits() const
{
    if (!m_search)
        return {};
    std::vector<SearchHit> hits = SearchPanel::collapsed(m_search->hits());
    // Meetings hidden for an undo are treated as removed.
    if (m_host)
        std::erase_if(hits, [&](const SearchHit& h) { return m_host->isHidden(h.source().meetingKey); });
    if (const auto& scope = m_search->scopeKey())
        std::erase_if(hits, [&](const SearchHit& h) { return h.source().meetingKey != *scope; });
    return hits;
}

std::vector<SearchHit> SearchPanelModel::shownHits() const
{
    std::vector<SearchHit> hits = m_showWeaker ? allHits() : SearchPanel::strong(allHits());
    if (hits.size() > size_t(m_limit))
        hits.resize(size_t(m_limit));
    return hits;
}

std::vector<SearchPanel::PersonEntry> SearchPanelModel::people() const
{
    if (!peopleMode() || !m_host || !m_host->store())
        return {};
    std::vector<SearchPanel::PersonEntry> entries;
    for (const MeetingStore::PersonMeetings& pair : m_host->store()->peopleDirectory(m_host->accountEmail())) {
        std::vector<Meeting*> meetings;
        for (Meeting* m : pair.meetings)
            if (!m_host->isHidden(m->key()))
                meetings.push_back(m);
        if (!meetings.empty())
            entries.push_back({pair.person->email(), pair.person->displayName(), std::move(meetings)});
    }
    entries = SearchPanel::merged(entries);
    if (const auto& scope = m_search->scopeKey())
        std::erase_if(entries, [&](const SearchPanel::PersonEntry& e) {
            return std::none_of(e.meetings.begin(), e.meetings.end(), [&](Meeting* m) { return m->key() == *scope; });
        });
    const QString q = query().trimmed();
    if (!q.isEmpty())
        std::erase_if(entries, [&](const SearchPanel::PersonEntry& e) {
            return !e.name.contains(q, Qt::CaseInsensitive) && !e.email.contains(q, Qt::CaseInsensitive);
        });
    return entries;
}

std::vector<SearchPanel::ResultGroup> SearchPanelModel::allGroups() const
{
    using SearchPanel::Item;
    if (peopleMode()) {
        std::vector<Item> items;
        for (SearchPanel::PersonEntry& e : people())
            items.push_back(Item::ofPerson(std::move(e)));
        if (items.empty())
            return {};
        return {{QStringLiteral("people"), hasQuery() ? QStringLiteral("People") : QStringLiteral("Everyone you've met"),
                 std::move(items), 0}};
    }
    if (hasQuery())
        return SearchPanel::grouped(shownHits());
    if (m_search && m_search->scopeKey())
        return {};
    std::vector<Item> items;
    if (m_host)
        for (Meeting* m : m_host->recordings())
            items.push_back(Item::recent(m));
    if (items.empty())
        return {};
    return {{QStringLiteral("recent"), QStringLiteral("Recordings"), std::move(items), 0}};
}

std::optional<SearchPanel::Item> SearchPanelModel::current() const
{
    if (m_selected < 0 || m_selected >= int(m_items.size()))
        return std::nullopt;
    return m_items[size_t(m_selected)];
}

SearchHost::ModelState SearchPanelModel::modelState() const
{
    return m_host ? m_host->modelState() : SearchHost::ModelState{};
}

bool SearchPanelModel::offersSmartSearch() const
{
    if (!hasQuery() || !m_search || m_search->installed() || peopleMode() || m_offerDismissed)
        return false;
    if (m_search->downloadingModel())
        return true;
    if (m_host && m_host->searchModelRequested())
        return true;
    if (m_search->searching())
        return false;
    return resultCount() < 3;
}

bool SearchPanelModel::duringCall() const { return m_host && m_host->duringCall(); }

QVariantList SearchPanelModel::filters() const
{
    const bool people = peopleMode();
    const SearchKind kind = m_search ? m_search->kind() : SearchKind::all;
    QVariantList out;
    const auto chip = [&](const QString& id, const QString& label, bool on) {
        out.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("label"), label}, {QStringLiteral("on"), on}});
    };
    chip(QStringLiteral("all"), QStringLiteral("All"), !people && kind == SearchKind::all);
    chip(QStringLiteral("people"), QStringLiteral("People"), people);
    for (SearchKind k : {SearchKind::meeting, SearchKind::note, SearchKind::document, SearchKind::image, SearchKind::video})
        chip(SearchKinds::rawValue(k), kindLabel(k), !people && kind == k);
    return out;
}

QString SearchPanelModel::selectedId() const
{
    const auto item = current();
    return item ? item->id() : QString();
}

QVariantMap SearchPanelModel::rowOf(const SearchPanel::Item& item, int position) const
{
    using Kind = SearchPanel::Item::Kind;
    QVariantMap row{{QStringLiteral("id"), item.id()}, {QStringLiteral("position"), position},
                    {QStringLiteral("quote"), false}, {QStringLiteral("marks"), QVariantList()}};
    switch (item.kind) {
    case Kind::recent: {
        Meeting* m = item.meeting;
        QString date = DateFormat::format(SearchPanel::shownDate(*m), QStringLiteral("d MMM"));
        if (m->isSample())
            date = QStringLiteral("Sample") + Labels::separator + date;
        if (m_host)
            if (const auto g = SearchPreviewPane::gist(*m, m_host->transcript(m)))
                date += Labels::separator + g->text;
        row[QStringLiteral("title")] = m->title();
        row[QStringLiteral("subtitle")] = date;
        break;
    }
    case Kind::hit: {
        const SearchPassage& p = item.hit.passage();
        row[QStringLiteral("badge")] = SearchResultRow::badge(p).value_or(QString());
        if (m_search && m_search->scopeKey()) {
            if (const auto snippet = SearchRow::snippet(p, query())) {
                row[QStringLiteral("title")] = snippet->text;
                row[QStringLiteral("quote")] = true;
            } else {
                row[QStringLiteral("title")] = SearchResultRow::scopedTitle(p);
            }
        } else {
            row[QStringLiteral("title")] = SearchRow::title(p);
            row[QStringLiteral("subtitle")] = SearchResultRow::subtitle(p);
        }
        break;
    }
    case Kind::person:
        row[QStringLiteral("title")] = item.person.name;
        row[QStringLiteral("subtitle")] = SearchPanel::together(item.person);
        row[QStringLiteral("faceEmail")] = item.person.email;
        row[QStringLiteral("faceName")] = item.person.name;
        break;
    }
    return row;
}

void SearchPanelModel::rebuild()
{
    if (m_leaving) {
        m_stale = true;
        return;
    }
    m_items.clear();
    m_groupRows.clear();
    const std::vector<SearchPanel::ResultGroup> groups = SearchPanel::folded(allGroups(), m_openGroups);
    const QStringList terms = SearchRow::terms(query());
    for (const SearchPanel::ResultGroup& g : groups) {
        QVariantList rows;
        for (SearchPanel::Item item : g.items) {
            // A transcript window's hit shows, plays and opens at its matched word rather than the window's start.
            if (item.kind == SearchPanel::Item::Kind::hit && m_host)
                item.hit = m_host->atMatchedWord(item.hit, terms);
            rows.append(rowOf(item, int(m_items.size())));
            m_items.push_back(item);
        }
        m_groupRows.append(QVariantMap{{QStringLiteral("id"), g.id}, {QStringLiteral("title"), g.title},
                                       {QStringLiteral("more"), g.more}, {QStringLiteral("rows"), rows}});
    }
    emit changed();
}

// --- Content, list controls, footer --------------------------------------------------------------------------

QString SearchPanelModel::content() const
{
    if (peopleMode())
        return people().empty() ? QStringLiteral("message") : QStringLiteral("panes");
    if (hasQuery()) {
        if (m_search && m_search->hits().empty()) {
            if (m_search->searching() || m_search->error())
                return QStringLiteral("message");
            const bool usable = (!m_search->busy() && m_search->ready()) || m_search->downloadingModel();
            return usable && offersSmartSearch() ? QStringLiteral("offer") : QStringLiteral("message");
        }
        return QStringLiteral("panes");
    }
    if (scoped() || !m_host || m_host->recordings().empty())
        return QStringLiteral("message");
    return QStringLiteral("panes");
}

QString SearchPanelModel::messageTitle() const
{
    const QString q = trimmedSpaces(query());
    if (peopleMode())
        return hasQuery() ? QStringLiteral("No one called \u201C") + q + QStringLiteral("\u201D")
                          : QStringLiteral("No people yet");
    if (hasQuery()) {
        if (content() == QStringLiteral("offer"))
            return QStringLiteral("No exact match for \u201C") + q + QStringLiteral("\u201D");
        if (m_search && m_search->hits().empty() && m_search->searching())
            return QStringLiteral("Searching\u2026");
        if (m_search && m_search->error())
            return QStringLiteral("Search couldn't finish");
        if (m_search && ((!m_search->busy() && m_search->ready()) || m_search->downloadingModel()))
            return QStringLiteral("No results for \u201C") + q + QStringLiteral("\u201D");
        return QStringLiteral("Still reading your library");
    }
    if (scoped())
        return QStringLiteral("Search inside \u201C") + scopeTitle() + QStringLiteral("\u201D");
    return QStringLiteral("Find anything you said or shared");
}

QString SearchPanelModel::messageDetail() const
{
    if (peopleMode())
        return hasQuery() ? QStringLiteral("Try a first name, or part of their email address.")
                          : QStringLiteral("People from your meetings' invites appear here.");
    if (hasQuery()) {
        if (content() == QStringLiteral("offer"))
            return QStringLiteral("Word search looks for these exact words.");
        if (m_search && m_search->hits().empty() && m_search->searching())
            return {};
        if (m_search && m_search->error())
            return QStringLiteral("Open Settings \u2192 Meetings \u2192 Search to try again.");
        if (m_search && ((!m_search->busy() && m_search->ready()) || m_search->downloadingModel())) {
            if (m_search->kind() != SearchKind::all)
                return QStringLiteral("Nothing in ") + kindLabel(m_search->kind()).toLower() + QStringLiteral(". Try All.");
            return QStringLiteral("Try fewer words, a person's name, or a phrase from the call.");
        }
        return QStringLiteral("Results appear here as soon as it finishes.");
    }
    if (scoped())
        return QStringLiteral("What was said, shown or shared: the transcript, summary, notes, talking points and files.");
    return QStringLiteral("Try a person's name, a phrase from a call, or a file name.");
}

QString SearchPanelModel::weakerLabel() const
{
    if (!hasQuery() || m_showWeaker || peopleMode())
        return {};
    const qsizetype weaker = qsizetype(resultCount() - strongCount());
    if (weaker <= 0)
        return {};
    return SearchPanel::counted(weaker, QStringLiteral("weaker match"), QStringLiteral("weaker matches"));
}

bool SearchPanelModel::showMoreOffered() const
{
    return hasQuery() && m_showWeaker && size_t(m_limit) < resultCount();
}

QVariantMap SearchPanelModel::status() const
{
    QVariantMap out{{QStringLiteral("kind"), QString()}, {QStringLiteral("text"), QString()},
                    {QStringLiteral("fraction"), 0.0}};
    if (!m_search)
        return out;
    const auto set = [&](const QString& kind, const QString& text) {
        out[QStringLiteral("kind")] = kind;
        out[QStringLiteral("text")] = text;
    };
    if (m_search->error()) {
        set(QStringLiteral("error"), QStringLiteral("Search isn't available right now."));
    } else if (duringCall() && !m_search->ready()) {
        set(QStringLiteral("plain"), QStringLiteral("Search pauses during calls."));
    } else if (m_search->downloadingModel()) {
        out[QStringLiteral("fraction")] = SearchPreviewPane::clampedFraction(m_search->fraction());
        set(QStringLiteral("download"), QStringLiteral("Getting smart search ready \u00B7 ")
                                            + QString::number(SearchPreviewPane::percent(m_search->fraction()))
                                            + QStringLiteral("% \u2014 word search works now"));
    } else if (m_search->busy()) {
        set(QStringLiteral("reading"), hasQuery() ? QStringLiteral("Reading your library \u2014 more results may appear")
                                                  : QStringLiteral("Reading your library\u2026"));
    } else if (!m_search->installed()) {
        set(QStringLiteral("words"), QStringLiteral("Exact words only."));
    } else if (peopleMode()) {
        set(QStringLiteral("plain"), SearchPanel::counted(qsizetype(people().size()), QStringLiteral("person"),
                                                          QStringLiteral("people")));
    } else if (hasQuery() && m_search->searching()) {
        set(QStringLiteral("plain"), QStringLiteral("Matching words\u2026"));
    } else if (hasQuery() && resultCount() > 0) {
        const size_t all = resultCount();
        QString text = SearchPanel::counted(qsizetype(all), QStringLiteral("result"), QStringLiteral("results"));
        const qsizetype weaker = qsizetype(all - strongCount());
        if (!m_showWeaker && weaker > 0)
            text += Labels::separator + QString::number(weaker) + QStringLiteral(" weaker");
        set(QStringLiteral("plain"), text);
    }
    return out;
}

QVariantList SearchPanelModel::hints() const
{
    using Kind = SearchPanel::Item::Kind;
    QVariantList out{hint(QStringLiteral("\u2191\u2193"), QStringLiteral("Move"))};
    const auto item = current();
    if (item && item->kind == Kind::person) {
        out.append(hint(QStringLiteral("\u21B5"), QStringLiteral("Latest meeting")));
    } else if (item && item->kind == Kind::recent) {
        out.append(hint(QStringLiteral("\u21B5"), QStringLiteral("Search inside")));
        out.append(hint(QStringLiteral("Ctrl+\u21B5"), QStringLiteral("Open")));
    } else if (item && item->hit.passage().source.kind != SearchKind::meeting) {
        out.append(hint(QStringLiteral("\u21B5"), QStringLiteral("Open")));
        out.append(hint(QStringLiteral("Ctrl+\u21B5"), QStringLiteral("Meeting")));
    } else {
        out.append(hint(QStringLiteral("\u21B5"), QStringLiteral("Open")));
    }
    out.append(hint(QStringLiteral("esc"), QStringLiteral("Close")));
    return out;
}

QVariantMap SearchPanelModel::offer() const
{
    using Kind = SearchHost::ModelState::Kind;
    const SearchHost::ModelState s = modelState();
    const QString words = QStringLiteral("Word search keeps working while it downloads.");
    QVariantMap out{{QStringLiteral("fraction"), SearchPreviewPane::clampedFraction(s.fraction)},
                    {QStringLiteral("hasFraction"), s.fraction.has_value()},
                    {QStringLiteral("licence"), SearchModelStore::licenceNotice},
                    {QStringLiteral("licenceAddress"), SearchModelStore::licenceAddress}};
    switch (s.kind) {
    case Kind::downloading:
        out[QStringLiteral("title")] = out[QStringLiteral("compactTitle")] = QStringLiteral("Getting smart search ready");
        out[QStringLiteral("detail")] = s.fraction ? QString::number(SearchPreviewPane::percent(s.fraction))
                                                         + QStringLiteral("%") + Labels::separator + words
                                                   : words;
        out[QStringLiteral("control")] = QStringLiteral("progress");
        break;
    case Kind::waiting:
        out[QStringLiteral("title")] = out[QStringLiteral("compactTitle")] = QStringLiteral("Smart search is waiting");
        out[QStringLiteral("detail")] = s.line + QLatin1Char('.');
        out[QStringLiteral("control")] = QStringLiteral("none");
        break;
    case Kind::download:
    case Kind::ready:
        out[QStringLiteral("title")] = QStringLiteral("Try smart search");
        out[QStringLiteral("compactTitle")] = QStringLiteral("Missing something?");
        out[QStringLiteral("detail")] = QStringLiteral("Smart search finds it by meaning, not only the exact words. ")
                                        + (m_host ? m_host->modelSize() : QString())
                                        + QStringLiteral(", runs on this computer.");
        out[QStringLiteral("control")] = s.kind == Kind::download ? QStringLiteral("buttons") : QStringLiteral("none");
        break;
    }
    return out;
}

// --- Operations ----------------------------------------------------------------------------------------------

void SearchPanelModel::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    m_pageOpen = false;
    emit changed();
}

void SearchPanelModel::setHovered(int index)
{
    if (index == m_hovered)
        return;
    m_hovered = index;
    emit hoveredChanged();
}

void SearchPanelModel::setPageOpen(bool open)
{
    if (open == m_pageOpen)
        return;
    m_pageOpen = open;
    emit changed();
}

void SearchPanelModel::appeared()
{
    if (m_leaving) {
        m_leaving = false;
        if (std::exchange(m_stale, false))
            rebuild();
    }
    emit focusField();
}

void SearchPanelModel::standBy()
{
    m_leaving = true;
    // A panel is made ahead after the launch's first refresh or a closed panel's teardown, and settles into the
    // blocks they freed, so the allocator can no longer give back the rest by itself: what is free goes back to
    // the system once the window has been quiet a while, by then the panel is drawn (the next frames, off screen).
    FreedMemory::ask();
}

void SearchPanelModel::left()
{
    if (m_host && m_search && !m_host->onHome())
        m_search->pause(false);
}

void SearchPanelModel::moveUp()
{
    if (!m_items.empty())
        setSelected(std::min(std::max(m_selected - 1, 0), int(m_items.size()) - 1));
}

void SearchPanelModel::moveDown()
{
    if (!m_items.empty())
        setSelected(std::min(std::max(m_selected + 1, 0), int(m_items.size()) - 1));
}

void SearchPanelModel::pressEscape()
{
    if (m_pageOpen) {
        setPageOpen(false);
        return;
    }
    if (hasQuery()) {
        clearQuery();
        return;
    }
    close();
}

void SearchPanelModel::clearQuery()
{
    if (!m_search)
        return;
    m_search->setQuery(QString());
    if (m_search->kind() != SearchKind::all)
        m_search->setKind(SearchKind::all);
    emit focusField();
}

void SearchPanelModel::close()
{
    // The panel leaves showing what it showed: the rows of the emptied search would be made only to go with it,
    // and would flash in for its leaving moment. It follows again when it comes back on screen.
    m_leaving = true;
    if (m_search) {
        m_search->setQuery(QString());
        m_search->setKind(SearchKind::all);
        m_search->setScopeKey(std::nullopt);
        m_search->setScopeTitle(std::nullopt);
        m_search->setPeopleMode(false);
    }
    if (m_host)
        m_host->closePanel();
}

void SearchPanelModel::open(bool meetingOnly)
{
    using Kind = SearchPanel::Item::Kind;
    const auto item = current();
    if (!item || !m_host)
        return;
    switch (item->kind) {
    case Kind::recent:
        if (meetingOnly) {
            Meeting* meeting = item->meeting;
            close();
            m_host->openMeeting(meeting);
        } else if (m_search) {
            m_search->setScopeKey(item->meeting->key());
            m_search->setScopeTitle(item->meeting->title());
            emit focusField();
        }
        break;
    case Kind::hit: {
        const SearchHit hit = item->hit;
        std::optional<QString> problem = m_host->isHidden(hit.passage().source.meetingKey)
                                             ? std::optional(QStringLiteral("This meeting was removed. Update search and try again."))
                                             : m_host->hitProblem(hit);
        if (problem) {
            if (m_search)
                m_search->setError(problem);
            return;
        }
        close();
        m_host->openHit(hit, meetingOnly);
        break;
    }
    case Kind::person:
        if (item->person.meetings.empty())
            return;
        {
            Meeting* meeting = item->person.meetings.front();
            close();
            m_host->openMeeting(meeting);
        }
        break;
    }
}

void SearchPanelModel::activate(int index)
{
    setSelected(index);
    open(false);
}

bool SearchPanelModel::deleteOnEmpty()
{
    if (!m_search || !query().isEmpty() || !m_search->scopeKey())
        return false;
    clearScope();
    return true;
}

void SearchPanelModel::clearScope()
{
    if (!m_search)
        return;
    m_search->setScopeKey(std::nullopt);
    m_search->setScopeTitle(std::nullopt);
    emit focusField();
}

void SearchPanelModel::chooseFilter(const QString& filter)
{
    if (!m_search)
        return;
    if (filter == QStringLiteral("people")) {
        if (!m_search->peopleMode())
            m_search->setPeopleMode(true);
        if (m_search->kind() != SearchKind::all)
            m_search->setKind(SearchKind::all);
    } else {
        const SearchKind kind = SearchKinds::fromRawValue(filter).value_or(SearchKind::all);
        if (m_search->peopleMode())
            m_search->setPeopleMode(false);
        if (m_search->kind() != kind)
            m_search->setKind(kind);
    }
    emit focusField();
}

void SearchPanelModel::unfold(const QString& groupId)
{
    m_openGroups.insert(groupId);
    rebuild();
}

void SearchPanelModel::showWeakerMatches()
{
    m_showWeaker = true;
    moreRows();
}

void SearchPanelModel::showMore()
{
    m_limit += 40;
    moreRows();
}

void SearchPanelModel::moreRows()
{
    // Hits past the leading ones the search gave are asked for again; the rows held show meanwhile.
    if (showRows() && !m_search->hitsComplete())
        m_search->find();
    rebuild();
}

void SearchPanelModel::dismissOffer()
{
    m_offerDismissed = true;
    emit changed();
}

void SearchPanelModel::acceptOffer()
{
    if (m_host)
        m_host->requestSearchModel();
}

void SearchPanelModel::openSettings()
{
    close();
    if (m_host)
        m_host->openSearchSettings();
}

Meeting* SearchPanelModel::meetingOfKey(const QString& key) const
{
    MeetingStore* store = m_host ? m_host->store() : nullptr;
    Meeting* meeting = store ? store->fetch(key) : nullptr;
    return meeting && !meeting->isDeleted() ? meeting : nullptr;
}

void SearchPanelModel::openPicked(const QString& meetingKey)
{
    Meeting* meeting = meetingOfKey(meetingKey);
    if (!meeting || !m_host)
        return;
    close();
    m_host->openMeeting(meeting);
}

// --- The preview pane's texts --------------------------------------------------------------------------------

namespace {

QVariantList peopleOf(Meeting* meeting)
{
    QVariantList out;
    if (!meeting)
        return out;
    std::vector<Person*> people = meeting->people();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(people.begin(), people.end(),
                     [&](Person* a, Person* b) { return collator.compare(a->displayName(), b->displayName()) < 0; });
    for (Person* p : people)
        out.append(QVariantMap{{QStringLiteral("email"), p->email()}, {QStringLiteral("name"), p->displayName()}});
    return out;
}

QVariantMap marked(const MarkedText& text)
{
    return {{QStringLiteral("text"), text.text}, {QStringLiteral("marks"), markList(text)}};
}

QString details(const Meeting& meeting)
{
    QString line = DateFormat::format(SearchPanel::shownDate(meeting), QStringLiteral("EEE d MMM yyyy"));
    if (meeting.startDate() && meeting.endDate()) {
        const qint64 minutes = meeting.startDate()->secsTo(*meeting.endDate()) / 60;
        QString length;
        if (minutes < 1)
            length = QString::number(std::max<qint64>(0, meeting.startDate()->secsTo(*meeting.endDate()))) + QStringLiteral("s");
        else if (minutes < 60)
            length = QString::number(minutes) + QStringLiteral(" min");
        else
            length = QString::number(minutes / 60) + QStringLiteral("h")
                     + (minutes % 60 ? QStringLiteral(" ") + QString::number(minutes % 60) + QStringLiteral("m") : QString());
        line += Labels::separator + length;
    }
    return line;
}

} // namespace

std::optional<SearchPassage> SearchPanelModel::visual(const SearchPassage& passage) const
{
    if (SearchPreviewPane::hasMedia(passage))
        return passage;
    const QStringList terms = SearchRow::terms(query());
    if (SearchRow::matchCount(passage.text, terms) < 2)
        return std::nullopt;
    Meeting* meeting = meetingOfKey(passage.source.meetingKey);
    std::vector<SearchPassage> hits;
    if (m_search) {
        // The meeting's hits in rank order: among the leading ones, then those that come with them.
        for (const std::vector<SearchHit>* list : {&m_search->hits(), &m_search->alongside()})
            for (const SearchHit& h : *list)
                if (h.source().meetingKey == passage.source.meetingKey) // the only hits related media come from
                    hits.push_back(h.passage());
    }
    return SearchPreviewPane::relatedMedia(
        passage, terms, hits, [&] { return m_host && meeting ? m_host->transcript(meeting) : std::vector<TranscriptLine>{}; },
        meeting && meeting->videoFilename());
}

QVariantMap SearchPanelModel::preview() const
{
    using Kind = SearchPanel::Item::Kind;
    const auto item = current();
    if (!item)
        return {{QStringLiteral("kind"), QString()}};
    const bool use24 = m_host && m_host->use24Hour();
    const QStringList terms = SearchRow::terms(query());
    QVariantMap out;
    switch (item->kind) {
    case Kind::hit: {
        const SearchPassage& p = item->hit.passage();
        const SearchSource& s = p.source;
        Meeting* meeting = meetingOfKey(s.meetingKey);
        const bool ownTitle = SearchRow::isFileKind(s.kind) && s.title != QStringLiteral("Recording");
        out[QStringLiteral("kind")] = QStringLiteral("hit");
        out[QStringLiteral("headline")] = ownTitle ? s.title : s.meetingTitle;
        out[QStringLiteral("subtitle")] = ownTitle ? s.meetingTitle + Labels::separator + SearchPreviewPane::when(s.date, use24)
                                                   : SearchPreviewPane::when(s.date, use24);
        out[QStringLiteral("sample")] = meeting && meeting->isSample();
        out[QStringLiteral("people")] = peopleOf(meeting);
        out[QStringLiteral("names")] = meeting && !meeting->people().empty() ? QString() : s.people;
        const SearchPreviewPane::Reason reason = SearchPreviewPane::reason(p, query());
        out[QStringLiteral("reasonSymbol")] = reason.symbol;
        out[QStringLiteral("reasonText")] = reason.text;
        if (const auto snippet = SearchRow::snippet(p, query()))
            out[QStringLiteral("snippet")] = marked(*snippet);
        if (s.kind != SearchKind::note && meeting && m_host)
            if (const auto g = SearchPreviewPane::gist(*meeting, m_host->transcript(meeting)))
                out[QStringLiteral("gist")] = QVariantMap{{QStringLiteral("label"), g->label},
                                                          {QStringLiteral("text"), g->text},
                                                          {QStringLiteral("marks"), markList(SearchRow::marked(g->text, terms))}};
        out[QStringLiteral("primaryTitle")] = SearchPreviewPane::primaryTitle(p);
        out[QStringLiteral("secondary")] = s.kind != SearchKind::meeting;
        if (const auto v = visual(p)) {
            const bool playable = SearchPreviewPane::playable(*v);
            out[QStringLiteral("visualId")] = v->id;
            out[QStringLiteral("visualKind")] = SearchKinds::rawValue(v->source.kind);
            out[QStringLiteral("playable")] = playable;
            out[QStringLiteral("glyph")] = SearchPreviewPane::kindGlyph(v->source.kind);
            out[QStringLiteral("hasUrl")] = v->source.url.has_value();
            out[QStringLiteral("tip")] = playable ? QStringLiteral("Play from here")
                                                  : QStringLiteral("See it large, with the match marked");
            out[QStringLiteral("time")] = playable && v->seconds ? SearchRow::clock(*v->seconds) : QString();
            out[QStringLiteral("seconds")] = v->seconds.value_or(0);
            out[QStringLiteral("page")] = v->page.value_or(0);
            out[QStringLiteral("pageTitle")] = SearchRow::title(*v);
        }
        break;
    }
    case Kind::recent: {
        Meeting* m = item->meeting;
        out[QStringLiteral("kind")] = QStringLiteral("recent");
        out[QStringLiteral("headline")] = m->title();
        out[QStringLiteral("subtitle")] = SearchPreviewPane::when(SearchPanel::shownDate(*m), use24);
        out[QStringLiteral("sample")] = m->isSample();
        out[QStringLiteral("people")] = peopleOf(m);
        out[QStringLiteral("names")] = QString();
        if (m_host)
            if (const auto g = SearchPreviewPane::gist(*m, m_host->transcript(m)))
                out[QStringLiteral("gist")] = QVariantMap{{QStringLiteral("label"), g->label},
                                                          {QStringLiteral("text"), g->text},
                                                          {QStringLiteral("marks"), markList(SearchRow::marked(g->text, terms))}};
        QVariantList contents;
        for (const SearchPreviewPane::Content& c : SearchPreviewPane::contents(*m))
            contents.append(QVariantMap{{QStringLiteral("symbol"), c.symbol}, {QStringLiteral("text"), c.text}});
        out[QStringLiteral("contents")] = contents;
        break;
    }
    case Kind::person: {
        const SearchPanel::PersonEntry& e = item->person;
        out[QStringLiteral("kind")] = QStringLiteral("person");
        out[QStringLiteral("name")] = e.name;
        out[QStringLiteral("email")] = e.email;
        out[QStringLiteral("count")] = e.meetings.size() == 1
                                           ? QStringLiteral("1 meeting together")
                                           : QString::number(e.meetings.size()) + QStringLiteral(" meetings together");
        QVariantList meetings;
        for (Meeting* m : e.meetings)
            meetings.append(QVariantMap{{QStringLiteral("key"), m->key()},
                                        {QStringLiteral("title"), m->title()},
                                        {QStringLiteral("details"), details(*m)},
                                        {QStringLiteral("recorded"), bool(m->videoFilename() || m->audioFilename())}});
        out[QStringLiteral("meetings")] = meetings;
        break;
    }
    }
    return out;
}

std::optional<SearchPassage> SearchPanelModel::currentVisual() const
{
    const auto item = current();
    if (!item || item->kind != SearchPanel::Item::Kind::hit)
        return std::nullopt;
    return visual(item->hit.passage());
}

bool SearchPanelModel::selectId(const QString& id)
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id() == id) {
            setSelected(int(i));
            return true;
        }
    }
    return false;
}
