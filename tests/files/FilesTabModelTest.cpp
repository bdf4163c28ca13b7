// The Files tab's model over a real library: its sections in the kind order with each section's cards by order,
// the pinned copies apart, the count of both, the link form's answers, and the cards' actions reaching the
// library (a pin moves a card out of its section, a removal takes it away), each followed by the model.
#include "FilesFixture.h"
#include "files/FilesTabModel.h"
#include "support/QuickPointer.h"
#include "support/SoftwareScene.h"
#include "support/SpinUntil.h"
#include "ui/ViewEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <functional>
#include <vector>

namespace {

// The tab as the view reads it: "<section>: <card names>" a section, "pinned: <names>" and the count.
QStringList shown(const FilesTabModel& tab)
{
    // The result lists the sections in the model's own order, then one "pinned" entry if there are
    // pins, then the count. An empty tab is therefore exactly one entry, "count 0", and comparing
    // whole lists checks order as well as content.
    QStringList out;
    for (const QVariant& s : tab.sections()) {
        const QVariantMap section = s.toMap();
        QStringList names;
        for (const QVariant& c : section.value(QStringLiteral("cards")).toList())
            names << c.toMap().value(QStringLiteral("name")).toString();
        out << section.value(QStringLiteral("title")).toString() + QStringLiteral(": ") + names.join(QStringLiteral(", "));
    }
    QStringList pinned;
    for (const QVariant& c : tab.pinned())
        pinned << c.toMap().value(QStringLiteral("name")).toString();
    if (!pinned.isEmpty())
        out << QStringLiteral("pinned: ") + pinned.join(QStringLiteral(", "));
    out << QStringLiteral("count %1").arg(tab.count());
    return out;
}

// Finds a card by its visible name, looking through the pinned cards first and then the sections,
// and returns the first match. A name that is not shown gives an empty string, so names in a test
// should be distinct.
QString idOf(const FilesTabModel& tab, const QString& name)
{
    QVariantList cards = tab.pinned();
    for (const QVariant& s : tab.sections())
        cards += s.toMap().value(QStringLiteral("cards")).toList();
    for (const QVariant& c : cards)
        if (c.toMap().value(QStringLiteral("name")).toString() == name)
            return c.toMap().value(QStringLiteral("id")).toString();
    return QString();
}

} // namespace

TEST_F(FilesFixture, TheFilesTabShowsSectionsPinsAndCountAndFollowsItsActions)
{
    Meeting* m = meeting(QStringLiteral("event:m"));
    FilesTabModel tab(files.get(), store.get(), m->key());
    int changes = 0;
    QObject::connect(&tab, &FilesTabModel::changed, [&] { ++changes; });
    EXPECT_EQ(tab.title(), QStringLiteral("Design review"));
    EXPECT_FALSE(tab.hasOwn());

    // One action and the whole tab expected after it. The steps share one meeting and build on
    // each other, so moving or dropping a step changes what all later ones should expect.
    struct Step {
        const char* what;
        std::function<void()> act;
        QStringList expected;
    };
    // The count covers sections and pins together: three files and a link make 4, a pinned link
    // makes 5, pinning deck.pdf moves it and leaves 5, removing photo.png gives 4, and the agenda
    // link brings it back to 5.
    const std::vector<Step> steps{
        {"nothing yet", [] {}, {QStringLiteral("count 0")}},
        {"files and a typed link, each in its kind's section, in the order they came",
         [&] {
             // The text file goes in before the picture, yet Images is expected first: sections
             // follow the order of kinds, while cards within a section follow the order they were
             // added.
             addFile(m, QStringLiteral("notes.txt"));
             addFile(m, QStringLiteral("photo.png"));
             addFile(m, QStringLiteral("deck.pdf"));
             EXPECT_TRUE(tab.addLink(QStringLiteral("  example.com/plan "), QStringLiteral("Plan")));
         },
         {QStringLiteral("Images: photo.png"), QStringLiteral("Documents: notes.txt, deck.pdf"), QStringLiteral("Links: Plan"),
          QStringLiteral("count 4")}},
        {"a link the form refuses changes nothing",
         [&] {
             // An address with a scheme but no host is refused, and so is a mailto address. The
             // two calls report it differently: addLink returns false, pinLink returns -1.
             EXPECT_FALSE(tab.addLink(QStringLiteral("https://"), QString()));
             EXPECT_EQ(tab.pinLink(QStringLiteral("mailto:someone"), QString()), -1);
         },
         {QStringLiteral("Images: photo.png"), QStringLiteral("Documents: notes.txt, deck.pdf"), QStringLiteral("Links: Plan"),
          QStringLiteral("count 4")}},
        {"a pinned link shows apart and counts",
         [&] { EXPECT_EQ(tab.pinLink(QStringLiteral("example.com/brief"), QStringLiteral("Brief")), 1); },
         {QStringLiteral("Images: photo.png"), QStringLiteral("Documents: notes.txt, deck.pdf"), QStringLiteral("Links: Plan"),
          QStringLiteral("pinned: Brief"), QStringLiteral("count 5")}},
        {"pinning a card moves it out of its section", [&] { tab.pin(idOf(tab, QStringLiteral("deck.pdf"))); },
         {QStringLiteral("Images: photo.png"), QStringLiteral("Documents: notes.txt"), QStringLiteral("Links: Plan"),
          QStringLiteral("pinned: Brief, deck.pdf"), QStringLiteral("count 5")}},
        {"removing the last card of a section drops the section", [&] { tab.remove(idOf(tab, QStringLiteral("photo.png"))); },
         {QStringLiteral("Documents: notes.txt"), QStringLiteral("Links: Plan"), QStringLiteral("pinned: Brief, deck.pdf"),
          QStringLiteral("count 4")}},
        {"a change made elsewhere in the library reaches the tab",
         [&] { files->addLink(QStringLiteral("https://example.org/agenda"), QStringLiteral("Agenda"), m); },
         {QStringLiteral("Documents: notes.txt"), QStringLiteral("Links: Plan, Agenda"), QStringLiteral("pinned: Brief, deck.pdf"),
          QStringLiteral("count 5")}},
        {"an unknown card's action does nothing", [&] { tab.remove(QStringLiteral("{00000000-0000-0000-0000-000000000001}")); },
         {QStringLiteral("Documents: notes.txt"), QStringLiteral("Links: Plan, Agenda"), QStringLiteral("pinned: Brief, deck.pdf"),
          QStringLiteral("count 5")}},
    };
    for (const Step& step : steps) {
        // Adds the step's description to any failure inside the loop, which would otherwise point
        // at the same line for every step.
        SCOPED_TRACE(step.what);
        step.act();
        // Lets queued events run before the tab is read, so an update delivered through the event
        // loop is already in place.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(tab), step.expected);
        // hasOwn() is about unpinned cards. More than one entry means there is something besides
        // the count, and a first entry that is not "pinned" means at least one section exists. A
        // tab with pins alone would expect false.
        EXPECT_EQ(tab.hasOwn(), step.expected.size() > 1 && !step.expected.front().startsWith(QLatin1String("pinned")));
    }
    EXPECT_GT(changes, 0);

    // A card carries what the view needs to show and open it.
    const QString notes = idOf(tab, QStringLiteral("notes.txt"));
    for (const QVariant& s : tab.sections())
        for (const QVariant& c : s.toMap().value(QStringLiteral("cards")).toList()) {
            const QVariantMap card = c.toMap();
            if (card.value(QStringLiteral("id")).toString() != notes)
                continue;
            EXPECT_EQ(card.value(QStringLiteral("kind")).toString(), QStringLiteral("document"));
            EXPECT_EQ(card.value(QStringLiteral("glyph")).toString(), QStringLiteral("doc.text"));
            EXPECT_TRUE(card.value(QStringLiteral("canShow")).toBool());
            // The source must be a local file that exists on disk, not merely an address that
            // looks right.
            EXPECT_TRUE(QFileInfo::exists(card.value(QStringLiteral("source")).toUrl().toLocalFile()));
        }

    // The meeting gone: the tab is empty.
    const int before = changes;
    // Until now the tab held two sections and two pins. Once the meeting is deleted even the pins
    // must be gone, and the change signal must have fired again so that a view would notice.
    store->deleteMeeting(m, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(tab), QStringList{QStringLiteral("count 0")});
    EXPECT_GT(changes, before);
}

// A card's remove button shows while the pointer is over the card; moving the pointer onto the button must keep
// it, so a real click removes the file instead of falling through to the card and opening it.
TEST_F(FilesFixture, ACardsRemoveButtonTakesARealPointersClick)
{
    ASSERT_TRUE(softwareScene);
    Meeting* m = meeting(QStringLiteral("event:m"));
    addFile(m, QStringLiteral("notes.txt"));
    // A second document keeps the section alive after the click, so the expected end state shows
    // that the right card was removed and the other stayed.
    addFile(m, QStringLiteral("deck.pdf"));
    FilesTabModel tab(files.get(), store.get(), m->key());
    QVariantMap card;
    for (const QVariant& s : tab.sections())
        for (const QVariant& c : s.toMap().value(QStringLiteral("cards")).toList())
            if (c.toMap().value(QStringLiteral("name")).toString() == QLatin1String("notes.txt"))
                card = c.toMap();
    ASSERT_FALSE(card.isEmpty());

    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Files/FileCard.qml")));
    // The properties are handed over at creation so that the card's bindings see them from the
    // start. The caller owns the created object, and because engine and tab are declared earlier,
    // both outlive it.
    std::unique_ptr<QObject> made(component.createWithInitialProperties(
        {{QStringLiteral("card"), card}, {QStringLiteral("tab"), QVariant::fromValue(&tab)}}));
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(made.get());
    QQuickWindow window;
    window.resize(240, 320);
    // This sets the visual parent and not the owner: the window draws the item, while the
    // unique_ptr still deletes it. The window is declared later and so goes first.
    item->setParentItem(window.contentItem());
    item->setWidth(200);
    window.show();
    // Pointer events need a window that is really on screen, so the test waits for it to be
    // exposed before moving the mouse.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    auto* remove = QuickPointer::find<QQuickItem>(item, QLatin1String("removeButton"));
    ASSERT_TRUE(remove);

    QTest::mouseMove(&window, QuickPointer::centre(item).toPoint());
    // Hovering is confirmed before the pointer moves on to the button; otherwise the check after
    // the wait could not tell a lost hover from one that had not begun.
    ASSERT_TRUE(spinUntil([&] { return item->property("hovering").toBool(); })) << "the card is hovered";
    const QPoint onButton = QuickPointer::centre(remove).toPoint();
    QTest::mouseMove(&window, onButton);
    // Longer than the button's fade: it would have gone by now.
    QElapsedTimer waited;
    waited.start();
    // Used as a timed wait that keeps events and animations running: the condition holds once 400
    // ms have passed, and the expectations below do the real checking.
    spinUntil([&] { return waited.elapsed() > 400; });
    EXPECT_TRUE(item->property("hovering").toBool()) << "the pointer is still over the card";
    EXPECT_TRUE(remove->isEnabled()) << "the button under the pointer stays usable";
    QuickPointer::click(window, onButton);
    // The model is polled because the removal may take a few turns of the event loop to show.
    // Success means notes.txt has gone from the library's tab, not just from the screen.
    EXPECT_TRUE(spinUntil([&] { return shown(tab) == QStringList{QStringLiteral("Documents: deck.pdf"), QStringLiteral("count 1")}; }))
        << shown(tab).join(QStringLiteral(" | ")).toStdString();
    // The fixture's link recorder notes every address handed to openExternally, so an entry here
    // would mean the click had reached the card underneath.
    EXPECT_TRUE(opened.isEmpty()) << "the click did not open the file";
}

// The link form as a user fills it in with the keyboard alone: the address, Tab, the title, Return. Tab moves to
// the title field (and Shift-Tab back) without committing the address on the way, and Return commits both.
TEST(LinkForm, TabMovesFromTheAddressToTheTitleAndReturnCommitsBoth)
{
    ASSERT_TRUE(softwareScene);
    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Files/LinkForm.qml")));
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto* form = qobject_cast<QQuickItem*>(made.get());
    QQuickWindow window;
    window.resize(700, 120);
    form->setParentItem(window.contentItem());
    form->setWidth(700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 10000));
    // The signals are declared in QML and have no C++ member to point at, hence the connection by
    // name.
    QSignalSpy submitted(form, SIGNAL(submit()));
    QSignalSpy dismissed(form, SIGNAL(dismiss()));
    // Keys are sent to the window and not to a field, so the text lands wherever the focus is.
    // That is what lets the later checks prove that Tab moved it.
    const auto type = [&](const char* text) {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&window, *c);
    };

    QMetaObject::invokeMethod(form, "focusAddress");
    // Keys typed before a field has the focus would be lost, so the test waits for it first.
    ASSERT_TRUE(spinUntil([&] { return form->property("anyFocus").toBool(); }));
    type("docs.example.org/plan");
    QTest::keyClick(&window, Qt::Key_Tab);
    type("Plan");
    // The condition is never true, so the full wait is used. A commit or dismissal set off by the
    // focus leaving the address would come in during this time and show in the counts below.
    spinUntil([] { return false; }, 50); // the form's check of where the focus went
    EXPECT_EQ(form->property("linkText").toString().toStdString(), "docs.example.org/plan");
    EXPECT_EQ(form->property("linkTitle").toString().toStdString(), "Plan") << "Tab did not reach the title field";
    EXPECT_EQ(submitted.count(), 0) << "moving to the title is no commit";
    EXPECT_EQ(dismissed.count(), 0);

    QTest::keyClick(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    // "/q" must end up behind the address already there; a field that selected its text on return
    // would have it replaced by these two characters.
    type("/q");
    EXPECT_EQ(form->property("linkText").toString().toStdString(), "docs.example.org/plan/q") << "Shift-Tab goes back";
    // Return is pressed in the address field this time, yet it submits the form once, with the
    // title typed earlier still in place.
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_EQ(form->property("linkTitle").toString().toStdString(), "Plan");
}
