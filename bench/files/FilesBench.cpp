// Meeting files benches. The Files tab of a meeting with 200 files of mixed kinds (photos, PDFs, office files
// and links): the time from opening the tab to the first screen of thumbnails drawn, and the thumbnail cache's
// size once every file's thumbnail is made (targets 1 s and 100 MB). The Recordings page of a 1,000-recording
// library: the time from opening it to its first drawn frame (target 300 ms). Best of three and the median.
//
//     bench_files        (run inside scripts/test-session)
#include "doubles/FixtureAppModel.h"
#include "files/FilePicture.h"
#include "files/ThumbnailCache.h"
#include "library/MeetingStore.h"
#include "workspace/WorkspacePage.h"
#include "ui/ViewEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <functional>
#include <QPainter>
#include <QPdfWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Builds a meeting with 200 entries, split by the remainder of i: 120 photos (i % 5 of 0 to 2), 40
// PDFs (3), 20 links and 20 .docx files (4). The files stay in the scratch folder, so that folder
// has to outlive the runs that make thumbnails from them.
Meeting* fillFiles(MeetingStore& store, const QString& scratch)
{
    Meeting* m = store.adHocMeeting(QStringLiteral("Design review"));
    for (int i = 0; i < 200; ++i) {
        QString path;
        switch (i % 5) {
        case 0:
        case 1:
        case 2: {
            // Camera-sized photos: 3,000 × 2,000 JPEGs and PNGs.
            QImage photo(3000, 2000, QImage::Format_RGB32);
            // 37 shares no factor with 360, so no two photos get the same hue: i = 10 gives 370 %
            // 360 = 10, for instance.
            photo.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
            // The temporary painter ends with this statement; painting is therefore finished
            // before the image is saved.
            QPainter(&photo).fillRect(QRect(300, 300, 1200, 800), Qt::white);
            path = scratch + QStringLiteral("/photo%1.%2").arg(i).arg(i % 2 ? QStringLiteral("jpg") : QStringLiteral("png"));
            photo.save(path);
            break;
        }
        case 3: {
            path = scratch + QStringLiteral("/deck%1.pdf").arg(i);
            QPdfWriter writer(path);
            // Declared after the writer and so destroyed before it. Both are gone when the case's
            // block ends, which completes the PDF on disk before addFile sees its path.
            QPainter painter(&writer);
            painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 3), QColor::fromHsv((i * 53) % 360, 120, 230));
            painter.drawText(QPoint(400, 2000), QStringLiteral("Slide %1").arg(i));
            break;
        }
        default:
            // Of the indices ending in 4 or 9, those ending in 4 become links and those ending in
            // 9 files: 14 is a link, 19 is notes19.docx.
            if (i % 10 == 4) {
                store.addLink(QUrl(QStringLiteral("https://docs.example.com/plan/%1").arg(i)), std::nullopt, m);
                // Goes on with the for loop, not just out of the switch: a link has no path for
                // the addFile below.
                continue;
            }
            path = scratch + QStringLiteral("/notes%1.docx").arg(i);
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("PK not really an office file");
            break;
        }
        store.addFile(QUrl::fromLocalFile(path), m);
    }
    store.save();
    return m;
}

// Adds 1,000 recordings that start 90 minutes apart, going back from now: number 0 began 1.5 hours
// ago, number 999 began 1,500 hours ago. The longest lasts 1800 + 999 = 2799 s, less than the 5400
// s spacing, so none overlap.
void fillRecordings(MeetingStore& store)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) {
        auto m = std::make_unique<Meeting>(QStringLiteral("bench:%1").arg(i), QString(), QStringLiteral("Recording %1").arg(i), MeetingSource::panel);
        m->setCreatedAt(now.addSecs(-5400LL * (i + 1)));
        m->setStartDate(now.addSecs(-5400LL * (i + 1)));
        m->setDurationSeconds(1800 + i);
        m->setVideoFilename(QStringLiteral("bench-%1.mov").arg(i));
        store.insert(std::move(m));
    }
    store.save();
}

// Takes a copy, so the caller's order is left alone. The list must not be empty; three runs give
// index 1, the middle one, and an even count gives the upper of the two middle values.
qint64 median(std::vector<qint64> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Compiles the QML text, creates its root item at the window's current size and shows it there. A
// compile error or a root that is not an item ends the program with status 1. The caller owns the
// view: the window's content item becomes only its visual parent, so resetting the pointer takes
// it off the window.
std::unique_ptr<QObject> make(QQmlEngine& engine, const QByteArray& qml, const QVariantMap& properties, QQuickWindow& window)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl::fromLocalFile(QStringLiteral("/nonexistent/FilesBench.qml")));
    std::unique_ptr<QObject> view(component.createWithInitialProperties(properties));
    auto* item = qobject_cast<QQuickItem*>(view.get());
    if (!item) {
        std::fprintf(stderr, "bench_files: %s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    item->setSize(QSizeF(window.width(), window.height()));
    item->setParentItem(window.contentItem());
    return view;
}

// The pictures in the item tree (a repeater's tiles are items of the tree, not children of the view's objects).
std::vector<FilePicture*> picturesIn(QQuickItem* item)
{
    std::vector<FilePicture*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
        // The walk goes on below a picture too, and a null root gives an empty list. The pointers
        // are borrowed from the view and end with it.
        if (auto* p = qobject_cast<FilePicture*>(at))
            found.push_back(p);
        for (QQuickItem* child : at->childItems())
            walk(child);
    };
    if (item)
        walk(item);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir scratch;
    FixtureAppModel::Options options;
    FixtureAppModel fixture(options);
    MeetingStore* store = fixture.store;
    Meeting* meeting = fillFiles(*store, scratch.path());

    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQuickWindow window;
    window.resize(1060, 960);
    window.show();
    int frames = 0;
    // With the window as context the lambda runs on the window's thread even if a render thread
    // emits the signal. The plain int needs no lock, but it moves only while events are processed.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });

    // Files tab: each opening starts with an empty cache, as the first opening of a process does.
    std::vector<qint64> firstScreen;
    qint64 cacheBytes = 0;
    int cached = 0;
    for (int run = 0; run < 3; ++run) {
        // Waiting comes before clearing, so that work left from the previous run cannot land in
        // the emptied cache.
        ThumbnailCache::shared().waitForDone();
        ThumbnailCache::shared().clear();
        fixture->navigation().setCurrentMeeting(meeting);
        QElapsedTimer clock;
        clock.start();
        // The clock already runs here, so compiling and creating the view count towards the
        // result; selecting the meeting does not.
        auto view = make(engine, "import Mivo.Files\nFilesTab {}",
                         {{QStringLiteral("page"), QVariant::fromValue<QObject*>(fixture->workspace()->page())},
                          {QStringLiteral("appModel"), QVariant::fromValue<QObject*>(&fixture.model())}},
                         window);
        // The first screen: every picture whose tile shows in the window has its answer, and a frame is drawn.
        auto settled = [&] {
            // Collected anew on each call, because tiles can appear while events are processed.
            const auto pictures = picturesIn(qobject_cast<QQuickItem*>(view.get()));
            int onScreen = 0;
            for (FilePicture* p : pictures) {
                const QPointF at = p->mapToScene(QPointF(0, 0));
                if (at.y() >= window.height() || !p->isVisible())
                    continue;
                ++onScreen;
                // Only Loading holds the screen back; a picture with any other status counts as
                // answered.
                if (p->status() == FilePicture::Status::Loading)
                    return false;
            }
            // Without a tile on screen nothing has been shown yet, so an empty view does not count
            // as settled.
            return onScreen > 0;
        };
        while (!settled() && clock.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 answered = clock.elapsed();
        // Counts from the moment the answers are in, so a frame drawn earlier with tiles still
        // loading does not end the wait.
        const int before = frames;
        while (frames == before && clock.elapsed() < answered + 5'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (frames == before)
            std::fprintf(stderr, "bench_files: run %d: no frame reported after the thumbnails (answered at %lld ms)\n", run, answered);
        // A run that hit a time limit is recorded as well, with the time it waited.
        firstScreen.push_back(clock.elapsed());
        // Every thumbnail of the tab, for the cache's size.
        const auto pictures = picturesIn(qobject_cast<QQuickItem*>(view.get()));
        auto allDone = [&] {
            return std::none_of(pictures.begin(), pictures.end(), [](FilePicture* p) { return p->status() == FilePicture::Status::Loading; });
        };
        // This wait comes after the result was stored and does not lengthen it. The 120 s count
        // from the opening of the tab.
        while (!allDone() && clock.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        cacheBytes = ThumbnailCache::shared().bytes();
        cached = ThumbnailCache::shared().count();
        fixture->navigation().setCurrentMeeting(nullptr);
        view.reset();
        // Handles events left by the teardown here, outside the next run's clock.
        QCoreApplication::processEvents();
    }
    // Read before sorting, while the front is still run 0. That run also loads the QML types,
    // which the shared engine keeps for later runs.
    const qint64 firstOpening = firstScreen.front();
    std::sort(firstScreen.begin(), firstScreen.end());
    std::printf("files tab first screen of thumbnails (200 files): first %lld ms, best %lld ms, median %lld ms (target 1000 ms)\n",
                static_cast<long long>(firstOpening), static_cast<long long>(firstScreen.front()),
                static_cast<long long>(median(firstScreen)));
    std::printf("thumbnail cache after 200 files: %d pictures, %.1f MB (target under 100 MB)\n", cached, cacheBytes / 1e6);

    // Recordings page.
    window.resize(1060, 760);
    // Added only now, so the Files tab runs above work without these 1,000 recordings in the
    // store.
    fillRecordings(*store);
    fixture->reloadRecordings();
    std::vector<qint64> opens;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer clock;
        clock.start();
        auto view = make(engine, "import Mivo.Recordings\nRecordingsView {}",
                         {{QStringLiteral("page"), QVariant::fromValue<QObject*>(fixture->recordingsPage())}}, window);
        // Only frames swapped after the view has joined the window count as its first.
        const int before = frames;
        while (frames == before && clock.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        opens.push_back(clock.elapsed());
        view.reset();
        QCoreApplication::processEvents();
    }
    std::sort(opens.begin(), opens.end());
    std::printf("recordings page open (1,000 recordings): best %lld ms, median %lld ms (target 300 ms)\n",
                static_cast<long long>(opens.front()), static_cast<long long>(median(opens)));
    // The targets are printed for comparison only; missing one does not change the exit status.
    return 0;
}
