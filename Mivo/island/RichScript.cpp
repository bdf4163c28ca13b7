#include "island/RichScript.h"

#include "island/IslandState.h"
#include "library/MeetingStore.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

struct Character {
    qsizetype at;  // its first UTF-16 unit in the script
    qsizetype size;
};

std::vector<Character> characters(const QString& text)
{
    std::vector<Character> list;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = finder.toNextBoundary();
        if (to <= from || to < 0)
            to = from + 1;
        list.push_back({from, to - from});
        from = to;
    }
    return list;
}

bool isSpace(const QString& text, const Character& c)
{
    for (qsizetype i = c.at; i < c.at + c.size; ++i)
        if (!text.at(i).isSpace())
            return false;
    return true;
}

class LineCutter {
public:
    LineCutter(const QString& script, const std::vector<Character>& chars) : m_script(script), m_chars(chars) {}

    std::vector<RichScript::Run> cut(std::size_t lo, std::size_t hi, const std::vector<ScriptSpan>& spans)
    {
        m_runs.clear();
        std::size_t cursor = lo;
        for (const ScriptSpan& span : spans) {
            // The characters of the line inside the span: a contiguous stretch, less what an earlier span took.
            std::size_t a = hi, b = hi;
            for (std::size_t i = std::max(lo, cursor); i < hi; ++i) {
                const qsizetype at = m_chars[i].at;
                if (at >= span.start && at < span.start + span.length) {
                    if (a == hi)
                        a = i;
                    b = i + 1;
                } else if (a != hi) {
                    break;
                }
            }
            if (a == hi)
                continue;
            if (cursor < a)
                appendPlain(cursor, a);
            cursor = b;
            std::size_t t0 = a;
            while (t0 < b && isSpace(m_script, m_chars[t0]))
                ++t0;
            if (t0 == b) {
                appendPlain(a, b);
                continue;
            }
            std::size_t t1 = b;
            while (t1 > t0 && isSpace(m_script, m_chars[t1 - 1]))
                --t1;
            if (a < t0)
                appendPlain(a, t0);
            m_runs.push_back({text(t0, t1), span});
            if (t1 < b)
                appendPlain(t1, b);
        }
        if (cursor < hi)
            appendPlain(cursor, hi);
        return m_runs;
    }

private:
    QString text(std::size_t from, std::size_t to) const
    {
        if (from >= to)
            return {};
        const qsizetype start = m_chars[from].at;
        return m_script.mid(start, m_chars[to - 1].at + m_chars[to - 1].size - start);
    }

    // One run per word with its trailing space (U+0020 only), so the flow can wrap between words.
    void appendPlain(std::size_t from, std::size_t to)
    {
        std::size_t begun = from;
        for (std::size_t i = from; i < to; ++i) {
            const Character& c = m_chars[i];
            if (c.size == 1 && m_script.at(c.at) == QLatin1Char(' ')) {
                m_runs.push_back({text(begun, i + 1), std::nullopt});
                begun = i + 1;
            }
        }
        if (begun < to)
            m_runs.push_back({text(begun, to), std::nullopt});
    }

    const QString& m_script;
    const std::vector<Character>& m_chars;
    std::vector<RichScript::Run> m_runs;
};

QString kindName(const std::optional<ScriptSpan>& span)
{
    if (!span)
        return QStringLiteral("plain");
    return ScriptSpan::rawText(span->kind);
}

} // namespace

std::vector<RichScript::Paragraph> RichScript::paragraphs(const QString& script, const std::vector<ScriptSpan>& spans)
{
    const std::vector<Character> chars = characters(script);
    LineCutter cutter(script, chars);
    std::vector<Paragraph> list;
    int prompt = 0, ordinal = 0;
    bool started = false, gap = false;
    auto line = [&](std::size_t lo, std::size_t hi) {
        bool blank = true;
        for (std::size_t i = lo; i < hi && blank; ++i)
            blank = isSpace(script, chars[i]);
        if (blank) {
            if (started)
                gap = true;
            return;
        }
        if (gap) {
            ++prompt;
            ordinal = 0;
        }
        std::vector<Run> runs = cutter.cut(lo, hi, spans);
        if (!runs.empty()) {
            list.push_back({prompt, ordinal, std::move(runs)});
            ++ordinal;
            started = true;
        }
        gap = false;
    };
    std::size_t lo = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].size == 1 && script.at(chars[i].at) == QLatin1Char('\n')) {
            line(lo, i);
            lo = i + 1;
        }
    }
    if (lo < chars.size())
        line(lo, chars.size());
    return list;
}

double RichScript::badgeWidth(int attachments)
{
    if (attachments <= 0)
        return 0;
    return 12 + 13 * (std::min(attachments, 4) - 1);
}

// --- The pane's model ---------------------------------------------------------------------------------------------

IslandScript::IslandScript(QObject* parent) : QObject(parent)
{
    connect(&m_follow, &IslandFollower::rebuildWanted, this, &IslandScript::rebuild);
}

void IslandScript::setIsland(IslandState* island) { m_follow.setIsland(island); }

bool IslandScript::hasScript() const { return island() && island()->hasScript(); }

QString IslandScript::meetingKey() const
{
    return island() && island()->meeting() ? island()->meeting()->key() : QString();
}

Prompter* IslandScript::prompter() const
{
    return island() ? island()->prompter() : nullptr;
}

void IslandScript::rebuild()
{
    Meeting* meeting = m_follow.meeting();
    QVariantList list;
    int prompts = 0;
    // The older list of highlighted prompts becomes highlight marks once, before the script is first shown.
    if (meeting && meeting->spansJSON().isEmpty() && !meeting->highlightedPrompts().empty())
        meeting->migrateHighlightsIfNeeded();
    if (meeting && meeting->hasScript()) {
        const QChar nbsp(0x00A0);
        for (const RichScript::Paragraph& p : RichScript::paragraphs(meeting->script(), meeting->spans())) {
            QVariantList runs;
            for (const RichScript::Run& r : p.runs) {
                QString text = r.text;
                if (!r.span && text.endsWith(QLatin1Char(' ')))
                    text[text.size() - 1] = nbsp;
                QStringList attachments;
                if (r.span)
                    for (const ScriptSpan::Attachment& a : r.span->attachments())
                        attachments << a.encoded();
                runs.push_back(QVariantMap{{QStringLiteral("text"), text},
                                           {QStringLiteral("kind"), kindName(r.span)},
                                           {QStringLiteral("attachments"), attachments}});
            }
            list.push_back(QVariantMap{{QStringLiteral("identity"), p.identity()},
                                       {QStringLiteral("prompt"), p.promptIndex},
                                       {QStringLiteral("ordinal"), p.ordinal},
                                       {QStringLiteral("runs"), runs}});
            prompts = p.promptIndex + 1;
        }
    }
    if (list == m_paragraphs && prompts == m_promptCount && meeting == m_meeting)
        return;
    m_meeting = meeting;
    m_paragraphs = list;
    m_promptCount = prompts;
    emit changed();
}

void IslandScript::openFirst(const QVariantList& attachments)
{
    if (!attachments.isEmpty())
        open(attachments.first().toString());
}

void IslandScript::open(const QString& attachment)
{
    if (IslandState* i = island(); i && i->meeting())
        i->openAttachment(attachment);
}
