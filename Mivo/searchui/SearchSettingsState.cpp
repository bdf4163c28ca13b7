/*
 * Turns the state of the host's search into the text, control and progress of one settings line.
 * Each getter reads the search afresh and nothing is cached, so a single changed signal is enough
 * to refresh every property. The setHost function ties that signal to the host and its search; act
 * and left pass the user's side back to them. Without a host or a search the getters give empty,
 * false or zero values, apart from control, which says "update".
 */
#include "searchui/SearchSettingsState.h"

#include "search/MeetingSearch.h"
#include "searchui/SearchPreview.h"

SearchSettingsState::SearchSettingsState(QObject* parent) : QObject(parent) {}

void SearchSettingsState::setHost(SearchHost* host)
{
    if (host == m_host)
        return;
    // Without this the former host and its search would go on triggering changed.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_host = host;
    if (m_host) {
        m_connections.push_back(connect(m_host, &SearchHost::callChanged, this, &SearchSettingsState::changed));
        if (MeetingSearch* s = m_host->search())
            for (auto sig : {&MeetingSearch::busyChanged, &MeetingSearch::downloadingModelChanged, &MeetingSearch::errorChanged,
                             &MeetingSearch::fractionChanged, &MeetingSearch::countsChanged})
                m_connections.push_back(connect(s, sig, this, &SearchSettingsState::changed));
    }
    emit changed();
}

bool SearchSettingsState::updating() const
{
    MeetingSearch* s = m_host ? m_host->search() : nullptr;
    // A model download can keep the search busy too, but it isn't an update that act may cancel.
    return s && s->busy() && !s->downloadingModel();
}

QString SearchSettingsState::detail() const
{
    MeetingSearch* s = m_host ? m_host->search() : nullptr;
    if (!s)
        return {};
    // The order sets the priority: a failure hides the pause, and the pause hides a running
    // update.
    if (s->error())
        return *s->error();
    if (m_host->duringCall())
        return QStringLiteral("Paused during calls.");
    if (updating())
        return QStringLiteral("Reading your meetings, transcripts and files.");
    QString line = QStringLiteral("Updates by itself while Home is open.");
    if (const int n = s->warningCount(); n > 0)
        line += QStringLiteral(" %1 %2 can only be found by name.").arg(n).arg(n == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    return line;
}

bool SearchSettingsState::warning() const
{
    MeetingSearch* s = m_host ? m_host->search() : nullptr;
    return s && s->error();
}

QString SearchSettingsState::control() const
{
    if (updating())
        return QStringLiteral("progress");
    return warning() ? QStringLiteral("retry") : QStringLiteral("update");
}

bool SearchSettingsState::buttonEnabled() const
{
    MeetingSearch* s = m_host ? m_host->search() : nullptr;
    if (!s || m_host->duringCall())
        return false;
    // A retry stays possible while the model downloads; a plain update has to wait.
    return warning() || !s->downloadingModel();
}

bool SearchSettingsState::hasFraction() const
{
    MeetingSearch* s = m_host ? m_host->search() : nullptr;
    return s && s->fraction().has_value();
}

double SearchSettingsState::fraction() const
{
    MeetingSearch* s = m_host ? m_host->search() : nullptr;
    // Zero also stands for no search; hasFraction tells whether a fraction is known.
    return s ? SearchPreviewPane::clampedFraction(s->fraction()) : 0;
}

QString SearchSettingsState::percent() const
{
    MeetingSearch* s = m_host ? m_host->search() : nullptr;
    return s ? QString::number(SearchPreviewPane::percent(s->fraction())) + QLatin1Char('%') : QString();
}

void SearchSettingsState::act()
{
    MeetingSearch* s = m_host ? m_host->search() : nullptr;
    if (!s)
        return;
    // Cancelling comes before the buttonEnabled check, so it also works during a call.
    if (updating()) {
        s->pause(true);
        return;
    }
    if (!buttonEnabled())
        return;
    // The old error is cleared first, so the line stops showing it once the new attempt begins.
    if (s->error())
        s->setError(std::nullopt);
    m_host->refreshSearch(false);
}

void SearchSettingsState::left()
{
    MeetingSearch* s = m_host ? m_host->search() : nullptr;
    if (s && s->busy())
        s->pause(false);
}
