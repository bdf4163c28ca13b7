// The previews of a marked run in the island's script, as views in a window: resting the pointer on a file mark
// shows its attachment's card inside the pane after a moment, the card stays while the pointer goes onto it and
// goes a moment after the pointer left both, a click on the mark closes it at once, and a click on the card
// opens the attachment and closes it.
#include "island/IslandState.h"
#include "island/RichScript.h"
#include "prompter/Prompter.h"
#include "prompter/PrompterLibrary.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "support/TestFiles.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class RunPreview : public ::testing::Test, protected PrompterLibrary {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeLibrary(QStringLiteral("event:pitch"), QStringLiteral("Pitch")));
        Resource* deck = store->addFile(QUrl::fromLocalFile(TestFiles::write(dir.filePath(QStringLiteral("chosen/deck.pdf")), "deck")),
                                        meeting);
        ASSERT_NE(deck, nullptr);
        meeting->setScript(QStringLiteral("Open the deck now"));
        meeting->setSpans({ScriptSpan::make(9, 4, {{ScriptSpan::Kind::file, deck->idText()}})});
        prompter = std::make_unique<Prompter>(Prompter::Inputs{.store = store.get(), .openAddress = [this](const QUrl& url) {
            opened << url;
            return true;
        }});
        island = std::make_unique<IslandState>(IslandState::Inputs{.previewMode = true});
        island->attach(prompter.get(), nullptr, nullptr);
        island->seedIslandForPreview(meeting, true, IslandState::Panel::script, 300);
        script.setIsland(island.get());
        ASSERT_TRUE(script.hasScript());

        // The pane the previews stay in, with the script's runs at its top left.
        ASSERT_TRUE(view.show(R"(
            import QtQuick
            import Mivo.Island
            Item {
                id: pane
                required property IslandScript script
                width: 420
                height: 300
                RichScriptView { x: 20; y: 20; width: 380; script: pane.script; boundary: pane }
            }
        )", {{QStringLiteral("script"), QVariant::fromValue<QObject*>(&script)}}, QSize(420, 300)))
            << view.error.toStdString();
        std::vector<QQuickItem*> marks;
        ASSERT_TRUE(spinUntil([&] {
            marks = QuickPointer::itemsWith(view.view, "kind", QStringLiteral("file"));
            return !marks.empty() && marks.front()->width() > 0;
        })) << "the file mark is laid out";
        mark = marks.front();
    }

    [[nodiscard]] QQuickItem* preview() const { return mark->property("preview").value<QQuickItem*>(); }
    void pointTo(QPointF scene) { QTest::mouseMove(&view.view, scene.toPoint()); }

    std::unique_ptr<Prompter> prompter;
    QList<QUrl> opened;
    std::unique_ptr<IslandState> island;
    IslandScript script;
    QuickView view;
    QQuickItem* mark = nullptr;
};

} // namespace

TEST_F(RunPreview, RestingOnAMarkShowsItsCardInThePaneUntilThePointerLeavesBothAndAClickClosesIt)
{
    pointTo(QuickPointer::centre(mark));
    EXPECT_EQ(preview(), nullptr) << "not before the pointer rested";
    ASSERT_TRUE(spinUntil([&] { return preview() != nullptr; }, 5'000)) << "the card shows after the rest";
    QQuickItem* card = preview();
    EXPECT_EQ(card->property("attachments").toStringList(), mark->property("run").toMap().value(QStringLiteral("attachments")).toStringList());
    const QRectF shown = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    EXPECT_GE(shown.left(), 8);
    EXPECT_LE(shown.right(), 420 - 8);
    EXPECT_GT(shown.top(), QuickPointer::centre(mark).y()) << "under the mark, which leaves room below";

    // Onto the card: it stays past the leaving delay.
    pointTo(shown.center());
    QTest::qWait(800);
    ASSERT_EQ(preview(), card) << "kept while the pointer is on it";
    // Off both, to an empty corner of the pane: it goes.
    pointTo(QPointF(410, 290));
    EXPECT_TRUE(spinUntil([&] { return preview() == nullptr; }, 5'000)) << "closed once the pointer left";

    // A click on the mark closes the card at once (and opens the mark's attachment).
    pointTo(QuickPointer::centre(mark));
    ASSERT_TRUE(spinUntil([&] { return preview() != nullptr; }, 5'000));
    QTest::mouseClick(&view.view, Qt::LeftButton, Qt::NoModifier, QuickPointer::centre(mark).toPoint());
    EXPECT_EQ(preview(), nullptr);
}

TEST_F(RunPreview, AClickOnTheCardOpensItsAttachmentAndClosesIt)
{
    pointTo(QuickPointer::centre(mark));
    ASSERT_TRUE(spinUntil([&] { return preview() != nullptr; }, 5'000));
    QQuickItem* card = preview();
    const QPointF at = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
    pointTo(at);
    QTest::mouseClick(&view.view, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.front().isLocalFile()) << opened.front().toString().toStdString();
    EXPECT_TRUE(spinUntil([&] { return preview() == nullptr; }, 2'000)) << "the card closes after opening";
}
