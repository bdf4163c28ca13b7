#pragma once
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "prompter/Prompter.h"

// One attachment of a mark as its preview card shows it: a title (the page's title or the file's name, a
// fallback until loaded), a detail line (the host, or the file's kind and size), the symbol of its tile and a
// picture (the page's picture, or the thumbnail of a picture, a movie or a document whose first page makes one). `load` fills it in once in the card's life; `open` opens
// the attachment.
//
// Thread rule: main thread only.
class AttachmentCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Prompter* prompter READ prompter WRITE setPrompter NOTIFY changed)
    Q_PROPERTY(QString meetingKey READ meetingKey WRITE setMeetingKey NOTIFY changed)
    // The attachment's "kind:target" text.
    Q_PROPERTY(QString attachment READ attachment WRITE setAttachment NOTIFY changed)
    Q_PROPERTY(bool isLink READ isLink NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QImage picture READ picture NOTIFY changed)
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    explicit AttachmentCard(QObject* parent = nullptr);

    [[nodiscard]] Prompter* prompter() const { return m_prompter; }
    void setPrompter(Prompter* prompter);
    [[nodiscard]] const QString& meetingKey() const { return m_key; }
    void setMeetingKey(const QString& key);
    [[nodiscard]] const QString& attachment() const { return m_attachment; }
    void setAttachment(const QString& encoded);
    [[nodiscard]] bool isLink() const;
    [[nodiscard]] QString title() const { return m_title.isEmpty() ? fallbackTitle() : m_title; }
    [[nodiscard]] const QString& detail() const { return m_detail; }
    [[nodiscard]] QString symbol() const;
    [[nodiscard]] const QImage& picture() const { return m_picture; }
    [[nodiscard]] bool hasPicture() const { return !m_picture.isNull(); }
    [[nodiscard]] bool loaded() const { return m_loaded; }
    // A link's host (or its text when it has none); the file's name, or "File" when it is gone.
    [[nodiscard]] QString fallbackTitle() const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void open();

    // "Document · 2 kB": the kind word and the size (nothing after the word for an empty file).
    [[nodiscard]] static QString fileDetail(const QString& kindRaw, qint64 bytes);

signals:
    void changed();

private:
    QPointer<Prompter> m_prompter;
    QString m_key;
    QString m_attachment;
    QString m_title;
    QString m_detail;
    QImage m_picture;
    bool m_loaded = false;
};

// A card's picture filling its item, cropped to keep its proportions.
class CardPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AttachmentCard* card READ card WRITE setCard NOTIFY cardChanged)
public:
    explicit CardPicture(QQuickItem* parent = nullptr);
    [[nodiscard]] AttachmentCard* card() const { return m_card; }
    void setCard(AttachmentCard* card);
    void paint(QPainter* painter) override;
signals:
    void cardChanged();

private:
    QPointer<AttachmentCard> m_card;
};
