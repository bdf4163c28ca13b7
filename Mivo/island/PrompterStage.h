#pragma once
#include "base/TimeSource.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <optional>

enum class PrompterPace;
#include "island/IslandState.h"
class Meeting;

// The rolling teleprompter's stage: a window of fixed height over the script, in which the script moves up at a
// constant speed. The stage keeps the maths; its view draws one linear animation per stretch of rolling
// (`rollStarted`), a short glide per jump (`glided`) and otherwise holds the content where `pinned` puts it.
// Where the content is while it rolls is worked out from the roll's start time, start offset and speed on the
// shared clock, never by counting frames.
//
// Terms: the reading line lies 34 points below the stage's top; a prompt's position is the offset that puts the
// top of its paragraph on the reading line (never below 0); the offset is how far the content has moved up; the
// greatest offset is the content's height less the stage's (0 for a short script). Every offset is kept within
// 0 … greatest.
//
// With an island set, the stage follows it: it moves while the island says the roll moves, applies its jumps and
// restarts (those made before the stage existed are not applied), reports the end and a move away from it, and
// hands back the prompt at its reading line when it goes, so the stepped script goes on from there.
//
// Basic usage (the rolling script view):
//
//     PrompterStage { island: root.island; stageHeight: height; onPinned: (o) => content.y = -o }
//     stage.reportLayout(content.implicitHeight, [0, 120, 260])   // the height and the prompts' tops
//
// Thread rule: main thread only. Its delayed steps run on the shared time source and hold the stage weakly.
class PrompterStage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(IslandState* island READ island WRITE setIsland NOTIFY islandChanged)
    Q_PROPERTY(double stageHeight READ stageHeight WRITE setStageHeight NOTIFY geometryChanged)
    Q_PROPERTY(double docHeight READ docHeight NOTIFY geometryChanged)
    Q_PROPERTY(double speed READ speed WRITE setSpeed NOTIFY speedChanged)
    Q_PROPERTY(bool moving READ moving WRITE setMoving NOTIFY movingChanged)
    Q_PROPERTY(int startPrompt READ startPrompt WRITE setStartPrompt NOTIFY startPromptChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(double offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool placed READ placed NOTIFY placedChanged)
    Q_PROPERTY(bool rolling READ rolling NOTIFY rollingChanged)
    Q_PROPERTY(bool edgeTop READ edgeTop NOTIFY edgesChanged)
    Q_PROPERTY(bool edgeBottom READ edgeBottom NOTIFY edgesChanged)

public:
    // The reading line's depth, how far ahead a prompt counts as reached, how far behind a step back skips one,
    // how far past the offset a prompt still counts as read when handing back, and where the top fade starts.
    static constexpr double readingLine = 34, reachedAhead = 4, skipBehind = 24, handBackSlack = 8, topFadeAt = 14;
    // The glide of a jump and the pause before the roll resumes after it, in seconds.
    static constexpr double glideSeconds = 0.32, resumeAfterGlide = 0.34;

    explicit PrompterStage(QObject* parent = nullptr);
    ~PrompterStage() override;

    // Points per second at a text size and pace: the size kept within 14…28 (not a number: 14), lines of
    // 1.2 s + 4 s / 14, 520 / (2.3 s) words a line (at least 2), 200, 380 or 560 words a minute.
    [[nodiscard]] static double speedFor(double fontSize, PrompterPace pace);
    Q_INVOKABLE [[nodiscard]] static double speedForPace(double fontSize, const QString& pace);

    [[nodiscard]] IslandState* island() const { return m_island; }
    void setIsland(IslandState* island);
    [[nodiscard]] double stageHeight() const { return m_stageHeight; }
    void setStageHeight(double height);
    [[nodiscard]] double docHeight() const { return m_docHeight; }
    [[nodiscard]] double speed() const { return m_speed; }
    // A change of more than 0.01 while rolling carries on from the live offset at the new speed.
    void setSpeed(double speed);
    [[nodiscard]] bool moving() const { return m_moving; }
    // Becoming true starts the roll; becoming false freezes it where it is.
    void setMoving(bool moving);
    [[nodiscard]] int startPrompt() const { return m_startPrompt; }
    // Read once, when the content is first placed.
    void setStartPrompt(int prompt);
    [[nodiscard]] bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool value);

    [[nodiscard]] double offset() const { return m_offset; }
    [[nodiscard]] bool placed() const { return m_placed; }
    [[nodiscard]] bool rolling() const { return m_run.has_value(); }
    [[nodiscard]] bool edgeTop() const { return m_edgeTop; }
    [[nodiscard]] bool edgeBottom() const { return m_edgeBottom; }
    [[nodiscard]] double greatestOffset() const;
    // Where the content is now: the offset, or while rolling where the roll has carried it.
    [[nodiscard]] double liveOffset() const;
    // The prompt's position; 0 for a prompt whose top is not known.
    [[nodiscard]] double position(int prompt) const;

    // The content's measured height (changes of 0.5 points or less are ignored) and the tops of its prompts'
    // first lines (index i is prompt i; a missing one is null). The first report that finds both heights places
    // the content at the start prompt.
    Q_INVOKABLE void reportLayout(double height, const QVariantList& tops);
    void reportTops(const std::map<int, double>& tops);
    void reportHeight(double height);

    // A jump of the island: a number of prompts forward (or back), or a number of points back toward the top.
    void jumpPrompts(int count);
    void jumpPoints(double points);
    // The restart: back to the top, gliding; rolls again when moving.
    Q_INVOKABLE void restart() { move(0, true); }
    // A wheel turn over the stage: a notched wheel's delta counts 10 points a step, a precise one a point.
    Q_INVOKABLE void wheel(double delta, bool precise);
    // Places the content at `target` (kept within bounds); gliding when `animated`, reduce motion is off and the
    // distance is over a point. Moving away from the end reports it; a move while moving resumes the roll.
    void move(double target, bool animated);
    void start();
    void freeze();
    // The prompt at the reading line: of the prompts positioned at most 8 points past the live offset, the one
    // with the greatest position (of equals, the earliest); prompt 0 when none.
    Q_INVOKABLE int handBack();

signals:
    void islandChanged();
    void geometryChanged();
    void speedChanged();
    void movingChanged();
    void startPromptChanged();
    void reduceMotionChanged();
    void offsetChanged();
    void placedChanged();
    void rollingChanged();
    void edgesChanged();
    // The view holds the content at `offset`, stopping any animation.
    void pinned(double offset);
    // The view animates the content linearly from `from` to `to` over `seconds`, and leaves it there.
    void rollStarted(double from, double to, double seconds);
    // The content already stands at `to`; the view glides it there from `from`.
    void glided(double from, double to, double seconds);
    // The content was placed: the view shows it, fading in when `fade`.
    void shown(bool fade);
    // The roll reached the end, or a move left it.
    void ended();
    void leftEnd();

private:
    struct Run {
        double began; // seconds on the shared clock
        double from;
        double speed;
    };
    [[nodiscard]] static double clock();
    void pin(double offset);
    void report();
    void placeIfReady();
    void cancel(TimeSource::Token& token);
    void cancelWork();
    void followIsland();
    void reachEnd();

    QPointer<IslandState> m_island;
    double m_stageHeight = 0;
    double m_docHeight = 0;
    double m_offset = 0;
    std::map<int, double> m_tops;
    double m_speed = 8;
    bool m_moving = false;
    bool m_placed = false;
    bool m_reduceMotion = false;
    int m_startPrompt = 0;
    std::optional<Run> m_run;
    bool m_edgeTop = false;
    bool m_edgeBottom = true;
    TimeSource::Token m_endWork = 0;
    TimeSource::Token m_resumeWork = 0;
    TimeSource::Token m_fadeWork = 0;
    // The island's last jump and restart seen: those made before the stage followed it are not applied.
    int m_lastJump = 0;
    int m_lastRestart = 0;
    // The island's meeting when the content was placed: a hand-back goes only to the same meeting.
    const Meeting* m_meeting = nullptr;
};
