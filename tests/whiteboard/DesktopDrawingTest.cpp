// Drawing over a file on the test session's X server: a helper window whose class matches the file type's default
// application (a desktop entry of the test's own) is in front; the drawing is cropped to it and filed once.
#include "base/DateFormat.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "platform/DesktopWindows.h"
#include "platform/ScreenStill.h"
#include "platform/X11Session.h"
#include "platform/X11TestClient.h"
#include "whiteboard/DrawingFiling.h"

#include <QDir>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {
void write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
} // namespace

TEST(DesktopDrawing, TheFileWindowOfItsDefaultApplicationIsDrawnOverAndFiledOnce)
{
    X11InputLock lock; // the root's front-window property is shared with the other X tests
    X11TestClient client;
    if (!client.ok() || !X11Session::shared())
        GTEST_SKIP() << "no X server";
    ScopedVirtualTime time;
    time.clock.setNow(QDateTime(QDate(2026, 12, 17), QTime(15, 5)));
    DateFormat::setLocaleForTesting("en_US");
    // The desktop's default for PDF files: a viewer whose windows have the class "FakeViewer".
    // (xdg-mime takes a default only when its program exists.)
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("mivo-test-viewer"));
    write(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    write(data + QStringLiteral("/applications/mivo-test-viewer.desktop"),
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + program.toUtf8() +
              " %f\nStartupWMClass=FakeViewer\n");
    write(config + QStringLiteral("/mimeapps.list"), "[Default Applications]\napplication/pdf=mivo-test-viewer.desktop\n");
    const QString pdf = dir.filePath(QStringLiteral("Proposal.pdf"));
    write(pdf, "%PDF-1.4\n");

    // The viewer's window, in front (the test plays the window manager).
    const xcb_window_t viewer = client.window("Proposal.pdf", 0);
    const QByteArray wmClass("fakeviewer\0FakeViewer\0", 22);
    xcb_change_property(client.c(), XCB_PROP_MODE_REPLACE, viewer, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.constData());
    client.setCardinal(viewer, "_NET_WM_PID", XCB_ATOM_CARDINAL, uint32_t(::getpid()));
    client.setCardinal(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, viewer);

    FixtureAppModel f;
    Meeting* m = f.addMeeting(QStringLiteral("event:pitch"), QStringLiteral("Pitch"));
    WhiteboardDrawing& drawing = f->whiteboard();
    // The island opened the file.
    emit f->island().fileOpened(pdf, QStringLiteral("Proposal.pdf"), QStringLiteral("event:pitch"));
    ASSERT_TRUE(drawing.lastFile());
    ASSERT_EQ(drawing.lastFile()->appID, QStringLiteral("mivo-test-viewer"));
    const auto file = drawing.fileInFront();
    ASSERT_TRUE(file) << "the viewer's class matches the default application's";
    EXPECT_EQ(file->name, QStringLiteral("Proposal"));

    // The board's hand-over: ink across the viewer's window, the screen captured, the crop the viewer's window.
    const QRectF screen(0, 0, 1920, 1080);
    X11DesktopWindows windows(X11Session::shared());
    const auto crop = DrawingFiling::frontWindowRect(::getpid(), windows.list(), screen);
    ASSERT_TRUE(crop);
    EXPECT_EQ(*crop, QRectF(10, 10, 200, 100));
    const QImage still = X11ScreenStill(X11Session::shared()).grab(screen.toRect());
    EXPECT_EQ(still.size(), QSize(1920, 1080));
    const QList<WhiteboardState::Stroke> ink{{QUuid::createUuid(), {{0, 50}, {400, 60}}, Qt::red, 4, false, false}};
    int released = 0;
    const QImage picture = drawing.saveFileDrawing(ink, screen.size(), screen, crop, still, file->meetingKey,
                                                   QStringLiteral("Drawing on ") + file->name, false, true,
                                                   [&](bool finished) { released += finished ? 1 : 100; });
    EXPECT_EQ(released, 1);
    EXPECT_EQ(picture.deviceIndependentSize(), QSizeF(200, 100));
    ASSERT_EQ(m->resources().size(), 1u);
    EXPECT_EQ(m->resources().front()->name(), QStringLiteral("Drawing on Proposal \u00B7 3.05 PM.png"));
    EXPECT_EQ(f->island().noticeText(), QStringLiteral("Drawing saved to Pitch"));

    // Another application in front: the next drawing goes over the whole screen.
    client.setCardinal(client.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, client.root());
    EXPECT_FALSE(drawing.fileInFront());
    xcb_destroy_window(client.c(), viewer);
    client.sync();
    DateFormat::setLocaleForTesting("");
}
