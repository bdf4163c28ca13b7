#pragma once
#include "library/ScriptSpan.h"
#include "prompter/Prompter.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

#include "island/IslandFollower.h"
#include "island/IslandState.h"
class Meeting;
class MeetingStore;

// The island's script cut for reading: one paragraph per text line, grouped into prompts by blank lines, each
// line cut into runs (plain words with their trailing space, and marked stretches: highlights, links and files).
// Positions are those of the editor: a span's start and length count UTF-16 units of the script, and a character
// (a grapheme cluster) lies inside a span when its first unit does.
//
// Marks that overlap (a highlight over a link) show once: the stretch goes to the span that starts first, and
// the later span keeps only the characters left to it, so every character of a line is shown exactly once.
//
// A plain value; any thread.
struct RichScript {
    struct Run {
        QString text;
        std::optional<ScriptSpan> span; // none: plain text
        bool operator==(const Run&) const = default;
    };
    struct Paragraph {
        int promptIndex = 0;
        int ordinal = 0; // the line within its prompt
        std::vector<Run> runs;
        // The paragraph's identity and the stepped script's scroll target for the first line of prompt p.
        [[nodiscard]] int identity() const { return promptIndex * 1000 + ordinal; }
        bool operator==(const Paragraph&) const = default;
    };

    [[nodiscard]] static std::vector<Paragraph> paragraphs(const QString& script, const std::vector<ScriptSpan>& spans);
    // The badge strip's width for a number of attachments at type scale 1: 0, else 12 + 13 × (k − 1), k at most 4.
    [[nodiscard]] static double badgeWidth(int attachments);
};

// The script pane's model: the island's meeting's script as paragraphs for the view, redrawn as the script, its
// marks or the island's meeting change, and the click on a mark (its first attachment opened).
//
// Each paragraph is a map: "identity", "prompt", "ordinal" and "runs"; each run a map: "text" (a trailing
// space made non-breaking so the flow keeps it), "kind" ("plain", "highlight", "link", "file") and
// "attachments" (their "kind:target" texts).
//
// Thread rule: main thread only.
class IslandScript : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(IslandState* island READ island WRITE setIsland NOTIFY changed)
    Q_PROPERTY(bool hasScript READ hasScript NOTIFY changed)
    Q_PROPERTY(QVariantList paragraphs READ paragraphs NOTIFY changed)
    Q_PROPERTY(int promptCount READ promptCount NOTIFY changed)
    Q_PROPERTY(QString meetingKey READ meetingKey NOTIFY changed)
    // The commands the preview cards of the marks load and open through; none: the marks show no previews.
    Q_PROPERTY(Prompter* prompter READ prompter NOTIFY changed)

public:
    explicit IslandScript(QObject* parent = nullptr);
    [[nodiscard]] IslandState* island() const { return m_follow.island(); }
    void setIsland(IslandState* island);
    [[nodiscard]] bool hasScript() const;
    [[nodiscard]] const QVariantList& paragraphs() const { return m_paragraphs; }
    [[nodiscard]] int promptCount() const { return m_promptCount; }
    [[nodiscard]] QString meetingKey() const;
    [[nodiscard]] Prompter* prompter() const;
    // A click on a marked run: its first attachment opens; a highlight does nothing.
    Q_INVOKABLE void openFirst(const QVariantList& attachments);
    Q_INVOKABLE void open(const QString& attachment);

signals:
    void changed();

private:
    void rebuild();
    IslandFollower m_follow;
    QVariantList m_paragraphs;
    int m_promptCount = 0;
    const Meeting* m_meeting = nullptr;
};
