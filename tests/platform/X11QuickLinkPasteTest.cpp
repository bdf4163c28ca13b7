// The shortcut's quick Meet link end to end on the private X server: the link comes from the loopback Google
// fake, goes onto the X11 clipboard and is pasted with XTest into the window in front, which reads it back.
#include "doubles/FakeLinkOpener.h"
#include "calendarmodel/CalendarModel.h"
#include "services/Paster.h"
#include "doubles/FakeDesktopCalendar.h"
#include "google/FakeGoogle.h"
#include "google/MeetService.h"
#include "library/MeetingStore.h"
#include "platform/ActiveWindows.h"
#include "platform/Clipboard.h"
#include "platform/KeyPoster.h"
#include "platform/X11Session.h"
#include "X11TestClient.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(X11QuickLinkPaste, TheShortcutLinkLandsInTheFrontWindow)
{
    MIVO_NEEDS_X11();
    X11InputLock lock;
    auto session = openSession();
    ASSERT_TRUE(session) << X11Session::unavailableReason().toStdString();
    if (!session->hasXTest())
        GTEST_SKIP() << "the X server has no XTest extension";

    X11TestClient target;
    ASSERT_TRUE(target.ok());
    PasteTarget receiver(target, "Chat");

    FakeGoogleServer server;
    // Account, calendar, library and clipboard are separate objects that the model only gets
    // pointers to, so each is a local declared before the model and outlives it.
    AuthFixture auth(server);
    auth.storeRefreshToken();
    MeetService meet(*auth.auth);
    FakeDesktopCalendar store;
    QTemporaryDir dir;
    MeetingStore::Options so;
    so.supportFolder = dir.path();
    so.inMemory = true;
    so.autosave = false;
    MeetingStore library(so);
    X11KeyPoster keys(session.get());
    X11Clipboard clipboard(session.get());
    X11ActiveWindows windows(session.get());
    Paster paster(keys, clipboard, &windows);
    FakeLinkOpener opener;

    CalendarModel::Options o;
    o.store = &store;
    o.meet = &meet;
    o.library = &library;
    o.defaults = &auth.defaults;
    o.clipboard = &clipboard;
    o.opener = &opener;
    o.windows = &windows;
    // No browser is reported, so the result does not depend on what is installed on the machine
    // running the test.
    o.findBrowser = [] { return std::optional<DefaultBrowser>(); };
    CalendarHooks h;
    std::vector<CalendarMessage> statuses;
    h.accountEmail = [] { return std::optional<QString>(QStringLiteral("ada@example.com")); };
    Settings settings;
    settings.openInBrowser = false;
    h.settings = [&] { return settings; };
    // Connects the model to the real paster. The done callback is captured by copy because the
    // paste may finish after this hook has returned, and each outcome other than pasted is handed
    // to the model as failed.
    h.paste = [&](const QString& text, std::function<void(CalendarHooks::Paste)> done) {
        paster.pasteIntoFrontmostApp(text, [done](Paster::PasteOutcome outcome) {
            done(outcome.kind == Paster::PasteOutcome::Kind::pasted ? CalendarHooks::Paste::pasted
                                                                     : CalendarHooks::Paste::failed);
        });
    };
    CalendarModel model(std::move(o), std::move(h));
    // Connected before the meeting is created, so that no status is missed, even one reported
    // during the call itself.
    QObject::connect(&model, &CalendarModel::statusReported, [&](const CalendarMessage& m) { statuses.push_back(m); });
    model.createMeeting(MeetingSource::hotkey);

    // Both conditions are needed: the window can have its text before the model has heard the
    // paste's outcome, and the status checked below would then be read too early.
    ASSERT_TRUE(x11WaitUntil([&] { return receiver.pump() && !model.isCreatingMeeting(); }))
        << "the window never received the link";
    EXPECT_EQ(receiver.received, QStringLiteral("https://meet.example/abc-defg-hij"));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), (CalendarMessage{QStringLiteral("Pasted"), CalendarMessage::Kind::ok}));
    EXPECT_NE(library.fetch(QStringLiteral("link:abc-defg-hij")), nullptr);
    EXPECT_TRUE(opener.opened.empty()); // opening in the browser is off
}
