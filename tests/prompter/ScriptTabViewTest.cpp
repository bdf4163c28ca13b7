// The Teleprompter and Notes tabs as views, in a window: keys typed into the editor reach the meeting with one
// save after the pause, the format bar's highlight and link commands mark the selection, badges sit in the gaps,
// hovering a badge shows its preview after the delay, undo restores the text and marks, and the notes send their
// selection to the script.
#include "PrompterLibrary.h"
#include "core/ClickAway.h"
#include "library/MeetingStore.h"
#include "prompter/Prompter.h"
#include "prompter/ScriptDocument.h"
#include "prompter/ScriptEditor.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ScriptTabView : public ::testing::Test, protected PrompterLibrary {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeLibrary(QStringLiteral("event:v"), QStringLiteral("Pitch")));
        store->save();
        prompter = std::make_unique<Prompter>(Prompter::Inputs{.store = store.get(), .openAddress = [this](const QUrl& url) {
            opened << url;
            return true;
        }});
        ViewEngine::prepare(engine);
    }
    void TearDown() override
    {
        tab.reset();
        window.reset();
    }

    // Shows the tab ("TeleprompterTab" or "NotesTab") in a window of 900 × 600 with the editor focused.
    void show(const char* name)
    {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Prompter/%1.qml").arg(QLatin1String(name))));
        window = std::make_unique<QQuickWindow>();
        window->resize(900, 600);
        QObject* made = component.createWithInitialProperties(
            {{QStringLiteral("prompter"), QVariant::fromValue<QObject*>(prompter.get())},
             {QStringLiteral("meetingKey"), meeting->key()}});
        ASSERT_TRUE(made) << component.errorString().toStdString();
        tab.reset(qobject_cast<QQuickItem*>(made));
        tab->setParentItem(window->contentItem());
        tab->setSize(QSizeF(900, 600));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 10000));
        page = tab->property("page").value<QQuickItem*>();
        if (!page)
            page = tab.get();
        document = page->property("document").value<ScriptDocument*>();
        ASSERT_TRUE(document);
        editorView = page->property("editor").value<QQuickItem*>();
        ASSERT_TRUE(editorView);
        coordinator = editorView->property("coordinator").value<ScriptEditor*>();
        textEdit = editorView->property("textEdit").value<QQuickItem*>();
        ASSERT_TRUE(coordinator && textEdit);
        QMetaObject::invokeMethod(editorView, "focusText");
        ASSERT_TRUE(spinUntil([&] { return textEdit->hasActiveFocus(); }));
    }

    void select(int start, int end) { QMetaObject::invokeMethod(textEdit, "select", Q_ARG(int, start), Q_ARG(int, end)); }

    std::unique_ptr<Prompter> prompter;
    QList<QUrl> opened;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> tab;
    QQuickItem* page = nullptr;
    ScriptDocument* document = nullptr;
    QQuickItem* editorView = nullptr;
    ScriptEditor* coordinator = nullptr;
    QQuickItem* textEdit = nullptr;
};

} // namespace

TEST_F(ScriptTabView, KeysReachTheScriptWithOneSaveAfterThePauseAndUndoPutsThemBack)
{
    meeting->setScript(QStringLiteral("Open with the numbers"));
    meeting->setSpans({ScriptSpan::make(14, 7)});
    store->save();
    show("TeleprompterTab");
    QSignalSpy saved(store.get(), &MeetingStore::saved);
    QMetaObject::invokeMethod(textEdit, "moveCursorSelection", Q_ARG(int, 0));
    textEdit->setProperty("cursorPosition", 0);
    for (char c : std::string("Hi. "))
        QTest::keyClick(window.get(), c);
    ASSERT_TRUE(spinUntil([&] { return saved.count() >= 1; }, 15000));
    QTest::qWait(ScriptDocument::saveDelayMs * 2);
    EXPECT_EQ(saved.count(), 1) << "one save for the four keys";
    EXPECT_EQ(meeting->script(), QStringLiteral("Hi. Open with the numbers"));
    ASSERT_EQ(meeting->spans().size(), 1u);
    EXPECT_EQ(meeting->spans()[0].start, 18) << "the highlight moved with its words";

    QTest::keySequence(window.get(), QKeySequence::Undo);
    ASSERT_TRUE(spinUntil([&] { return document->text() == QStringLiteral("Open with the numbers"); }));
    ASSERT_EQ(document->spans().size(), 1u);
    EXPECT_EQ(document->spans()[0].start, 14);
    EXPECT_EQ(document->spans()[0].length, 7);
}

// Typing is undone a line at a time: one Ctrl+Z after two typed lines takes back the second line only.
TEST_F(ScriptTabView, UndoTakesBackTheLastTypedLineOnly)
{
    meeting->setScript(QString());
    store->save();
    show("TeleprompterTab");
    QSignalSpy saved(store.get(), &MeetingStore::saved);
    for (char c : std::string("Open with the numbers"))
        QTest::keyClick(window.get(), c);
    QTest::keyClick(window.get(), Qt::Key_Return);
    // A pause after the first line, long enough for its save, as a user thinks about the next one.
    ASSERT_TRUE(spinUntil([&] { return saved.count() >= 1; }, 15000));
    for (char c : std::string("Ask about the pilot"))
        QTest::keyClick(window.get(), c);
    ASSERT_TRUE(spinUntil([&] { return document->text() == QStringLiteral("Open with the numbers\nAsk about the pilot"); }))
        << document->text().toStdString();

    QTest::keySequence(window.get(), QKeySequence::Undo);
    ASSERT_TRUE(spinUntil([&] { return !document->text().contains(QStringLiteral("pilot")); })) << document->text().toStdString();
    EXPECT_TRUE(document->text().startsWith(QStringLiteral("Open with the numbers"))) << document->text().toStdString();
    QTest::keySequence(window.get(), QKeySequence::Undo);
    QTest::keySequence(window.get(), QKeySequence::Undo);
    ASSERT_TRUE(spinUntil([&] { return document->text().isEmpty(); })) << document->text().toStdString();
    // And forward again, line by line.
    QTest::keySequence(window.get(), QKeySequence::Redo);
    ASSERT_TRUE(spinUntil([&] { return document->text() == QStringLiteral("Open with the numbers"); }))
        << document->text().toStdString();
}

TEST_F(ScriptTabView, TheFormatBarHighlightsAndLinksTheSelectionAndBadgesSitInTheGap)
{
    meeting->setScript(QStringLiteral("Show the pricing page next"));
    store->save();
    show("TeleprompterTab");
    select(9, 16);
    ASSERT_TRUE(spinUntil([&] { return editorView->property("selectionRect").isValid() && !editorView->property("selectionRect").isNull(); }));
    QSignalSpy saved(store.get(), &MeetingStore::saved);
    coordinator->toggleHighlight();
    EXPECT_EQ(saved.count(), 1) << "a mark saves at once";
    ASSERT_EQ(meeting->spans().size(), 1u);
    EXPECT_EQ(meeting->spans()[0].kind, ScriptSpan::Kind::highlight);
    coordinator->attach(QStringLiteral("link"), QStringLiteral("https://example.com/pricing"));
    prompter->ensureLinkResource(QStringLiteral("https://example.com/pricing"), meeting->key());
    EXPECT_EQ(meeting->spans().size(), 2u);
    ASSERT_EQ(meeting->resources().size(), 1u);
    EXPECT_TRUE(meeting->resources()[0]->isLink());
    EXPECT_EQ(document->summary(), QStringLiteral("1 highlight \u00B7 1 attachment"));

    ASSERT_EQ(coordinator->badges().size(), 1u);
    const BadgeList::Badge badge = coordinator->badges()[0];
    EXPECT_EQ(badge.width, 12);
    // The badge ends 2 points before the linked word: its right edge and the word's left edge.
    QRectF at;
    QMetaObject::invokeMethod(textEdit, "positionToRectangle", Q_RETURN_ARG(QRectF, at), Q_ARG(int, 9));
    const double left = at.x() - textEdit->property("leftPadding").toDouble();
    EXPECT_NEAR(badge.x + 12, left - 2, 0.5);

    // The tile is drawn in the gap: the link symbol's blue is there on screen.
    const QPointF tile = textEdit->mapToScene(QPointF(textEdit->property("leftPadding").toDouble() + badge.x + 6,
                                                     textEdit->property("topPadding").toDouble() + badge.y + 6));
    QImage shown;
    ASSERT_TRUE(spinUntil([&] {
        shown = window->grabWindow();
        const qreal scale = shown.devicePixelRatio();
        for (int dy = -6; dy < 6; ++dy)
            for (int dx = -6; dx < 6; ++dx) {
                const QColor c = shown.pixelColor(int((tile.x() + dx) * scale), int((tile.y() + dy) * scale));
                if (c.blue() > 200 && c.red() < 150)
                    return true;
            }
        return false;
    })) << "no blue link symbol in the badge's gap";

    // A click on the badge's tile opens its link (a web address) through the desktop.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, tile.toPoint());
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.value(0), QUrl(QStringLiteral("https://example.com/pricing")));
    window->grabWindow().save(QDir::tempPath() + QStringLiteral("/mivo-teleprompter-tab.png"));
}

TEST_F(ScriptTabView, TheFormatBarsButtonsTakeRealClicks)
{
    // The application's rule that a click outside editable text ends its editing.
    ClickAway::install();
    meeting->setScript(QStringLiteral("Ask about the pilot budget"));
    store->save();
    show("TeleprompterTab");
    // A selection made with the pointer, as a user makes it.
    QRectF from, to;
    QMetaObject::invokeMethod(textEdit, "positionToRectangle", Q_RETURN_ARG(QRectF, from), Q_ARG(int, 14));
    QMetaObject::invokeMethod(textEdit, "positionToRectangle", Q_RETURN_ARG(QRectF, to), Q_ARG(int, 26));
    const QPoint start = textEdit->mapToScene(from.center()).toPoint();
    const QPoint end = textEdit->mapToScene(to.center()).toPoint();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(window.get(), (start + end) / 2);
    QTest::mouseMove(window.get(), end);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, end);
    auto* bar = page->findChild<QQuickItem*>(QStringLiteral("formatBar"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(spinUntil([&] { return bar->isVisible() && bar->opacity() == 1; }, 10'000));
    EXPECT_EQ(coordinator->selectedText(), QStringLiteral("pilot budget"));

    // The bar's highlighter button, clicked where it is drawn.
    QQuickItem* button = nullptr;
    for (QQuickItem* item : bar->findChildren<QQuickItem*>())
        if (item->property("symbol").toString() == QLatin1String("highlighter"))
            button = item;
    ASSERT_TRUE(button);
    QTest::mouseMove(window.get(), button->mapToScene(QPointF(13, 13)).toPoint());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, button->mapToScene(QPointF(13, 13)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return meeting->spans().size() == 1; }, 10'000)) << "the click highlights the selection";
    EXPECT_EQ(meeting->spans()[0].kind, ScriptSpan::Kind::highlight);
    EXPECT_EQ(meeting->spans()[0].start, 14);
    EXPECT_EQ(meeting->spans()[0].length, 12);
}

TEST_F(ScriptTabView, HoveringABadgeShowsItsPreviewAfterTheDelayAndItsCountOpensItAtOnce)
{
    meeting->setScript(QStringLiteral("See the deck and the brief"));
    std::vector<ScriptSpan::Attachment> five;
    for (int i = 0; i < 5; ++i)
        five.push_back({ScriptSpan::Kind::link, QStringLiteral("https://example.com/%1").arg(i)});
    meeting->setSpans({ScriptSpan::make(4, 8, {{ScriptSpan::Kind::link, QStringLiteral("https://example.com/deck")}}),
                       ScriptSpan::make(17, 9, five)});
    store->save();
    show("TeleprompterTab");
    auto* overlay = textEdit->findChild<QQuickItem*>(QStringLiteral("badgeOverlay"));
    QObject* preview = editorView->findChild<QObject*>(QStringLiteral("attachmentPreview"));
    ASSERT_TRUE(overlay && preview);
    ASSERT_TRUE(spinUntil([&] { return coordinator->badges().size() == 2; }));
    auto centreOf = [&](int row, double dx = -1) {
        const BadgeList::Badge& b = coordinator->badges()[static_cast<size_t>(row)];
        return overlay->mapToScene(QPointF(dx < 0 ? b.x + b.width / 2 : b.x + dx, b.y + 6)).toPoint();
    };
    // The window's far corner: off the text's badges and off any preview below them.
    const QPoint away(890, 590);
    QTest::mouseMove(window.get(), away);

    // The pointer rests on the first badge: nothing at once, the preview after the delay.
    QTest::mouseMove(window.get(), centreOf(0));
    ASSERT_TRUE(spinUntil([&] { return overlay->property("hovered").toInt() == 0; }));
    EXPECT_FALSE(preview->property("opened").toBool()) << "not before the delay";
    ASSERT_TRUE(spinUntil([&] { return preview->property("opened").toBool(); }, 10'000));
    EXPECT_EQ(preview->property("attachments").toStringList(), QStringList{QStringLiteral("link:https://example.com/deck")});
    // The preview is centred under its badge (as far as the editor's edges allow), at the cards' width.
    const auto expectCentred = [&](int row) {
        const BadgeList::Badge& b = coordinator->badges()[static_cast<size_t>(row)];
        const double centre = overlay->mapToItem(editorView, QPointF(b.x + b.width / 2, 0)).x();
        const double width = preview->property("width").toDouble();
        EXPECT_EQ(width, 256);
        EXPECT_NEAR(preview->property("x").toDouble(), std::max(0.0, std::min(editorView->width() - width, centre - width / 2)), 0.5)
            << "badge " << row << " centred at " << centre;
    };
    expectCentred(0);
    // Off the badge and the preview: the watch closes it.
    QTest::mouseMove(window.get(), away);
    ASSERT_TRUE(spinUntil([&] { return !preview->property("opened").toBool(); }, 10'000))
        << "hovered " << overlay->property("hovered").toInt() << ", preview at "
        << preview->property("x").toDouble() << "," << preview->property("y").toDouble() << " "
        << preview->property("width").toDouble() << "x" << preview->property("height").toDouble();
    EXPECT_EQ(overlay->property("hovered").toInt(), -1);

    // The second badge shows three tiles and "+2"; a click on "+2" opens its preview at once, a tile its link.
    EXPECT_EQ(coordinator->badges()[1].width, 51);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(1, 45));
    ASSERT_TRUE(spinUntil([&] { return preview->property("opened").toBool(); }));
    EXPECT_EQ(preview->property("attachments").toStringList().size(), 5);
    expectCentred(1);
    EXPECT_TRUE(opened.isEmpty());
    QTest::mouseMove(window.get(), away);
    ASSERT_TRUE(spinUntil([&] { return !preview->property("opened").toBool(); }, 10'000));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(1, 19));
    ASSERT_TRUE(spinUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened.value(0), QUrl(QStringLiteral("https://example.com/1")));

    // A press beside the badges is the text's: the caret goes there.
    textEdit->setProperty("cursorPosition", 0);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centreOf(1, 70));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_GT(textEdit->property("cursorPosition").toInt(), 17);
}

TEST_F(ScriptTabView, TheNotesSendTheirSelectionToTheScript)
{
    meeting->setNotes(QStringLiteral("Agenda\nAsk about the renewal date\nThanks"));
    store->save();
    show("NotesTab");
    select(7, 34);
    QMetaObject::invokeMethod(page, "sendSelection");
    EXPECT_EQ(meeting->script(), QStringLiteral("Ask about the renewal date"));
    QMetaObject::invokeMethod(page, "sendSelection");
    EXPECT_EQ(meeting->script(), QStringLiteral("Ask about the renewal date")) << "already there";
    window->grabWindow().save(QDir::tempPath() + QStringLiteral("/mivo-notes-tab.png"));
}

// The last word of a line that runs the editor's full width, selected in the notes: the bar (the notes' one, with
// "Add to teleprompter", the widest) lies wholly inside the editor card, its clear button too, where the rule
// that hangs it 8 left of the selection would put half of it past the card's edge and out of the window.
TEST_F(ScriptTabView, TheFormatBarOfASelectionAtALinesEndStaysInsideTheCard)
{
    meeting->setNotes(QStringLiteral("pricing budget follow quarter pricing hiring audit metrics pricing owner forecast "
                                     "partner pilot onboarding target incident offsite onboarding forecast partner pilot"));
    store->save();
    show("NotesTab");
    // The last word on the first line: the position before the first character that wraps onto the second.
    QRectF first;
    QMetaObject::invokeMethod(textEdit, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0));
    int lineEnd = 0;
    for (int i = 1; i < meeting->notes().size(); ++i) {
        QRectF r;
        QMetaObject::invokeMethod(textEdit, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, i));
        if (r.top() > first.top())
            break;
        lineEnd = i;
    }
    const int wordStart = int(meeting->notes().lastIndexOf(QLatin1Char(' '), lineEnd - 1)) + 1;
    ASSERT_GT(wordStart, 0);
    select(wordStart, lineEnd);
    auto* bar = page->findChild<QQuickItem*>(QStringLiteral("formatBar"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(spinUntil([&] { return bar->isVisible() && bar->opacity() == 1 && bar->width() > 0; }, 10'000));
    QQuickItem* card = bar->parentItem();
    ASSERT_TRUE(card);
    const QRectF inCard = bar->mapRectToItem(card, QRectF(0, 0, bar->width(), bar->height()));
    EXPECT_GE(inCard.left(), 14);
    EXPECT_LE(inCard.right(), card->width() - 14) << "the bar runs past the card's edge";
}

// The link prompt is made at the first "Attach link": a real click on the bar's link button opens it with the
// keyboard in its field, the address typed and Return attach it to the selection; asked again, it starts empty.
TEST_F(ScriptTabView, TheLinkButtonAsksForTheAddressAndReturnAttachesIt)
{
    meeting->setNotes(QStringLiteral("Ask about the pilot budget"));
    store->save();
    show("NotesTab");
    EXPECT_EQ(page->property("linkPrompt").value<QObject*>(), nullptr) << "not made with the tab";
    for (const char* address : {"example.com/pilot", "example.com/budget"}) {
        SCOPED_TRACE(address);
        QMetaObject::invokeMethod(editorView, "focusText");
        ASSERT_TRUE(spinUntil([&] { return textEdit->hasActiveFocus(); }));
        select(14, 19);
        auto* bar = page->findChild<QQuickItem*>(QStringLiteral("formatBar"));
        ASSERT_TRUE(bar);
        ASSERT_TRUE(spinUntil([&] { return bar->isVisible() && bar->opacity() == 1; }, 10'000));
        QQuickItem* button = nullptr;
        for (QQuickItem* item : bar->findChildren<QQuickItem*>())
            if (item->property("symbol").toString() == QLatin1String("link"))
                button = item;
        ASSERT_TRUE(button);
        const QPoint at = button->mapToScene(QPointF(13, 13)).toPoint();
        QTest::mouseMove(window.get(), at);
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, at);
        QObject* prompt = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            prompt = page->property("linkPrompt").value<QObject*>();
            return prompt && prompt->property("opened").toBool();
        }, 10'000)) << "the click opens the link prompt";
        EXPECT_EQ(prompt->property("url").toString(), QString()) << "it starts empty";
        for (const char* c = address; *c; ++c)
            QTest::keyClick(window.get(), *c);
        EXPECT_EQ(prompt->property("url").toString(), QLatin1String(address)) << "the keys reach its field";
        QTest::keyClick(window.get(), Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return !prompt->property("opened").toBool(); }, 10'000));
    }
    const QStringList links = [&] {
        QStringList found;
        for (const ScriptSpan& span : meeting->notesSpans())
            for (const ScriptSpan::Attachment& a : span.attachments())
                found << a.target;
        return found;
    }();
    for (const char* link : {"https://example.com/pilot", "https://example.com/budget"})
        EXPECT_TRUE(links.contains(QLatin1String(link))) << link << " in " << links.join(QLatin1Char(' ')).toStdString();
}
