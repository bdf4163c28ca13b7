#include "services/LibrarySearch.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "platform/StatusNotifierItem.h"
#include "support/PrivateSessionBus.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "ui/DesktopText.h"
#include "window/MenuBarController.h"
#include "window/WindowModel.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace {
// A tray watcher with a host, on the test's private bus: it takes item registrations and says a host shows them.
class FakeWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool host() const { return true; }
    QStringList items() const { return m_items; }
public slots:
    void RegisterStatusNotifierItem(const QString& service) { m_items << service; }
    void RegisterStatusNotifierHost(const QString&) {}

public:
    QStringList m_items;
};

// A watcher that takes a registration and answers it only when told to (a busy desktop shell).
class SlowWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host)
public:
    bool host() const { return true; }
    void answer() { m_bus->send(m_pending.createReply()); }
public slots:
    void RegisterStatusNotifierItem(const QString&)
    {
        setDelayedReply(true);
        m_pending = message();
        m_bus = std::make_unique<QDBusConnection>(connection());
    }

public:
    QDBusMessage m_pending;
    std::unique_ptr<QDBusConnection> m_bus;
};

// A watcher with a host on the test's bus while it lives.
struct HostOnBus {
    FakeWatcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool up = bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")) &&
              bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                 QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    ~HostOnBus()
    {
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
};

// The tray tests run on a session bus of their own, a dbus-daemon child made the process's session bus before
// anything opens one: a watcher another test registers meanwhile (or an application's item looking for one)
// never meets theirs, so neither test has a reason to skip.
class TrayItem : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        daemon = new QProcess;
        runtime = new QTemporaryDir;
        startPrivateSessionBus(*daemon, *runtime);
        if (!daemon->waitForStarted(5000))
            return;
        while (!daemon->canReadLine() && daemon->waitForReadyRead(5000)) {
        }
        const QByteArray address = daemon->readLine().trimmed();
        if (address.isEmpty())
            return;
        previousAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        hadAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        replacedAddress = true;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // The process's session bus is the private one only if nothing opened the shared one before: a name
        // taken through it must show on a connection of our own to the private daemon.
        QDBusConnection probe = QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("tray-probe"));
        const QString name = QStringLiteral("org.mivo.TrayTestProbe");
        QDBusConnection bus = QDBusConnection::sessionBus();
        isPrivate = bus.registerService(name) && probe.interface()->isServiceRegistered(name);
        bus.unregisterService(name);
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-probe"));
    }
    static void TearDownTestSuite()
    {
        // The tests after these in the same process (the desktop calendar's client opens its bus at first use)
        // must find the session's bus again, not the private one that is going away.
        if (replacedAddress && hadAddress)
            qputenv("DBUS_SESSION_BUS_ADDRESS", previousAddress);
        else if (replacedAddress)
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        replacedAddress = false;
        daemon->kill();
        daemon->waitForFinished(5000);
        delete daemon;
        daemon = nullptr;
        delete runtime;
        runtime = nullptr;
    }
    void SetUp() override
    {
        // A run of the whole test program opened the shared bus before; it runs no other test meanwhile, so the
        // tests go on there (and fail, never skip, should a watcher be on it).
        ASSERT_TRUE(isPrivate || QDBusConnection::sessionBus().isConnected())
            << "the tray tests need dbus-daemon or a session bus";
    }

    static inline QProcess* daemon = nullptr;
    static inline QTemporaryDir* runtime = nullptr;
    static inline bool isPrivate = false;
    static inline QByteArray previousAddress;
    static inline bool hadAddress = false;
    static inline bool replacedAddress = false;
};
} // namespace

TEST_F(TrayItem, WithoutAWatcherTheItemIsAbsent)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher")));
    FixtureAppModel app;
    MenuBarController controller(app.model(), [] {});
    EXPECT_TRUE(controller.start());
    ASSERT_TRUE(spinUntil([&] { return !controller.item()->registering(); }, 5000));
    EXPECT_FALSE(controller.trayShown());
}

TEST_F(TrayItem, AWatcherSlowToAnswerHoldsNothingUpAndTheItemShowsOnceItAnswers)
{
    // On a connection of its own: calls within one connection are answered on the spot and cannot wait.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("slow-watcher"));
    ASSERT_TRUE(bus.isConnected());
    SlowWatcher watcher;
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    {
        FixtureAppModel app;
        MenuBarController controller(app.model(), [] {});
        // start() returns with the registration still waiting on the watcher (a blocking call would have
        // waited for it, and given up, before returning).
        EXPECT_TRUE(controller.start());
        EXPECT_TRUE(controller.item()->registering());
        EXPECT_FALSE(controller.trayShown());
        // The registration waits on the watcher while the event loop goes on.
        ASSERT_TRUE(spinUntil([&] { return watcher.m_pending.type() == QDBusMessage::MethodCallMessage; }, 5000));
        spinUntil([] { return false; }, 200);
        EXPECT_TRUE(controller.item()->registering());
        watcher.answer();
        ASSERT_TRUE(spinUntil([&] { return controller.trayShown(); }, 5000));
        EXPECT_FALSE(controller.item()->registering());
    }
    bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    QDBusConnection::disconnectFromBus(QStringLiteral("slow-watcher"));
}

TEST_F(TrayItem, AHostShowsTheItemAndActivateOpensThePanelWhichEveryActionClosesFirst)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeWatcher watcher;
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    {
        FixtureAppModel app;
        int quits = 0;
        MenuBarController controller(app.model(), [&] { ++quits; });
        EXPECT_TRUE(controller.start());
        ASSERT_TRUE(spinUntil([&] { return controller.trayShown(); }, 5000));
        ASSERT_EQ(watcher.m_items.size(), 1);
        EXPECT_EQ(watcher.m_items[0], controller.item()->serviceName());

        // The host reads the label and the tooltip as properties.
        QDBusMessage get = QDBusMessage::createMethodCall(controller.item()->serviceName(), QStringLiteral("/StatusNotifierItem"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Title");
        QDBusMessage reply = bus.call(get, QDBus::BlockWithGui, 2000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.arguments().first().value<QDBusVariant>().variant().toString(), QStringLiteral("Mivo"));

        QDBusMessage activate = QDBusMessage::createMethodCall(controller.item()->serviceName(), QStringLiteral("/StatusNotifierItem"),
                                                               QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        activate << 400 << 12;
        bus.call(activate, QDBus::NoBlock);
        ASSERT_TRUE(spinUntil([&] { return controller.panelOpen(); }, 5000));
        EXPECT_EQ(controller.panel()->width(), 360);

        const int shown = app.windows->mainShown;
        controller.run(QStringLiteral("openMain"));
        EXPECT_FALSE(controller.panelOpen());
        EXPECT_EQ(app.windows->mainShown, shown + 1);

        controller.toggle(QPoint(400, 12));
        EXPECT_TRUE(controller.panelOpen());
        controller.run(QStringLiteral("quit"));
        EXPECT_FALSE(controller.panelOpen());
        EXPECT_EQ(quits, 1);
    }
    bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

using QuickPointer::itemsWith;

TEST_F(TrayItem, ThePanelShowsHitRowsForTheTypedTextAndAClickedRowOpensTheMeeting)
{
    FixtureAppModel app{[] {
        FixtureAppModel::Options options;
        options.librarySearch = true;
        return options;
    }()};
    Meeting* planning = app.addMeeting(QStringLiteral("event:p"), QStringLiteral("Planning"));
    planning->setNotes(QStringLiteral("The heron budget is approved."));
    app.store->save();
    MenuBarController controller(app.model(), [] {});
    controller.toggle(QPoint(400, 12)); // opening indexes the library
    ASSERT_TRUE(spinUntil([&] { return controller.panelOpen(); }, 5000));
    MeetingSearch& search = app.librarySearch->controller();
    ASSERT_TRUE(spinUntil([&] { return search.ready() && !search.busy(); }));
    QQuickWindow& panel = *controller.panel();

    const auto fields = itemsWith(panel, "placeholder", QStringLiteral("Search your meetings"));
    ASSERT_EQ(fields.size(), 1u);
    fields[0]->setProperty("text", QStringLiteral("heron"));
    std::vector<QQuickItem*> rows;
    ASSERT_TRUE(spinUntil([&] {
        rows = itemsWith(panel, "title", QStringLiteral("Planning"));
        return !rows.empty() && rows[0]->height() > 0;
    }));
    EXPECT_TRUE(itemsWith(panel, "text", QStringLiteral("Nothing matches \u201Cheron\u201D.")).empty())
        << "the empty line gives way to the hits";

    const QPointF at = rows[0]->mapToScene(QPointF(rows[0]->width() / 2, rows[0]->height() / 2));
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, panel.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&panel, &event);
    }
    EXPECT_FALSE(controller.panelOpen());
    EXPECT_EQ(app->navigation().currentMeeting(), planning);
    EXPECT_EQ(app->navigation().tab(), WorkspaceTab::Notes);
    EXPECT_GE(app.windows->mainShown, 1);
}

namespace {
// Keys and the pointer on the panel window, as the desktop delivers them.
void key(QQuickWindow& window, int k, const QString& text = {})
{
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &down);
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&window, &up);
    QCoreApplication::processEvents();
}

void hoverAt(QQuickWindow& window, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, window.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &move);
    QCoreApplication::processEvents();
}

// The title of the one hit row painted as selected; "" when none is, "<n rows>" when several are.
QString selectedTitle(QQuickWindow& panel)
{
    const auto rows = itemsWith(panel, "selected", QStringLiteral("true"));
    if (rows.size() != 1)
        return rows.empty() ? QString() : QStringLiteral("<%1 rows>").arg(rows.size());
    return rows[0]->property("title").toString();
}
} // namespace

TEST_F(TrayItem, ThePanelsArrowsMoveTheHighlightAndReturnOpensItOrSaysWhyItCannot)
{
    FixtureAppModel app{[] {
        FixtureAppModel::Options options;
        options.librarySearch = true;
        return options;
    }()};
    for (int i = 0; i < 9; ++i)
        app.addMeeting(QStringLiteral("event:h%1").arg(i), QStringLiteral("Review %1").arg(i))
            ->setNotes(QStringLiteral("The heron budget, part %1.").arg(i));
    app.store->save();
    MenuBarController controller(app.model(), [] {});
    controller.toggle(QPoint(400, 12));
    ASSERT_TRUE(spinUntil([&] { return controller.panelOpen(); }, 5000));
    MeetingSearch& search = app.librarySearch->controller();
    ASSERT_TRUE(spinUntil([&] { return search.ready() && !search.busy(); }));
    QQuickWindow& panel = *controller.panel();
    WindowModel& window = *controller.windowModel();

    // Return and the arrows with an empty field do nothing and keep the panel open.
    for (int k : {Qt::Key_Return, Qt::Key_Down})
        key(panel, k);
    EXPECT_TRUE(controller.panelOpen());

    // A text without hits: the arrows and Return do nothing and the panel stays; then the text is erased.
    for (QChar c : QStringLiteral("zzq"))
        key(panel, Qt::Key_A, QString(c));
    ASSERT_TRUE(spinUntil([&] { return !itemsWith(panel, "text", QStringLiteral("Nothing matches \u201Czzq\u201D.")).empty(); }));
    for (int k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return})
        key(panel, k);
    EXPECT_TRUE(controller.panelOpen());
    EXPECT_EQ(selectedTitle(panel), QString());
    for (int i = 0; i < 3; ++i)
        key(panel, Qt::Key_Backspace);

    for (QChar c : QStringLiteral("heron"))
        key(panel, Qt::Key_A, QString(c));
    ASSERT_TRUE(spinUntil([&] { return window.panelHits()->count() == 7; }))
        << "typing goes into the field and seven of the nine hits are listed";
    ASSERT_TRUE(spinUntil([&] { return !selectedTitle(panel).isEmpty(); }));
    const auto titleAt = [&](int i) { return window.panelHits()->rows()[size_t(i)].title; };
    const auto inputs = itemsWith(panel, "cursorPosition", QStringLiteral("5"));
    ASSERT_EQ(inputs.size(), 1u) << "the field holds the typed text with the caret at its end";

    // Each step: a key, then the row painted as selected.
    struct Step { int key; int times; int row; };
    const Step steps[] = {{Qt::Key_Up, 1, 0}, {Qt::Key_Down, 2, 2}, {Qt::Key_Down, 10, 6}, {Qt::Key_Up, 1, 5}};
    EXPECT_EQ(selectedTitle(panel), titleAt(0));
    for (const Step& step : steps) {
        for (int i = 0; i < step.times; ++i)
            key(panel, step.key);
        EXPECT_EQ(selectedTitle(panel), titleAt(step.row)) << "after " << step.times << " of key " << step.key;
    }
    EXPECT_EQ(inputs[0]->property("cursorPosition").toInt(), 5) << "the arrows never move the caret";
    EXPECT_EQ(inputs[0]->property("text").toString(), QStringLiteral("heron"));

    // Typing moves the highlight back to the first row.
    key(panel, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(selectedTitle(panel), titleAt(0));

    // The pointer over the third row highlights it; leaving the list keeps it. (The new text searched again: the
    // rows are found anew once the list is laid out.)
    QPointer<QQuickItem> third;
    ASSERT_TRUE(spinUntil([&] {
        const auto found = itemsWith(panel, "title", titleAt(2));
        third = found.size() == 1 ? found[0] : nullptr;
        return third && third->y() > 2 * 20;
    }));
    hoverAt(panel, third->mapToScene(QPointF(20, third->height() / 2)));
    EXPECT_EQ(selectedTitle(panel), titleAt(2));
    hoverAt(panel, QPointF(180, 20));
    EXPECT_EQ(selectedTitle(panel), titleAt(2));

    // Its meeting is deleted after the index was read: Return keeps the panel open and the row says why.
    const QString goneKey = window.panelHits()->rows()[2].id.section(QLatin1Char(':'), 0, 1);
    Meeting* gone = app.store->fetch(goneKey);
    ASSERT_NE(gone, nullptr) << goneKey.toStdString();
    app.store->deleteMeeting(gone, false);
    ASSERT_EQ(window.panelHits()->count(), 7) << "the hits stay as the search found them";
    key(panel, Qt::Key_Return);
    EXPECT_TRUE(controller.panelOpen());
    EXPECT_EQ(app->navigation().currentMeeting(), nullptr);
    EXPECT_EQ(itemsWith(panel, "text", QStringLiteral("This meeting was removed. Update search and try again.")).size(), 1u);
    // A click on it does the same.
    ASSERT_TRUE(third);
    QuickPointer::click(panel, QuickPointer::centre(third));
    EXPECT_TRUE(controller.panelOpen());

    // The next row opens: the panel closes first, then its meeting shows on the notes tab.
    key(panel, Qt::Key_Down);
    const QString openKey = window.panelHits()->rows()[3].id.section(QLatin1Char(':'), 0, 1);
    key(panel, Qt::Key_Enter);
    EXPECT_FALSE(controller.panelOpen());
    ASSERT_NE(app->navigation().currentMeeting(), nullptr);
    EXPECT_EQ(app->navigation().currentMeeting()->key(), openKey);
    EXPECT_EQ(app->navigation().tab(), WorkspaceTab::Notes);
}

// The all-set card's words send the user to the tray only while a host shows the item there: a desktop without
// a tray host (no watcher, or a watcher without a host) is told nothing of a tray.
TEST_F(TrayItem, TheReadyLineNamesTheTrayOnlyWhileAHostShowsTheItem)
{
    const QString inTray = QStringLiteral("Mivo is in your tray, ready for your next call.");
    const QString ready = QStringLiteral("Mivo is ready for your next call.");
    DesktopText words;
    int changes = 0;
    QObject::connect(&words, &DesktopText::trayChanged, [&] { ++changes; });
    {
        FixtureAppModel app;
        MenuBarController controller(app.model(), [] {});
        EXPECT_TRUE(controller.start());
        ASSERT_TRUE(spinUntil([&] { return !controller.item()->registering(); }, 5000));
        EXPECT_EQ(words.readyLine(), ready) << "no watcher runs";
    }
    // A watcher with a host on the bus for the rest of the test.
    HostOnBus host;
    ASSERT_TRUE(host.up);
    {
        FixtureAppModel app;
        MenuBarController controller(app.model(), [] {});
        EXPECT_TRUE(controller.start());
        ASSERT_TRUE(spinUntil([&] { return controller.trayShown(); }, 5000));
        EXPECT_EQ(words.readyLine(), inTray);
        EXPECT_EQ(changes, 1) << "the card's line is told of the change";
    }
    EXPECT_EQ(words.readyLine(), ready) << "the item is gone with its controller";
    EXPECT_EQ(changes, 2);
}

// The tray's words follow the item's own host state, which is held once: a watcher that goes away (the desktop
// shell restarting, a tray extension switched off) takes the tray from the item, the ready line and the tour
// alike, and one that comes back gives it back.
TEST_F(TrayItem, AWatcherGoingAwayTakesTheTrayFromEveryReader)
{
    ASSERT_FALSE(TrayPresence::shared().shown());
    auto host = std::make_unique<HostOnBus>();
    ASSERT_TRUE(host->up);
    FixtureAppModel app;
    MenuBarController controller(app.model(), [] {});
    std::vector<bool> changes;
    controller.item()->onHostChanged = [&](bool shown) { changes.push_back(shown); };
    EXPECT_TRUE(controller.start());
    ASSERT_TRUE(spinUntil([&] { return controller.trayShown(); }, 5000));
    EXPECT_TRUE(TrayPresence::shared().shown());
    EXPECT_EQ(DesktopText::readyLine(), QStringLiteral("Mivo is in your tray, ready for your next call."));

    host.reset();
    ASSERT_TRUE(spinUntil([&] { return !TrayPresence::shared().shown(); }, 5000)) << "the readers still see a tray";
    EXPECT_FALSE(controller.trayShown());
    EXPECT_EQ(DesktopText::readyLine(), QStringLiteral("Mivo is ready for your next call."));

    host = std::make_unique<HostOnBus>();
    ASSERT_TRUE(host->up);
    ASSERT_TRUE(spinUntil([&] { return TrayPresence::shared().shown(); }, 5000)) << "a watcher back takes the item again";
    EXPECT_TRUE(controller.trayShown());
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
}

#include "TrayItemTest.moc"
