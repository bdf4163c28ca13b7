/*
 * Holds the viewer's optional state and passes every change of it through `set`, which corrects
 * the index, compares old with new and, on a difference, switches the player before emitting
 * `changed`. Stepping and present mode alter a copy and hand it back, so that comparison still has
 * the old state to work with. What the viewer shows is worked out on each read from the current
 * resource. Window calls come after the state is set, so the window finds the new one.
 */
#include "files/ViewerState.h"

#include "library/MeetingStore.h"
#include "library/Models.h"
#include "recordings/PlaybackModel.h"
#include "services/LinkOpening.h"

#include <QFileInfo>
#include <algorithm>

bool ViewerState::State::operator==(const State& other) const
{
    if (index != other.index || presenting != other.presenting || resources.size() != other.resources.size())
        return false;
    // Compared by id, so a resource whose name or file changed still counts as equal; the size
    // check above keeps the index within both lists.
    for (std::size_t i = 0; i < resources.size(); ++i)
        if (resources[i]->id() != other.resources[i]->id())
            return false;
    return true;
}

ViewerState::ViewerState(Inputs inputs, QObject* parent) : QObject(parent), m_in(std::move(inputs)) {}

void ViewerState::set(std::optional<State> state)
{
    // An empty list counts as closed. An open state therefore has at least one resource, and the
    // upper bound of the clamp is never below 0: with three resources, index 7 becomes 2 and -1
    // becomes 0.
    if (state && state->resources.empty())
        state.reset();
    if (state)
        state->index = std::clamp(state->index, 0, static_cast<int>(state->resources.size()) - 1);
    // Must come before the move, which replaces the old state. The new one is stored even when
    // equal, since its pointers may differ while the ids match.
    const bool same = state.has_value() == m_state.has_value() && (!state || *state == *m_state);
    m_state = std::move(state);
    if (!same) {
        followCurrent();
        emit changed();
    }
}

void ViewerState::followCurrent()
{
    // `content` reads "missing" for a video without a file address, so no player is made for it.
    const QString id = isOpen() && content() == QLatin1String("video") ? currentId() : QString();
    // Toggling present mode keeps the id, so a running video is not restarted. A video that got no
    // player is tried again on the next change.
    if (id == m_playingId && (id.isEmpty() || m_playback))
        return;
    m_playingId = id;
    if (m_playback) {
        m_playback->stop();
        // Deleted later because readers may hold the old pointer until `playbackChanged` reaches
        // them.
        m_playback->deleteLater();
        m_playback = nullptr;
    }
    const QUrl address = id.isEmpty() ? QUrl() : source();
    if (address.isLocalFile() && m_in.makePlayer)
        m_playback = m_in.makePlayer(address.toLocalFile(), this);
    emit playbackChanged();
}

PlaybackModel* ViewerState::startedPlayer(const QString& path, QObject* parent)
{
    PlaybackModel* playback = PlaybackModel::load(path, parent);
    playback->togglePlay();
    return playback;
}

void ViewerState::togglePlayback()
{
    if (m_playback && content() == QLatin1String("video"))
        m_playback->togglePlay();
}

void ViewerState::open(State state)
{
    state.presenting = false;
    set(std::move(state));
    // `set` leaves no state for an empty list, and then no window is shown.
    if (m_state && m_in.windows)
        m_in.windows->showViewer(*this);
}

Resource* ViewerState::current() const
{
    if (!m_state || m_state->resources.empty())
        return nullptr;
    return m_state->resources[static_cast<std::size_t>(m_state->index)];
}

QString ViewerState::currentId() const
{
    const Resource* r = current();
    return r ? r->idText() : QString();
}

QString ViewerState::name() const
{
    const Resource* r = current();
    return r ? r->name() : QString();
}

QString ViewerState::counter() const
{
    return m_state ? QString::number(m_state->index + 1) + QStringLiteral(" of ") + QString::number(count()) : QString();
}

QUrl ViewerState::source() const
{
    const Resource* r = current();
    if (!r || r->isDeleted() || !m_in.store)
        return {};
    return m_in.store->fileURL(r).value_or(QUrl());
}

QString ViewerState::content() const
{
    const Resource* r = current();
    if (!r)
        return {};
    const QUrl address = source();
    if (address.isEmpty())
        return QStringLiteral("missing");
    if (m_in.checkFiles && address.isLocalFile() && !QFileInfo::exists(address.toLocalFile()))
        return QStringLiteral("missing");
    const auto kind = r->kind();
    if (kind == Resource::Kind::image)
        return QStringLiteral("image");
    if (kind == Resource::Kind::video)
        return QStringLiteral("video");
    return QStringLiteral("other");
}

QString ViewerState::notice() const
{
    const Resource* r = current();
    if (!r)
        return {};
    const QString what = content();
    if (what == QLatin1String("missing"))
        return QStringLiteral("The file for \u201C") + r->name() + QStringLiteral("\u201D is missing from this computer.");
    if (what == QLatin1String("other"))
        return r->name() + QStringLiteral(" opens in its own app.");
    return {};
}

void ViewerState::back()
{
    if (m_state && m_state->index > 0) {
        State next = *m_state;
        --next.index;
        set(std::move(next));
    }
}

void ViewerState::forward()
{
    if (m_state && m_state->index + 1 < count()) {
        State next = *m_state;
        ++next.index;
        set(std::move(next));
    }
}

std::optional<QUrl> ViewerState::joinLink(const QString& text)
{
    // Text without a scheme, such as "room/42", parses as a bare path with no host and gives none.
    const QUrl link(text.trimmed(), QUrl::StrictMode);
    const QString scheme = link.scheme().toLower();
    if (!link.isValid() || link.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return link;
}

void ViewerState::togglePresenting()
{
    if (!m_state)
        return;
    State next = *m_state;
    next.presenting = !next.presenting;
    const bool on = next.presenting;
    set(std::move(next));
    // Asked first, so a window already in the wanted mode is left alone.
    if (m_in.windows && m_in.windows->viewerFullScreen() != on)
        m_in.windows->setViewerFullScreen(on);
    // Leaving present mode ends here; the call link is opened only on entering.
    if (!on)
        return;
    const Meeting* meeting = m_in.shown.presenting();
    if (!meeting || meeting->url().isEmpty())
        return;
    if (const auto link = joinLink(meeting->url()); link && m_in.links)
        m_in.links->openJoinLink(*link);
}

// The state goes first: should hiding the window lead to `windowClosed`, that second `set` finds
// nothing to change and emits nothing.
void ViewerState::close()
{
    set(std::nullopt);
    if (m_in.windows)
        m_in.windows->hideViewer();
}

void ViewerState::openCurrentExternally()
{
    const QUrl address = source();
    if (!address.isEmpty() && m_in.links)
        m_in.links->openExternally(address);
}

void ViewerState::windowClosed() { set(std::nullopt); }

void ViewerState::closeShowingAnyOf(const std::set<QUuid>& ids)
{
    if (!m_state)
        return;
    for (const Resource* r : m_state->resources)
        if (ids.count(r->id())) {
            // `close` destroys the list this loop walks, so the return must follow at once.
            close();
            return;
        }
}
