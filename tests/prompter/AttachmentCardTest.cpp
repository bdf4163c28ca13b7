// A preview card's picture: a picture file's, a movie's and a listed document type's come from the thumbnail
// cache, off the interface thread, fitted at the cache's size; a document of another type has none.
#include "files/ThumbnailCache.h"
#include "prompter/AttachmentCard.h"
#include "prompter/Prompter.h"
#include "support/SpinUntil.h"
#include "PrompterLibrary.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

namespace {

class AttachmentCardTest : public ::testing::Test, protected PrompterLibrary {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeLibrary(QStringLiteral("event:c"), QStringLiteral("Pitch")));
        store->save();
        prompter = std::make_unique<Prompter>(Prompter::Inputs{.store = store.get()});
        ThumbnailCache::shared().clear();
    }
    // The card of a file added to the meeting from `path`.
    std::unique_ptr<AttachmentCard> cardOf(const QString& path)
    {
        const QString id = prompter->addFile(QUrl::fromLocalFile(path), meeting->key());
        EXPECT_FALSE(id.isEmpty()) << path.toStdString();
        auto card = std::make_unique<AttachmentCard>();
        card->setPrompter(prompter.get());
        card->setMeetingKey(meeting->key());
        card->setAttachment(ScriptSpan::Attachment{ScriptSpan::Kind::file, id}.encoded());
        return card;
    }
    std::unique_ptr<Prompter> prompter;
};

} // namespace

// A 24-megapixel photograph: load() returns with the title and detail, the picture comes later from the cache's
// workers, fitted within 320 pixels (a screen of scale 1), never the full size.
TEST_F(AttachmentCardTest, APicturesCardAsksTheThumbnailCacheAndLoadsWithoutDecodingIt)
{
    const QString path = dir.filePath(QStringLiteral("site-photo.jpg"));
    QImage photo(6000, 4000, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 200));
    ASSERT_TRUE(photo.save(path, "JPG", 80));
    auto card = cardOf(path);
    card->load();
    EXPECT_EQ(card->title(), QStringLiteral("site-photo.jpg"));
    EXPECT_TRUE(card->detail().startsWith(QStringLiteral("Image")));
    EXPECT_FALSE(card->hasPicture()) << "nothing is decoded on the interface thread";
    ASSERT_TRUE(spinUntil([&] { return card->hasPicture(); }, 20'000));
    EXPECT_EQ(card->picture().size(), QSize(320, 213));
}

TEST_F(AttachmentCardTest, AListedDocumentGetsItsFirstPageAndAnotherDocumentNone)
{
    const QString pdf = dir.filePath(QStringLiteral("deck.pdf"));
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 2000, 2000), Qt::black);
    }
    auto deck = cardOf(pdf);
    deck->load();
    ASSERT_TRUE(spinUntil([&] { return deck->hasPicture(); }, 20'000));
    EXPECT_LE(std::max(deck->picture().width(), deck->picture().height()), 320);

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("agenda\n");
    }
    auto notes = cardOf(text);
    notes->load();
    spinUntil([] { return false; }, 300);
    ThumbnailCache::shared().waitForDone();
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(notes->hasPicture());
    EXPECT_EQ(notes->title(), QStringLiteral("notes.txt"));
}
