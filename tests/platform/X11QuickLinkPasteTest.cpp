// The shortcut's quick Meet link end to end on the private X server: the link comes from the loopback Google
// fake, goes onto the X11 clipboard and is pasted with XTest into the window in front, which reads it back.
#include "calendar/model/CalendarModel.h"
#include "core/Paster.h"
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

namespace {
class Opener final : public LinkOpener {
public:
    bool open(const QUrl& url, bool, QString*) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};
} // namespace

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
    const xcb_window_t window = target.window("Chat", XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_set_input_focus(target.c(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    target.setCardinal(target.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, window);
    const xcb_keycode_t v = target.keycode('v');
    const xcb_atom_t clipboardAtom = target.atom("CLIPBOARD");
    const xcb_atom_t utf8 = target.atom("UTF8_STRING");
    const xcb_atom_t into = target.atom("MIVO_TEST_PASTE");

    FakeGoogleServer server;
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
    Opener opener;

    CalendarModel::Options o;
    o.store = &store;
    o.meet = &meet;
    o.library = &library;
    o.defaults = &auth.defaults;
    o.clipboard = &clipboard;
    o.opener = &opener;
    o.windows = &windows;
    o.findBrowser = [] { return std::optional<DefaultBrowser>(); };
    CalendarHooks h;
    std::vector<CalendarMessage> statuses;
    h.status = [&](const CalendarMessage& m) { statuses.push_back(m); };
    h.accountEmail = [] { return std::optional<QString>(QStringLiteral("ada@example.com")); };
    Settings settings;
    settings.openInBrowser = false;
    h.settings = [&] { return settings; };
    h.paste = [&](const QString& text, std::function<void(CalendarHooks::Paste)> done) {
        paster.pasteIntoFrontmostApp(text, [done](Paster::PasteOutcome outcome) {
            done(outcome.kind == Paster::PasteOutcome::Kind::pasted ? CalendarHooks::Paste::pasted
                                                                     : CalendarHooks::Paste::failed);
        });
    };
    CalendarModel model(std::move(o), std::move(h));
    model.createMeeting(MeetingSource::hotkey);

    QString received;
    auto pump = [&] {
        while (xcb_generic_event_t* e = xcb_poll_for_event(target.c())) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(e);
                if (key->detail == v && (key->state & XCB_MOD_MASK_CONTROL)) {
                    xcb_convert_selection(target.c(), window, clipboardAtom, utf8, into, XCB_CURRENT_TIME);
                    xcb_flush(target.c());
                }
            } else if (type == XCB_SELECTION_NOTIFY) {
                const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                if (n->property == into) {
                    auto* reply = xcb_get_property_reply(
                        target.c(), xcb_get_property(target.c(), 1, window, into, utf8, 0, 4096), nullptr);
                    if (reply) {
                        received = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                                                     xcb_get_property_value_length(reply));
                        free(reply);
                    }
                }
            }
            free(e);
        }
        return !received.isEmpty() && !model.isCreatingMeeting();
    };
    ASSERT_TRUE(waitUntil(pump)) << "the window never received the link";
    EXPECT_EQ(received, QStringLiteral("https://meet.example/abc-defg-hij"));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), (CalendarMessage{QStringLiteral("Pasted"), CalendarMessage::Kind::ok}));
    EXPECT_NE(library.fetch(QStringLiteral("link:abc-defg-hij")), nullptr);
    EXPECT_TRUE(opener.opened.empty()); // opening in the browser is off
}
