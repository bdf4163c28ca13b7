/*
 * Holds an editor's text and marks beside the meeting's stored ones and decides when one side is
 * copied to the other. Edits arrive through edited(), which puts typing behind a timer and saves a
 * change of marks at once; changes in the store arrive through meetingChanged() and raise the
 * revision so the editor repaints. A non-zero m_saveToken means typing is held, and until it is
 * cleared a change from the store is not shown. m_writing keeps the document from reading back its
 * own half-finished writes.
 */
#include "prompter/ScriptDocument.h"

#include "base/LogCategories.h"
#include "base/TimeSource.h"
#include "library/MeetingStore.h"
#include "prompter/Prompter.h"

#include <algorithm>

ScriptDocument::ScriptDocument(QObject* parent) : QObject(parent) { ScriptDrafts::add(this); }

ScriptDocument::~ScriptDocument()
{
    // Leaves the draft list first, so a flush can no longer reach an object that is being
    // destroyed.
    ScriptDrafts::remove(this);
    if (m_saveToken)
        save();
    cancelPause();
}

void ScriptDocument::setPrompter(Prompter* prompter)
{
    if (prompter == m_prompter)
        return;
    m_prompter = prompter;
    reload();
}

void ScriptDocument::setMeetingKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    reload();
}

void ScriptDocument::setField(Field field)
{
    if (field == m_field)
        return;
    m_field = field;
    reload();
}

void ScriptDocument::reload()
{
    // What another meeting or field held is saved before the page changes.
    if (m_saveToken)
        save();
    // Dropped before a new connection is made, or changes would still arrive from the earlier
    // store.
    disconnect(m_storeWatch);
    m_meeting = m_prompter ? m_prompter->meeting(m_key) : nullptr;
    if (m_meeting) {
        // Runs before fromMeeting() reads the spans, so whatever it changes is in the first page
        // shown.
        if (m_field == Field::script)
            m_meeting->migrateHighlightsIfNeeded();
        if (MeetingStore* store = m_prompter->store())
            m_storeWatch = connect(store, &MeetingStore::meetingChanged, this, &ScriptDocument::meetingChanged);
    }
    // Runs without a meeting too, which empties the page.
    fromMeeting();
    emit sourceChanged();
}

void ScriptDocument::fromMeeting()
{
    m_text = storedText();
    m_spans = storedSpans();
    // Text, marks and revision are all set before the first signal, so a listener reads them as
    // one state.
    ++m_revision;
    emit contentChanged();
    emit revisionChanged();
}

QString ScriptDocument::storedText() const
{
    if (!m_meeting)
        return {};
    return m_field == Field::script ? m_meeting->script() : m_meeting->notes();
}

std::vector<ScriptSpan> ScriptDocument::storedSpans() const
{
    if (!m_meeting)
        return {};
    return m_field == Field::script ? m_meeting->spans() : m_meeting->notesSpans();
}

void ScriptDocument::meetingChanged(Meeting* meeting)
{
    // write() sets the text and the marks in two steps. A report taken in between them would load
    // the old stored marks over the new ones still held in m_spans.
    if (meeting != m_meeting || m_writing)
        return;
    // Held typing is dropped along with the meeting, and the timer is stopped before the pointer
    // is cleared.
    if (meeting->isDeleted()) {
        cancelPause();
        m_meeting = nullptr;
        disconnect(m_storeWatch);
        fromMeeting();
        emit sourceChanged();
        return;
    }
    // Held typing wins until it is written: whoever changes this page from elsewhere asks for it first.
    if (m_saveToken)
        return;
    // A report that leaves this page as it is, such as one about the meeting's other field, must
    // not raise the revision and make the editor repaint.
    if (storedText() == m_text && sameMarks(storedSpans(), m_spans))
        return;
    fromMeeting();
}

bool ScriptDocument::sameMarks(const std::vector<ScriptSpan>& a, const std::vector<ScriptSpan>& b)
{
    // The form with both end iterators also compares the lengths. Order counts: the same marks in
    // another order are not equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ScriptSpan& x, const ScriptSpan& y) {
        return x.start == y.start && x.length == y.length && x.kind == y.kind && x.target == y.target && x.extra == y.extra;
    });
}

void ScriptDocument::edited(const QString& text, const std::vector<ScriptSpan>& spans)
{
    if (!m_meeting)
        return;
    // Both comparisons must come before the assignments below, which overwrite the held copies
    // they compare with.
    const bool textChanged = text != m_text;
    const bool marksChanged = !sameMarks(spans, m_spans);
    m_text = text;
    m_spans = spans;
    if (textChanged || marksChanged)
        emit contentChanged();
    if (textChanged) {
        // Each change of text restarts the pause: keys at 0, 300 and 500 ms lead to one save at
        // 1100 ms.
        cancelPause();
        QPointer<ScriptDocument> self(this);
        m_saveToken = TimeSource::shared().schedule(saveDelayMs, [self] {
            if (!self)
                return;
            // This timer has already fired, so its token is cleared before save() would try to
            // cancel it.
            self->m_saveToken = 0;
            self->save();
        });
        return;
    }
    // Compared with the stored marks, so an editor reading back an unchanged page saves nothing.
    // If typing is still held, this save writes it too and ends the pause.
    if (!sameMarks(spans, storedSpans()))
        save();
}

void ScriptDocument::leave()
{
    save();
}

void ScriptDocument::writeDraft()
{
    if (!m_saveToken)
        return;
    // Clearing the token first lets meetingChanged() show the change that the asker makes next.
    // The text goes into the meeting without a store save; PrompterCommands::addToTeleprompter(),
    // for one, saves after adding its own text.
    cancelPause();
    write();
}

bool ScriptDocument::write()
{
    if (!m_meeting || m_meeting->isDeleted())
        return false;
    m_writing = true;
    bool wrote = false;
    if (storedText() != m_text) {
        if (m_field == Field::script)
            m_meeting->setScript(m_text);
        else
            m_meeting->setNotes(m_text);
        wrote = true;
    }
    // The stored marks are read after the text was set, so they are compared as they stand beside
    // the new text.
    if (!sameMarks(storedSpans(), m_spans)) {
        // A list that cannot be encoded leaves the stored one as it was; the save below still runs.
        if (const auto json = Meeting::encodeSpans(m_spans)) {
            if (m_field == Field::script)
                m_meeting->setSpansJSON(*json);
            else
                m_meeting->setNotesSpansJSON(*json);
            wrote = true;
        }
    }
    m_writing = false;
    return wrote;
}

void ScriptDocument::save()
{
    cancelPause();
    if (!m_meeting || !m_prompter || !m_prompter->store())
        return;
    const bool wrote = write();
    // Runs even when nothing was written just now, since text put into the meeting by writeDraft()
    // may still be waiting for a save.
    const bool saved = m_prompter->store()->save();
    // Counts attempts, including those the store reported as failed.
    ++m_saves;
    qCInfo(lcPrompter).noquote() << (m_field == Field::script ? QStringLiteral("script saved") : QStringLiteral("notes saved")) +
                                        (wrote ? QString() : QStringLiteral(" (unchanged)")) +
                                        (saved ? QString() : QStringLiteral(" — the library kept it pending"));
    emit savesChanged();
}

void ScriptDocument::cancelPause()
{
    if (m_saveToken) {
        TimeSource::shared().cancel(m_saveToken);
        m_saveToken = 0;
    }
}

QString ScriptDocument::summary() const
{
    return m_field == Field::script ? scriptSummary(m_text, m_spans) : notesSummary(m_text, m_spans);
}

namespace {

int attachmentCount(const std::vector<ScriptSpan>& spans)
{
    int a = 0;
    for (const ScriptSpan& s : spans)
        a += static_cast<int>(s.attachments().size());
    return a;
}

QString counted(int n, const char* word)
{
    // counted(1, "highlight") gives "1 highlight" and counted(2, "highlight") gives "2
    // highlights", so the word must be one that takes a plain "s".
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(word) + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString ScriptDocument::scriptSummary(const QString& text, const std::vector<ScriptSpan>& spans)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Nothing written yet");
    // Two highlight spans and one attachment give "2 highlights · 1 attachment"; a count of zero
    // is left out.
    const int h = static_cast<int>(std::count_if(spans.begin(), spans.end(), [](const ScriptSpan& s) {
        return s.kind == ScriptSpan::Kind::highlight;
    }));
    const int a = attachmentCount(spans);
    QStringList parts;
    if (h >= 1)
        parts << counted(h, "highlight");
    if (a >= 1)
        parts << counted(a, "attachment");
    return parts.isEmpty() ? QStringLiteral("Select words to highlight or attach") : parts.join(QStringLiteral(" \u00B7 "));
}

QString ScriptDocument::notesSummary(const QString& text, const std::vector<ScriptSpan>& spans)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Nothing written yet");
    const int a = attachmentCount(spans);
    // Highlights are not counted for notes, so a page with no attachments shows this hint even
    // when it has highlights.
    if (a < 1)
        return QStringLiteral("Select text to highlight, attach, or send to the teleprompter");
    return counted(a, "attachment") + QStringLiteral(" \u00B7 select text to send it to the teleprompter");
}

QPointF ScriptDocument::barPosition(const QRectF& selection, double barWidth, double cardWidth)
{
    // With a selection at 500, a bar of 200 and a card of 600, the smaller of 492 and 386 puts the
    // bar at 386, ending at 586. On a card of 200 the inner result is -14 and the outer limit
    // gives 14. The default infinite card width leaves the selection's edge to decide.
    const double x = std::max(std::min(selection.left() - 8, cardWidth - 14 - barWidth), 14.0);
    // A top of exactly 42 puts the bar at 0; a selection from 30 to 50 puts it at 56.
    const double y = selection.top() >= 42 ? selection.top() - 42 : selection.bottom() + 6;
    return {x, y};
}
