/*
 * Backs the card shown for a script's attachment, which is either a web link or a file resource of
 * a meeting. The setters store the prompter, the meeting key and the encoded attachment; load()
 * then turns them into a title, a detail line and a picture. Text is announced first and the
 * picture follows through a callback, both by the same changed signal. CardPicture listens to that
 * signal and repaints from the card's current picture. All three inputs must be in place before
 * load(), because it runs once per card and the setters do not re-arm it.
 */
#include "prompter/AttachmentCard.h"

#include "files/ThumbnailCache.h"
#include "library/MeetingStore.h"
#include "prompter/LinkPreviewCache.h"
#include "prompter/Prompter.h"

#include <QFileInfo>
#include <QLocale>
#include <QPainter>

namespace {

std::optional<ScriptSpan::Attachment> parsed(const QString& encoded) { return ScriptSpan::Attachment::parse(encoded); }

// The document types whose first page makes a card's picture.
bool pictureDocument(const QString& fileName)
{
    static const QStringList types{QStringLiteral("pdf"),  QStringLiteral("key"),  QStringLiteral("pages"), QStringLiteral("numbers"),
                                   QStringLiteral("ppt"),  QStringLiteral("pptx"), QStringLiteral("doc"),   QStringLiteral("docx"),
                                   QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("md"),    QStringLiteral("rtf")};
    // Only the part after the last dot counts, in any letter case: "Plan.v2.PDF" gives "pdf" and
    // matches.
    return types.contains(QFileInfo(fileName).suffix().toLower());
}

} // namespace

AttachmentCard::AttachmentCard(QObject* parent) : QObject(parent) {}

void AttachmentCard::setPrompter(Prompter* prompter)
{
    if (prompter == m_prompter)
        return;
    m_prompter = prompter;
    emit changed();
}

void AttachmentCard::setMeetingKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit changed();
}

void AttachmentCard::setAttachment(const QString& encoded)
{
    if (encoded == m_attachment)
        return;
    m_attachment = encoded;
    emit changed();
}

bool AttachmentCard::isLink() const
{
    const auto a = parsed(m_attachment);
    return a && a->kind == ScriptSpan::Kind::link;
}

QString AttachmentCard::symbol() const
{
    return m_prompter ? m_prompter->symbol(m_attachment, m_key) : QStringLiteral("doc.fill");
}

// Works from the stored inputs alone, so it has an answer before load() has run. A link gives its
// host, or the raw target when no host can be read from it; a file gives its resource's name,
// which needs the prompter for the lookup.
QString AttachmentCard::fallbackTitle() const
{
    const auto a = parsed(m_attachment);
    if (!a)
        return QStringLiteral("File");
    if (a->kind == ScriptSpan::Kind::link) {
        const QUrl url(a->target);
        return url.isValid() && !url.host().isEmpty() ? url.host() : a->target;
    }
    const Resource* r = m_prompter ? PrompterCommands::resource(*a, m_prompter->meeting(m_key)) : nullptr;
    return r ? r->name() : QStringLiteral("File");
}

// An unrecognised kind reads as "Document", and a size below 1 leaves the word alone. With an
// English locale, an image of 3,000,000 bytes gives "Image · 3 MB", since the SI format counts in
// thousands.
QString AttachmentCard::fileDetail(const QString& kindRaw, qint64 bytes)
{
    const auto kind = Resource::parseKind(kindRaw);
    QString word = QStringLiteral("Document");
    if (kind == Resource::Kind::image)
        word = QStringLiteral("Image");
    else if (kind == Resource::Kind::video)
        word = QStringLiteral("Video");
    else if (kind == Resource::Kind::link)
        word = QStringLiteral("Link");
    if (bytes < 1)
        return word;
    return word + QStringLiteral(" \u00B7 ") + QLocale().formattedDataSize(bytes, 0, QLocale::DataSizeSIFormat);
}

void AttachmentCard::load()
{
    if (m_loaded)
        return;
    // Set before any work, so an attachment that can't be parsed or a missing file also counts as
    // loaded and isn't tried again.
    m_loaded = true;
    const auto a = parsed(m_attachment);
    if (!a || !m_prompter) {
        emit changed();
        return;
    }
    if (a->kind == ScriptSpan::Kind::link) {
        const QUrl url(a->target);
        if (!url.isValid()) {
            emit changed();
            return;
        }
        QString host = url.host();
        m_detail = host.remove(QStringLiteral("www."));
        emit changed();
        // The answer may come after the card is gone; the guarded pointer turns null then and the
        // callback does nothing.
        QPointer<AttachmentCard> self(this);
        LinkPreviewCache::shared().metadata(url, this, [self](const std::optional<LinkPreviewCache::Entry>& entry) {
            if (!self || !entry)
                return;
            // A missing or empty page title leaves m_title as it was.
            if (entry->title && !entry->title->isEmpty())
                self->m_title = *entry->title;
            self->m_picture = entry->image;
            emit self->changed();
        });
        return;
    }
    const Resource* r = PrompterCommands::resource(*a, m_prompter->meeting(m_key));
    if (!r) {
        m_title = QStringLiteral("File missing");
        emit changed();
        return;
    }
    m_title = r->name();
    m_detail = fileDetail(r->kindRaw(), r->byteCount());
    emit changed();
    // A picture file, a movie and the document types whose first page makes a picture are asked of the thumbnail
    // cache, which makes them off this thread (a full-size picture decoded here held the interface for half a
    // second at every hover); other documents have none.
    const auto kind = r->kind();
    // Images and videos qualify whatever their name. A resource of kind document, or of no known
    // kind, goes by its suffix: "plan.pptx" qualifies, "plan.txt" doesn't.
    const bool pictured = kind == Resource::Kind::image || kind == Resource::Kind::video ||
                          ((!kind || kind == Resource::Kind::document) && pictureDocument(r->name()));
    const std::optional<QUrl> file = pictured && m_prompter->store() ? m_prompter->store()->fileURL(r) : std::nullopt;
    if (!file || !file->isLocalFile())
        return;
    // The callback captures only the guarded card, not the resource pointer, which is used within
    // this call alone.
    QPointer<AttachmentCard> self(this);
    ThumbnailCache::shared().request({r->id(), r->kindRaw(), file->toLocalFile()}, this, [self](const QImage& picture) {
        if (!self || picture.isNull())
            return;
        self->m_picture = picture;
        emit self->changed();
    });
}

void AttachmentCard::open()
{
    if (m_prompter)
        m_prompter->openAttachment(m_attachment, m_key);
}

CardPicture::CardPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void CardPicture::setCard(AttachmentCard* card)
{
    if (card == m_card)
        return;
    // Without this, changes of the previous card would go on repainting this item.
    if (m_card)
        disconnect(m_card, nullptr, this, nullptr);
    m_card = card;
    if (m_card)
        connect(m_card, &AttachmentCard::changed, this, [this] { update(); });
    // Needed for a null card too, so that the previous card's picture disappears.
    update();
    emit cardChanged();
}

void CardPicture::paint(QPainter* painter)
{
    if (!m_card || m_card->picture().isNull() || width() <= 0 || height() <= 0)
        return;
    const QImage& picture = m_card->picture();
    const QSizeF box(width(), height());
    // Fills the box and keeps the proportions, centring what overhangs. A 400 by 200 picture in a
    // 100 by 100 box scales to 200 by 100 and starts at x = -50, so 50 units fall outside on each
    // side.
    QSizeF scaled = QSizeF(picture.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The target may be larger than the item; the clip keeps the overhang from being drawn.
    painter->setClipRect(QRectF(QPointF(0, 0), box));
    painter->drawImage(target, picture);
}
