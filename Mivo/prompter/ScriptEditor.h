#pragma once
#include "prompter/ScriptDocument.h"
#include "prompter/SpanCodec.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

#include <QQuickTextDocument>
class QTextDocument;

// The script editor's coordinator behind a Qt Quick TextEdit: paints its document's text and marks into the
// TextEdit's text document (SpanCodec), reads them back after every edit (in the same undo step as the edit), runs
// the mark commands of the format bar on the selection, and lays out the attachment badges in the gaps beside the
// marked stretches. Text typed just after a stretch with attachments does not join it.
//
// The view binds `textDocument`, `document` and the selection; it hands the undo and redo keys to `undo` and
// `redo`, so that the coordinator's own repairs never count as an edit of their own.
//
// Thread rule: main thread only.
class ScriptEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    Q_PROPERTY(ScriptDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(int selectionStart READ selectionStart WRITE setSelectionStart NOTIFY selectionChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd WRITE setSelectionEnd NOTIFY selectionChanged)
    // The badges, in text order: each a map of x, y, width (document coordinates), "links" (one bool per tile:
    // a link or a file), "attachments" (the "kind:target" texts) and "more" (the count after three, or 0).
    Q_PROPERTY(QVariantList badges READ badges NOTIFY badgesChanged)

public:
    explicit ScriptEditor(QObject* parent = nullptr);

    [[nodiscard]] QQuickTextDocument* textDocument() const { return m_quickDocument; }
    void setTextDocument(QQuickTextDocument* document);
    [[nodiscard]] ScriptDocument* document() const { return m_document; }
    void setDocument(ScriptDocument* document);
    [[nodiscard]] int selectionStart() const { return m_selectionStart; }
    void setSelectionStart(int value);
    [[nodiscard]] int selectionEnd() const { return m_selectionEnd; }
    void setSelectionEnd(int value);
    [[nodiscard]] const QVariantList& badges() const { return m_badges; }
    [[nodiscard]] QTextDocument* textDocumentObject() const;

    // The format bar's commands over the selection (nothing for an empty one).
    Q_INVOKABLE void toggleHighlight();
    // kind "link" or "file"; the target is the address or the resource's id.
    Q_INVOKABLE void attach(const QString& kind, const QString& target);
    Q_INVOKABLE void clearFormatting();
    Q_INVOKABLE [[nodiscard]] QString selectedText() const;
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    // The text's layout changed (a new width): the badges move with their stretches.
    Q_INVOKABLE void relayout();
    // Reads back now what edits are waiting to be read (they are read on the next turn of the event loop).
    void harvestNow();

signals:
    void textDocumentChanged();
    void documentChanged();
    void selectionChanged();
    void badgesChanged();
    // The page was painted afresh from the document.
    void painted();

private:
    void paint();
    void contentsChange(int position, int removed, int added);
    void scheduleHarvest();
    void readBack();
    [[nodiscard]] bool caretAtStretchEnd(int position) const;
    // Runs a mark command over the selection, then the gaps and the read-back; false when nothing changed.
    bool editSelection(const std::function<bool(QTextDocument*, int, int)>& edit);

    QPointer<QQuickTextDocument> m_quickDocument;
    QPointer<ScriptDocument> m_document;
    QMetaObject::Connection m_contents;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    bool m_applying = false;
    bool m_painted = false;
    bool m_harvestQueued = false;
    // Where a caret at a stretch's end stood before the latest keys, and the ranges typed there.
    int m_plainAt = -1;
    std::vector<std::pair<int, int>> m_typedAfterStretch;
    SpanCodec::EditHistory m_history;
    QVariantList m_badges;
};
