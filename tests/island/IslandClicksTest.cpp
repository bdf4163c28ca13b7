// Clicks on the island's own view, in a window: a click that a control of the open island takes is that
// control's alone. The island's body opens the folded island on any click no control takes; if it saw the
// controls' clicks too, the close orb's fold would be undone by the same click and the island would never close.
#include "island/IslandState.h"
#include "prompter/Prompter.h"
#include "prompter/PrompterLibrary.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class IslandClicks : public ::testing::Test, protected PrompterLibrary {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeLibrary(QStringLiteral("event:pitch"), QStringLiteral("Pitch")));
        meeting->setScript(QStringLiteral("Open with the timeline\n\nAsk about pricing"));
        prompter = std::make_unique<Prompter>(Prompter::Inputs{.store = store.get()});
        island = std::make_unique<IslandState>(IslandState::Inputs{.previewMode = true});
        island->attach(prompter.get(), nullptr, nullptr);
    }

    // The island's view in a window of the panel's size, the island open (or folded) on its script.
    void showIsland(bool expanded)
    {
        island->seedIslandForPreview(meeting, expanded, IslandState::Panel::script, 300);
        ASSERT_TRUE(view.show(R"(
            import QtQuick
            import Mivo.Island
            Item {
                id: frame
                required property IslandState island
                width: 608
                height: 420
                IslandView { anchors.fill: parent; island: frame.island }
            }
        )", {{QStringLiteral("island"), QVariant::fromValue<QObject*>(island.get())}}, QSize(608, 420)))
            << view.error.toStdString();
    }

    // The island's control that carries `tip`, once it is laid out and shown.
    QQuickItem* control(const QString& tip)
    {
        QQuickItem* found = nullptr;
        spinUntil([&] {
            const std::vector<QQuickItem*> items = QuickPointer::itemsWith(view.view, "tip", tip);
            found = items.empty() ? nullptr : items.front();
            return found && found->width() > 0 && found->opacity() > 0;
        });
        return found;
    }

    std::unique_ptr<Prompter> prompter;
    std::unique_ptr<IslandState> island;
    QuickView view;
};

} // namespace

TEST_F(IslandClicks, TheCloseOrbFoldsTheOpenIslandAndTheSameClickDoesNotOpenItAgain)
{
    ASSERT_NO_FATAL_FAILURE(showIsland(true));
    ASSERT_TRUE(island->expanded());
    QQuickItem* close = control(QStringLiteral("Close · hover to reopen"));
    ASSERT_NE(close, nullptr) << "the open island shows its close orb";

    QuickPointer::click(view.view, QuickPointer::centre(close));
    EXPECT_FALSE(island->expanded()) << "the close orb's click was taken by the body too and opened the island again";
    QTest::qWait(300);
    EXPECT_FALSE(island->expanded()) << "the folded island opened again by itself";
}

TEST_F(IslandClicks, AClickOnTheFoldedIslandOpensIt)
{
    ASSERT_NO_FATAL_FAILURE(showIsland(false));
    ASSERT_FALSE(island->expanded());
    // The folded island hangs from the top centre of the panel.
    QuickPointer::click(view.view, QPointF(304, 12));
    EXPECT_TRUE(island->expanded());
}
