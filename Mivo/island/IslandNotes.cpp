/*
 * Builds the rows of the notes pane from one of three transcripts and words what the pane says
 * when it has none. A change of the island leads to rebuild, which takes the lines, drops those
 * without displayable text or without the query, marks the matches and emits changed. Only the
 * rows and the has-lines flag are stored; the other properties are worked out from the island on
 * each read and rely on that same signal to be read again.
 */
#include "island/IslandNotes.h"

#include "island/IslandState.h"

#include <QLocale>

namespace {

// Case and accents folded, one character for one, so positions in the folded text are positions in the text.
QString folded(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // An accented letter is cut down to the first unit of its decomposition: "É" becomes "E"
        // and then "e". Surrogate halves go in as they are, so the result is exactly as long as
        // the input.
        const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
        const QChar base = decomposed.isEmpty() ? c : decomposed.at(0);
        out.append(base.isSurrogate() ? c : base.toCaseFolded());
    }
    return out;
}

} // namespace

IslandNotes::IslandNotes(QObject* parent) : QObject(parent)
{
    connect(&m_follow, &IslandFollower::rebuildWanted, this, &IslandNotes::rebuild);
}

QString IslandNotes::trimmed(const QString& query)
{
    qsizetype from = 0, to = query.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(query[from]))
        ++from;
    while (to > from && blank(query[to - 1]))
        --to;
    return query.mid(from, to - from);
}

QString IslandNotes::marked(const QString& text, const QString& query, const QString& wash, const QString& ink)
{
    const QString q = trimmed(query);
    // An empty needle would be found at each position without moving on, and the loop below would
    // not end.
    if (q.isEmpty())
        return text.toHtmlEscaped();
    const QString hay = folded(text);
    const QString needle = folded(q);
    QString out;
    qsizetype from = 0;
    // For "Café cafe" and the query "cafe" the folded text matches at 0 and at 5. The pieces are
    // cut from the original text by those positions, so the accent stays visible, and each piece
    // is escaped on its own so that the span tags are the only markup.
    while (from <= hay.size()) {
        const qsizetype at = hay.indexOf(needle, from);
        if (at < 0)
            break;
        out += text.mid(from, at - from).toHtmlEscaped();
        out += QStringLiteral("<span style=\"background-color:%1;color:%2\">").arg(wash, ink) +
               text.mid(at, needle.size()).toHtmlEscaped() + QStringLiteral("</span>");
        from = at + needle.size();
    }
    out += text.mid(from).toHtmlEscaped();
    return out;
}

std::optional<QString> IslandNotes::displayText(const QString& text) { return TranscriptLine::displayText(text); }

void IslandNotes::setIsland(IslandState* island)
{
    // Between them these signals cover what rebuild and the computed properties read: the meeting,
    // the call and capture, the live lines and the search text.
    m_follow.setIsland(island, {&IslandState::islandChanged, &IslandState::controlsChanged,
                                &IslandState::transcriptChanged, &IslandState::notesQueryChanged});
}

bool IslandNotes::live() const { return island() && island()->captureActive(); }

bool IslandNotes::hasMeeting() const { return island() && island()->meeting(); }

QString IslandNotes::trimmedQuery() const { return island() ? trimmed(island()->notesQuery()) : QString(); }

namespace {
enum class NotesEmpty { waitsForModel, listening, nothing };
NotesEmpty notesEmpty(const IslandNotes& notes)
{
    if (!notes.live())
        return NotesEmpty::nothing;
    return notes.island()->transcriptWaitsForModel() ? NotesEmpty::waitsForModel : NotesEmpty::listening;
}
} // namespace

QString IslandNotes::emptySymbol() const
{
    return notesEmpty(*this) == NotesEmpty::nothing ? QStringLiteral("captions.bubble") : QStringLiteral("waveform");
}

QString IslandNotes::emptyTitle() const
{
    switch (notesEmpty(*this)) {
    case NotesEmpty::waitsForModel: return QStringLiteral("Recording, transcript later");
    case NotesEmpty::listening: return QStringLiteral("Listening\u2026");
    case NotesEmpty::nothing: break;
    }
    return QStringLiteral("Nothing written down yet");
}

QString IslandNotes::emptyDetail() const
{
    switch (notesEmpty(*this)) {
    case NotesEmpty::waitsForModel:
        return QStringLiteral("No speech model is on this computer yet. The transcript is written from the recording "
                              "once it is ready.");
    case NotesEmpty::listening: return QStringLiteral("Waiting for speech.");
    case NotesEmpty::nothing: break;
    }
    return QStringLiteral("No transcript or quick notes for this meeting.");
}

QString IslandNotes::emptyLine() const
{
    // A low pane's one line: the title, but shorter when there is nothing.
    return notesEmpty(*this) == NotesEmpty::nothing ? QStringLiteral("No notes yet") : emptyTitle();
}

QString IslandNotes::listen() const
{
    if (!island())
        return {};
    // During a capture the button can only stop a notes-only take; any other take leaves it empty.
    // Without a capture a detected call is enough to offer one.
    if (island()->captureActive())
        return island()->notesOnly() ? QStringLiteral("stop") : QString();
    return island()->callIsDetected() ? QStringLiteral("transcribe") : QString();
}

std::vector<TranscriptLine> IslandNotes::lines() const
{
    if (!island())
        return {};
    // The order decides: a capture's lines win over the tour's, and a meeting that is not the
    // sample falls through to its stored lines even while a tour transcript is set.
    if (island()->captureActive())
        return island()->liveTranscript();
    Meeting* meeting = island()->meeting();
    if (!meeting)
        return {};
    if (auto tour = island()->tourTranscript(); tour && meeting->isSample())
        return *tour;
    return island()->storedTranscript(meeting);
}

void IslandNotes::rebuild()
{
    const std::vector<TranscriptLine> all = lines();
    const QString query = trimmedQuery();
    Meeting* meeting = island() ? island()->meeting() : nullptr;
    const std::optional<QString> other = meeting ? island()->otherName(meeting) : std::nullopt;
    const QString wash = IslandState::tint("island.highlight").name(QColor::HexArgb);
    const QString ink = IslandState::tint("island.highlightInk").name(QColor::HexArgb);
    QVariantList rows;
    for (const TranscriptLine& line : all) {
        const std::optional<QString> shown = displayText(line.text);
        if (!shown)
            continue;
        if (!query.isEmpty() && !shown->contains(query, Qt::CaseInsensitive))
            continue;
        rows.push_back(QVariantMap{
            {QStringLiteral("id"), line.id.toString(QUuid::WithoutBraces)},
            {QStringLiteral("speaker"), line.who ? *line.who : TranscriptLine::label(line.speaker, other)},
            {QStringLiteral("mine"), line.speaker == TranscriptLine::Speaker::me},
            {QStringLiteral("text"), marked(TranscriptLine::rowText(*shown), query, wash, ink)},
            {QStringLiteral("plain"), line.text},
            {QStringLiteral("final"), line.isFinal},
            {QStringLiteral("clock"), line.clock()},
            {QStringLiteral("scrollId"), static_cast<int>(rows.size()) + 1},
        });
    }
    // Taken before the filter, so the pane can tell a search without matches from a meeting
    // without a transcript.
    const bool hasLines = !all.empty();
    if (rows == m_rows && hasLines == m_hasLines) {
        emit changed(); // the listen button and the query follow other inputs
        return;
    }
    m_rows = rows;
    m_hasLines = hasLines;
    emit changed();
}

void IslandNotes::listenPressed()
{
    // Worked out again at the press, so the action fits the present state and not the one the
    // button was drawn in. A non-empty answer also means that there is an island.
    const QString what = listen();
    if (what == QLatin1String("stop"))
        emit island()->stopRecordingWanted();
    else if (what == QLatin1String("transcribe"))
        island()->startLiveNotes();
}

void IslandNotes::addToNotes(const QString& text)
{
    if (hasMeeting())
        island()->addQuickNote(text);
}

void IslandNotes::addToTeleprompter(const QString& text)
{
    if (hasMeeting())
        island()->addToTeleprompter(text);
}
