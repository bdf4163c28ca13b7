/*
 * Rolls a script past a reading line and keeps track of how far it has moved. While it rolls, the
 * offset is computed from the clock and the run's starting point, and signals such as `pinned`,
 * `rollStarted` and `glided` tell the view what to show. `pin` is where an offset settles:
 * `start`, `freeze` and `move` go through it, and it ends the current run. Island changes arrive
 * through `followIsland`, and rolling waits until both the script's and the stage's heights are
 * known. Delayed work is held in tokens that must be cancelled before a new course is set.
 */
#include "island/PrompterStage.h"

#include "island/IslandState.h"
#include "preferences/Settings.h"

#include <algorithm>
#include <cmath>

PrompterStage::PrompterStage(QObject* parent) : QObject(parent) {}

PrompterStage::~PrompterStage()
{
    cancelWork();
    cancel(m_fadeWork);
    // The stage goes with the roll, the fold or another panel: the stepped script goes on where it was read,
    // unless the island has meanwhile been armed for another meeting.
    if (m_island && m_placed && m_island->meeting() == m_meeting)
        m_island->handBackPrompt(handBack());
}

// Turns a reading pace into points per second: line height times lines read per second. At size 14
// a line is 20.8 high and holds about 16.1 words, so 380 words a minute gives about 8.2.
double PrompterStage::speedFor(double fontSize, PrompterPace pace)
{
    // NaN is caught separately because `std::clamp` would pass it through.
    const double s = std::isnan(fontSize) ? 14.0 : std::clamp(fontSize, 14.0, 28.0);
    const double lineHeight = 1.2 * s + 4 * s / 14;
    const double wordsPerLine = std::max(520 / (2.3 * s), 2.0);
    double wordsPerMinute = 380;
    switch (pace) {
    case PrompterPace::slow: wordsPerMinute = 200; break;
    case PrompterPace::normal: wordsPerMinute = 380; break;
    case PrompterPace::fast: wordsPerMinute = 560; break;
    }
    return lineHeight * (wordsPerMinute / 60) / wordsPerLine;
}

double PrompterStage::speedForPace(double fontSize, const QString& pace)
{
    // An unknown pace name counts as normal.
    return speedFor(fontSize, prompterPaceFromRaw(pace).value_or(PrompterPace::normal));
}

double PrompterStage::clock()
{
    return static_cast<double>(TimeSource::shared().now().toMSecsSinceEpoch()) / 1000.0;
}

void PrompterStage::cancel(TimeSource::Token& token)
{
    if (token)
        TimeSource::shared().cancel(token);
    // Zero means nothing is scheduled, so cancelling twice does no harm.
    token = 0;
}

void PrompterStage::cancelWork()
{
    // The fade work is left out: its callback only calls `report`, which reads the current state,
    // so callers cancel it where they need to.
    cancel(m_endWork);
    cancel(m_resumeWork);
}

// --- Inputs -----------------------------------------------------------------------------------------------------

void PrompterStage::setIsland(IslandState* island)
{
    if (island == m_island)
        return;
    if (m_island)
        disconnect(m_island, nullptr, this, nullptr);
    m_island = island;
    if (island) {
        // Requests made before the stage followed the island are not applied.
        m_lastJump = island->prompterJump().nonce();
        m_lastRestart = island->prompterRestartNonce();
        m_startPrompt = island->scrollLine();
        m_meeting = island->meeting();
        connect(island, &IslandState::prompterChanged, this, &PrompterStage::followIsland);
        connect(island, &IslandState::prompterMovingChanged, this, &PrompterStage::followIsland);
        connect(island, &IslandState::controlsChanged, this, &PrompterStage::followIsland);
        connect(this, &PrompterStage::ended, island, [this] {
            if (m_island)
                m_island->setPrompterAtEnd(true);
        });
        connect(this, &PrompterStage::leftEnd, island, [this] {
            if (m_island && m_island->prompterAtEnd())
                m_island->setPrompterAtEnd(false);
        });
        // Takes over the island's present speed and movement at once, without waiting for its next
        // signal.
        followIsland();
    }
    emit islandChanged();
}

void PrompterStage::followIsland()
{
    if (!m_island)
        return;
    // Speed comes first and movement last, so a roll that starts here begins at the new speed and
    // from the offset after any jump.
    setSpeed(m_island->prompterSpeed());
    const IslandState::PrompterJump& jump = m_island->prompterJump();
    if (jump.nonce() != m_lastJump) {
        // Noted before acting, so that if the jump's signals lead back here the same request is
        // not applied twice.
        m_lastJump = jump.nonce();
        if (jump.kind() == IslandState::PrompterJump::Kind::prompts)
            jumpPrompts(static_cast<int>(jump.amount()));
        else if (jump.kind() == IslandState::PrompterJump::Kind::points)
            jumpPoints(jump.amount());
    }
    if (m_island->prompterRestartNonce() != m_lastRestart) {
        m_lastRestart = m_island->prompterRestartNonce();
        restart();
    }
    setMoving(m_island->prompterMoving());
}

void PrompterStage::setStageHeight(double height)
{
    if (height == m_stageHeight)
        return;
    m_stageHeight = height;
    emit geometryChanged();
    placeIfReady();
    if (m_run) {
        // Re-aimed at the new greatest offset on the next turn.
        QPointer<PrompterStage> self(this);
        // This work has no token to cancel it by, so the callback checks again that a roll is
        // still going.
        TimeSource::shared().schedule(0, [self] {
            if (self && self->m_run)
                self->start();
        });
    } else if (m_placed && m_offset > greatestOffset()) {
        // A taller stage lowers the greatest offset: with a script of 1000, growing from 200 to
        // 400 takes it from 800 to 600, and an offset of 700 is pulled back to 600.
        pin(greatestOffset());
    } else if (m_placed) {
        report();
    }
}

void PrompterStage::setSpeed(double speed)
{
    if (std::abs(speed - m_speed) <= 0.01)
        return;
    // The running roll keeps its own copy of the speed, so `start` first settles where the old
    // speed had brought it. A roll from 100 at 8 points per second goes on from 180 after ten
    // seconds, without a leap.
    m_speed = speed;
    emit speedChanged();
    if (m_run)
        start();
}

void PrompterStage::setMoving(bool moving)
{
    if (moving == m_moving)
        return;
    m_moving = moving;
    emit movingChanged();
    if (moving)
        start();
    else
        freeze();
}

void PrompterStage::setStartPrompt(int prompt)
{
    if (prompt == m_startPrompt)
        return;
    m_startPrompt = prompt;
    emit startPromptChanged();
}

void PrompterStage::setReduceMotion(bool value)
{
    if (value == m_reduceMotion)
        return;
    m_reduceMotion = value;
    emit reduceMotionChanged();
}

// --- Geometry ---------------------------------------------------------------------------------------------------

double PrompterStage::greatestOffset() const { return std::max(0.0, m_docHeight - m_stageHeight); }

double PrompterStage::liveOffset() const
{
    if (!m_run)
        return m_offset;
    // `m_offset` stays at the roll's starting point while it runs, so code that needs the present
    // place must ask here.
    const double at = m_run->from + m_run->speed * (clock() - m_run->began);
    return std::clamp(at, 0.0, greatestOffset());
}

double PrompterStage::position(int prompt) const
{
    const auto it = m_tops.find(prompt);
    // The offset that brings the prompt's top to the reading line. Prompts close to the start
    // share 0, and so does one whose top is not known.
    return it == m_tops.end() ? 0.0 : std::max(it->second - readingLine, 0.0);
}

void PrompterStage::reportLayout(double height, const QVariantList& tops)
{
    std::map<int, double> known;
    for (int i = 0; i < tops.size(); ++i)
        if (tops[i].isValid() && !tops[i].isNull())
            known[i] = tops[i].toDouble();
    // Tops go in before the height, because the height may trigger the placement, which needs the
    // start prompt's top.
    reportTops(known);
    reportHeight(height);
}

void PrompterStage::reportTops(const std::map<int, double>& tops)
{
    for (const auto& [prompt, top] : tops)
        m_tops[prompt] = top;
    placeIfReady();
}

void PrompterStage::reportHeight(double height)
{
    // Differences of half a point or less are ignored, so small layout changes do not restart the
    // roll.
    if (std::abs(height - m_docHeight) <= 0.5)
        return;
    m_docHeight = height;
    emit geometryChanged();
    // A roll that was running goes on over the new length; one that placing just started needs nothing more.
    const bool wasRolling = m_run.has_value();
    placeIfReady();
    if (wasRolling) {
        start();
    } else if (!m_run) {
        if (m_offset > greatestOffset())
            pin(greatestOffset());
        else if (m_placed)
            report();
    }
}

void PrompterStage::placeIfReady()
{
    // Placement happens once and needs both heights, whichever arrives last.
    if (m_placed || m_docHeight <= 0 || m_stageHeight <= 0)
        return;
    // Set before `start` is called below, which does nothing on a stage not yet placed.
    m_placed = true;
    if (m_island)
        m_meeting = m_island->meeting();
    // A start prompt near the end stops at the greatest offset, leaving no empty space under the
    // script.
    pin(std::min(position(m_startPrompt), greatestOffset()));
    emit placedChanged();
    if (m_moving)
        start();
    emit shown(m_startPrompt != 0);
}

// Drops the run, so callers read `liveOffset` beforehand. `pinned` goes out even when the offset
// is unchanged; the other two signals need a real change.
void PrompterStage::pin(double offset)
{
    const bool wasRolling = m_run.has_value();
    m_run.reset();
    const double clamped = std::clamp(offset, 0.0, greatestOffset());
    const bool moved = clamped != m_offset;
    m_offset = clamped;
    emit pinned(m_offset);
    if (moved)
        emit offsetChanged();
    if (wasRolling)
        emit rollingChanged();
    report();
}

void PrompterStage::report()
{
    // During a roll `m_offset` still holds the starting point, so the top edge also looks at the
    // live offset. The bottom edge stays until the final `pin`.
    const bool top = m_offset > 1 || (m_run && liveOffset() > topFadeAt);
    const bool bottom = m_offset < greatestOffset() - 1;
    if (top == m_edgeTop && bottom == m_edgeBottom)
        return;
    m_edgeTop = top;
    m_edgeBottom = bottom;
    emit edgesChanged();
}

// --- Rolling ----------------------------------------------------------------------------------------------------

void PrompterStage::start()
{
    cancelWork();
    // Settles the present place before anything else, so calling `start` during a roll continues
    // from there with a fresh end time.
    pin(liveOffset());
    if (!m_moving || !m_placed)
        return;
    const double remaining = greatestOffset() - m_offset;
    if (remaining > 0.5 && m_speed > 0) {
        // With 600 points left at 8 per second the roll takes 75 s.
        const double seconds = remaining / m_speed;
        m_run = Run{clock(), m_offset, m_speed};
        emit rollingChanged();
        emit rollStarted(m_offset, greatestOffset(), seconds);
        report();
        QPointer<PrompterStage> self(this);
        cancel(m_fadeWork);
        // Looks at the edges again once the roll has passed `topFadeAt`; the extra 0.05 s gets it
        // beyond the limit, which `report` compares strictly. With 4 points to go at 8 per second
        // that is 550 ms.
        if (m_offset <= topFadeAt)
            m_fadeWork = TimeSource::shared().schedule(std::llround(((topFadeAt - m_offset) / m_speed + 0.05) * 1000), [self] {
                if (!self)
                    return;
                self->m_fadeWork = 0;
                self->report();
            });
        m_endWork = TimeSource::shared().schedule(std::llround(seconds * 1000), [self] {
            if (!self)
                return;
            self->m_endWork = 0;
            if (self->m_run) {
                // Puts the offset exactly on the end, however early or late the timer fired.
                self->pin(self->greatestOffset());
                self->reachEnd();
            }
        });
    } else if (m_docHeight > 0) {
        // With half a point or less to go there is nothing to roll, and the end is announced at
        // once.
        reachEnd();
    }
}

void PrompterStage::reachEnd() { emit ended(); }

void PrompterStage::freeze()
{
    cancelWork();
    cancel(m_fadeWork);
    pin(liveOffset());
}

void PrompterStage::move(double target, bool animated)
{
    cancelWork();
    // Read before `pin` drops the run; the glide needs it as its starting point.
    const double old = liveOffset();
    const double to = std::clamp(target, 0.0, greatestOffset());
    // The offset is at its target immediately, and a glide is only what the view shows on the way
    // there.
    pin(to);
    if (to < greatestOffset() - 0.5 && m_docHeight >= m_stageHeight)
        emit leftEnd();
    const bool glide = animated && !m_reduceMotion && std::abs(to - old) > 1;
    if (glide)
        emit glided(old, to, glideSeconds);
    if (m_moving) {
        QPointer<PrompterStage> self(this);
        // The roll waits for a glide to finish, otherwise it resumes on the next turn. Further
        // moves cancel this work first, so a burst of wheel steps resumes once, after the last.
        m_resumeWork = TimeSource::shared().schedule(glide ? std::llround(resumeAfterGlide * 1000) : 0, [self] {
            if (!self)
                return;
            self->m_resumeWork = 0;
            self->start();
        });
    }
}

void PrompterStage::jumpPrompts(int count)
{
    double c = liveOffset();
    std::vector<double> positions;
    for (const auto& entry : m_tops)
        positions.push_back(position(entry.first));
    // The map is ordered by prompt number, while both loops below rely on ascending positions.
    std::sort(positions.begin(), positions.end());
    for (int i = 0; i < count; ++i) {
        const auto next = std::find_if(positions.begin(), positions.end(), [c](double p) { return p > c + reachedAhead; });
        // Past the last prompt a step goes to the end. From 0 with prompts at 120 and 300, three
        // steps give 120, 300 and the greatest offset, provided `reachedAhead` is smaller than
        // those gaps.
        c = next == positions.end() ? greatestOffset() : *next;
    }
    for (int i = 0; i < -count; ++i) {
        double before = 0;
        // The last match is the nearest prompt behind; with none, the step goes to the top.
        for (double p : positions)
            if (p < c - skipBehind)
                before = p;
        c = before;
    }
    move(c, true);
}

// Positive points go back towards the top, as a positive wheel delta does.
void PrompterStage::jumpPoints(double points) { move(liveOffset() - points, false); }

void PrompterStage::wheel(double delta, bool precise)
{
    // Precise deltas are taken as points; others are steps of 10 points, so 3 moves by 30.
    const double d = precise ? delta : delta * 10;
    if (d == 0)
        return;
    move(liveOffset() - d, false);
}

// Finds the last prompt that has reached the reading line, allowing `handBackSlack`. At offset 200
// with positions 0, 120 and 300 that is prompt 1, unless the slack reaches 300.
int PrompterStage::handBack()
{
    cancelWork();
    const double b = liveOffset();
    int best = 0;
    // Below any position, so that a prompt at 0 can win. Of prompts sharing a position the lowest
    // number is kept.
    double bestPosition = -1;
    for (const auto& entry : m_tops) {
        const double p = position(entry.first);
        if (p <= b + handBackSlack && p > bestPosition) {
            best = entry.first;
            bestPosition = p;
        }
    }
    return best;
}
