#pragma once
#include "prompter/ScriptDocument.h"
#include "prompter/SpanCodec.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <vector>

#include <QQuickTextDocument>
class QTextDocument;

// The badges of an editor, in text order: a list the view's overlay repeats. A new layout changes the rows in
// place (a badge that moved is one changed row), so typing never rebuilds the overlay.
class BadgeList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the script editor")
public:
    enum Role { x = Qt::UserRole + 1, y, width, attachments };
    struct Badge {
        double x = 0, y = 0, width = 0;
        QStringList attachments;
        bool operator==(const Badge&) const = default;
    };
    using QAbstractListModel::QAbstractListModel;
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_badges.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] const std::vector<Badge>& badges() const { return m_badges; }
    void setBadges(std::vector<Badge> badges);

private:
    std::vector<Badge> m_badges;
};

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
    // The badges, in text order: x, y, width (document coordinates) and the "kind:target" texts.
    Q_PROPERTY(BadgeList* badges READ badgeList CONSTANT)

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
    [[nodiscard]] BadgeList* badgeList() const { return m_badges; }
    [[nodiscard]] const std::vector<BadgeList::Badge>& badges() const { return m_badges->badges(); }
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
    BadgeList* m_badges;
};
