/*
 * Moves a script between its stored document and the text document on screen, in both directions.
 * paint writes text and marks out; a user's edit reaches contentsChange, which queues harvestNow
 * to repair the marks, and readBack then hands text and spans to the stored document and lays the
 * badges out again. m_applying is set around the coordinator's own changes so that contentsChange
 * ignores them, and relayout does nothing until it is false again. Undo, redo and the mark
 * commands run a waiting harvest first, so its repair is in the history before they change the
 * text.
 */
#include "prompter/ScriptEditor.h"

#include "prompter/SpanCodec.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

QVariant BadgeList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Badge& b = m_badges[static_cast<size_t>(index.row())];
    switch (role) {
    case x: return b.x;
    case y: return b.y;
    case width: return b.width;
    case attachments: return b.attachments;
    default: return {};
    }
}

QHash<int, QByteArray> BadgeList::roleNames() const
{
    return {{x, "badgeX"}, {y, "badgeY"}, {width, "badgeWidth"}, {attachments, "attachments"}};
}

void BadgeList::setBadges(std::vector<Badge> badges)
{
    if (badges == m_badges)
        return;
    // With three old rows and five new ones, rows 0 to 2 are compared one by one and rows 3 to 4
    // inserted; with five old and three new, rows 3 to 4 go first. The last row given to the model
    // calls is inclusive, hence the minus one.
    const size_t common = std::min(badges.size(), m_badges.size());
    if (badges.size() < m_badges.size()) {
        beginRemoveRows({}, static_cast<int>(badges.size()), static_cast<int>(m_badges.size()) - 1);
        m_badges.resize(badges.size());
        endRemoveRows();
    }
    for (size_t i = 0; i < common; ++i) {
        if (!(m_badges[i] == badges[i])) {
            m_badges[i] = badges[i];
            emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
        }
    }
    if (badges.size() > m_badges.size()) {
        beginInsertRows({}, static_cast<int>(m_badges.size()), static_cast<int>(badges.size()) - 1);
        m_badges.insert(m_badges.end(), badges.begin() + static_cast<long>(common), badges.end());
        endInsertRows();
    }
}

ScriptEditor::ScriptEditor(QObject* parent) : QObject(parent), m_badges(new BadgeList(this)) {}

QTextDocument* ScriptEditor::textDocumentObject() const
{
    return m_quickDocument ? m_quickDocument->textDocument() : nullptr;
}

void ScriptEditor::setTextDocument(QQuickTextDocument* document)
{
    if (document == m_quickDocument)
        return;
    disconnect(m_contents);
    m_quickDocument = document;
    // Connected before the paint below; the changes that paint makes arrive here too and are
    // dropped through m_applying.
    if (QTextDocument* doc = textDocumentObject())
        m_contents = connect(doc, &QTextDocument::contentsChange, this, &ScriptEditor::contentsChange);
    paint();
    emit textDocumentChanged();
}

void ScriptEditor::setDocument(ScriptDocument* document)
{
    if (document == m_document)
        return;
    // Without this, a revision of the earlier document would still repaint the editor.
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (m_document)
        connect(m_document, &ScriptDocument::revisionChanged, this, &ScriptEditor::paint);
    paint();
    emit documentChanged();
}

void ScriptEditor::setSelectionStart(int value)
{
    if (value == m_selectionStart)
        return;
    m_selectionStart = value;
    // A caret just past a stretch is remembered here, for contentsChange to compare with the place
    // of a later insertion. The two ends arrive through separate setters, so each works it out
    // again; a real selection gives -1.
    m_plainAt = (m_selectionStart == m_selectionEnd && caretAtStretchEnd(m_selectionStart)) ? m_selectionStart : -1;
    emit selectionChanged();
}

void ScriptEditor::setSelectionEnd(int value)
{
    if (value == m_selectionEnd)
        return;
    m_selectionEnd = value;
    m_plainAt = (m_selectionStart == m_selectionEnd && caretAtStretchEnd(m_selectionStart)) ? m_selectionStart : -1;
    emit selectionChanged();
}

bool ScriptEditor::caretAtStretchEnd(int position) const
{
    QTextDocument* doc = textDocumentObject();
    if (!doc || !m_painted || position <= 0)
        return false;
    // For a stretch over characters 3 to 6, a caret at 7 qualifies: 6 has a target and 7 has none.
    // The end of the text can qualify too, since targetAt gives an empty string there.
    return !SpanCodec::targetAt(doc, position - 1).isEmpty() && SpanCodec::targetAt(doc, position).isEmpty();
}

void ScriptEditor::paint()
{
    QTextDocument* doc = textDocumentObject();
    // Nothing is painted, and so nothing read back, before the document has read the stored page.
    if (!doc || !m_document || !m_document->loaded())
        return;
    m_applying = true;
    // The editor's paragraphs: 4 points between lines, 10 after a paragraph.
    QTextBlockFormat paragraphs;
    paragraphs.setLineHeight(4, QTextBlockFormat::LineDistanceHeight);
    paragraphs.setBottomMargin(10);
    SpanCodec::apply(doc, m_document->text(), m_document->spans(), paragraphs);
    m_applying = false;
    m_painted = true;
    // The noted ranges and undo depths refer to the text just replaced. A harvestNow call still in
    // the event queue finds its flag cleared and does nothing.
    m_typedAfterStretch.clear();
    m_history.clear();
    m_harvestQueued = false;
    relayout();
    emit painted();
}

void ScriptEditor::contentsChange(int position, int removed, int added)
{
    if (m_applying || !m_painted)
        return;
    // Ranges noted earlier follow their characters: two characters inserted at 4 turn the range
    // (10, 11) into (12, 13).
    for (auto& [from, to] : m_typedAfterStretch) {
        if (position < from) {
            from += added - removed;
            to += added - removed;
        }
    }
    if (added > 0 && position == m_plainAt)
        m_typedAfterStretch.emplace_back(position, position + added);
    // A pure format change reports equal counts and is still harvested; just a change with both
    // counts zero is passed over.
    if (added != removed || added > 0)
        scheduleHarvest();
}

void ScriptEditor::scheduleHarvest()
{
    if (m_harvestQueued)
        return;
    m_harvestQueued = true;
    // After the edit that changed the text is complete: the repairs join its undo step.
    QMetaObject::invokeMethod(this, &ScriptEditor::harvestNow, Qt::QueuedConnection);
}

void ScriptEditor::harvestNow()
{
    if (!m_harvestQueued)
        return;
    m_harvestQueued = false;
    QTextDocument* doc = textDocumentObject();
    if (!doc || !m_painted)
        return;
    m_applying = true;
    // The repair can add to the undo stack itself; its depth is recorded so that undo and redo
    // take it together with the edit.
    if (SpanCodec::repairAfterEdit(doc, m_typedAfterStretch))
        m_history.repaired(doc);
    m_typedAfterStretch.clear();
    m_applying = false;
    readBack();
}

void ScriptEditor::readBack()
{
    QTextDocument* doc = textDocumentObject();
    if (!doc || !m_document)
        return;
    m_document->edited(SpanCodec::text(doc), SpanCodec::harvest(doc));
    relayout();
}

void ScriptEditor::undo()
{
    QTextDocument* doc = textDocumentObject();
    if (!doc || !m_painted)
        return;
    // A waiting repair has to be recorded before stepping back. m_applying then keeps the undo's
    // own text changes from queueing a harvest, whose repairs would be a new edit and discard the
    // redo steps.
    harvestNow();
    m_applying = true;
    m_history.undo(doc);
    m_applying = false;
    readBack();
}

void ScriptEditor::redo()
{
    QTextDocument* doc = textDocumentObject();
    if (!doc || !m_painted)
        return;
    harvestNow();
    m_applying = true;
    m_history.redo(doc);
    m_applying = false;
    readBack();
}

bool ScriptEditor::editSelection(const std::function<bool(QTextDocument*, int, int)>& edit)
{
    QTextDocument* doc = textDocumentObject();
    if (!doc || !m_painted || m_selectionStart == m_selectionEnd)
        return false;
    harvestNow();
    m_applying = true;
    // The ends are stored as they were set, so they are put in order here. An edit that returns
    // false gets neither gaps nor a read-back.
    const bool changed = edit(doc, std::min(m_selectionStart, m_selectionEnd), std::max(m_selectionStart, m_selectionEnd));
    // The gaps follow the marks inside the command's own undo step.
    if (changed)
        SpanCodec::normaliseGaps(doc, true);
    m_applying = false;
    if (changed)
        readBack();
    return changed;
}

void ScriptEditor::toggleHighlight()
{
    editSelection([](QTextDocument* doc, int from, int to) {
        SpanCodec::toggleHighlight(doc, from, to);
        return true;
    });
}

void ScriptEditor::attach(const QString& kind, const QString& target)
{
    const auto parsed = ScriptSpan::Attachment::parse(kind + QLatin1Char(':') + target);
    if (!parsed)
        return;
    editSelection([&](QTextDocument* doc, int from, int to) { return SpanCodec::attach(doc, from, to, *parsed); });
}

void ScriptEditor::clearFormatting()
{
    editSelection([](QTextDocument* doc, int from, int to) {
        SpanCodec::clearAttachments(doc, from, to);
        return true;
    });
}

QString ScriptEditor::selectedText() const
{
    QTextDocument* doc = textDocumentObject();
    if (!doc || m_selectionStart == m_selectionEnd)
        return {};
    const QString all = SpanCodec::text(doc);
    const int from = std::clamp(std::min(m_selectionStart, m_selectionEnd), 0, static_cast<int>(all.size()));
    const int to = std::clamp(std::max(m_selectionStart, m_selectionEnd), 0, static_cast<int>(all.size()));
    return all.mid(from, to - from);
}

void ScriptEditor::relayout()
{
    QTextDocument* doc = textDocumentObject();
    // While the page is painted or repaired, each of its many small edits changes the text's height: the badges
    // are laid out once, when the whole edit is done.
    if (!doc || !doc->documentLayout() || m_applying)
        return;
    doc->documentLayout()->documentSize(); // lays out the whole text
    // The badges sit half the font's cap height above the baseline, level with the capitals' middle.
    const double capHeight = QFontMetricsF(doc->defaultFont()).capHeight();
    std::vector<BadgeList::Badge> badges;
    for (const SpanCodec::Stretch& s : SpanCodec::stretches(doc)) {
        const int n = static_cast<int>(s.attachments.size());
        const QTextBlock block = doc->findBlock(s.gapAt);
        const QTextLayout* layout = block.layout();
        if (!block.isValid() || !layout)
            continue;
        const int inBlock = s.gapAt - block.position();
        const QTextLine line = layout->lineForTextPosition(inBlock);
        if (!line.isValid())
            continue;
        // The gap character's right edge, and the badge inside its gap: ending 2 before the stretch, or
        // starting 2 after it.
        const double right = line.cursorToX(inBlock + 1);
        // For one attachment the gap is 20 wide and the badge 12: an offset of 6 puts it from
        // right - 14 to right - 2, an offset of 2 from right - 18 to right - 6.
        const double offset = s.gapBefore() ? 6 : 2;
        const QPointF origin = layout->position();
        QStringList encoded;
        for (const ScriptSpan::Attachment& a : s.attachments)
            encoded << a.encoded();
        badges.push_back({origin.x() + right - SpanCodec::gapWidth(n) + offset,
                          origin.y() + line.y() + line.ascent() - capHeight / 2 - 6, SpanCodec::badgeWidth(n), encoded});
    }
    m_badges->setBadges(std::move(badges));
}
