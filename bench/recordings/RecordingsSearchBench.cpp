// Recordings search bench: the time from a key typed into the Recordings page's search field to the next drawn
// frame, in the real view (RecordingsView over the application's page), for libraries of 400 and 2,000
// recordings (varied titles, transcripts, summaries, 2 to 6 of 30 people each, and screenshots of some of them).
// Each round types a word letter by letter and erases it with Backspace, one key at a time once the previous
// frame is drawn; the rounds alternate with a bare list view of the same titles filtered the same way (a
// JavaScript filter and a reset of the view at each key: the floor any Qt Quick list pays here).
//
// Each key's time is split: the field to the page's new query, the page's rows with the view's answer to their
// change (a reset makes the shown rows' delegates again; until the page's list signal), the bindings on the
// page's signals (until the key's event returns), and the frame (layout, thumbnails, drawing) until the next
// swap. Where the page resets its rows, the C++ part of that reset is printed too.
//
//     bench_recordings [--meetings 400,2000] [--rounds 5] [--words design,pilot]   (inside scripts/test-session)
//
// Pin it with taskset (taskset -c 2,3 bench_recordings); prints per size the p50 and p95 of every part, the
// bare list's p50/p95 and the ratio.
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "recordings/RecordingsPage.h"
#include "ui/ViewEngine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char* const words[] = {
    "budget",  "pilot",    "vendor",   "contract", "hiring",    "plan",     "launch",     "review",   "design",
    "roadmap", "metrics",  "customer", "renewal",  "pricing",   "security", "audit",      "travel",   "offsite",
    "quarter", "target",   "feedback", "release",  "backlog",   "migration", "database",  "support",  "incident",
    "follow",  "owner",    "deadline", "partner",  "invoice",   "onboarding", "training", "survey",   "forecast"};
constexpr std::size_t wordCount = sizeof words / sizeof *words;

const char* const firstNames[] = {"ana", "ben", "chloe", "dev", "elena", "farid", "grace", "hugo", "ines", "jonas",
                                  "kira", "liam", "maya", "noah", "olga", "priya", "quinn", "rosa", "sam", "tara"};

// `count` recordings an hour apart, newest now; every eighth with a screenshot. Returns the titles.
QStringList fill(MeetingStore& store, int count)
{
    std::vector<Person*> people;
    for (int i = 0; i < 30; ++i) {
        const QString first = QString::fromLatin1(firstNames[i % 20]);
        const QString last = QString::fromLatin1(words[(i * 7) % wordCount]);
        people.push_back(store.insert(std::make_unique<Person>(first + QLatin1Char('.') + last + QStringLiteral("@example.com"))));
    }
    QImage picture(1280, 800, QImage::Format_RGB32);
    uint32_t seed = 4242;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const QDateTime now = QDateTime::currentDateTime();
    QStringList titles;
    for (int i = 0; i < count; ++i) {
        const QString title = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(words[next() % wordCount]),
                                                             QString::fromLatin1(words[next() % wordCount]),
                                                             i % 3 ? QStringLiteral("sync") : QStringLiteral("call"));
        titles << title;
        auto m = std::make_unique<Meeting>(QStringLiteral("bench:%1").arg(i), QString(), title, MeetingSource::calendar);
        m->setCreatedAt(now.addSecs(-3600LL * (i + 1)));
        m->setStartDate(now.addSecs(-3600LL * (i + 1)));
        m->setDurationSeconds(600 + int(next() % 4000));
        if (i % 4)
            m->setVideoFilename(QStringLiteral("bench-%1.mov").arg(i));
        QStringList script;
        for (int w = 0, n = 300 + int(next() % 900); w < n; ++w)
            script << QString::fromLatin1(words[next() % wordCount]);
        m->setScript(script.join(QLatin1Char(' ')));
        m->setSummaryJSON(QStringLiteral("{\"overview\":\"%1\",\"points\":[\"%2\",\"%3\"]}")
                              .arg(title, script.mid(0, 20).join(QLatin1Char(' ')), script.mid(20, 20).join(QLatin1Char(' '))));
        Meeting* stored = store.insert(std::move(m));
        for (int p = 0, n = 2 + int(next() % 5); p < n; ++p)
            store.addPerson(stored, people[next() % people.size()]);
        if (i % 8 == 0) {
            picture.fill(QColor::fromHsv(int(next() % 360), 120, 220));
            QPainter(&picture).fillRect(QRect(100, 100, 600, 300), Qt::white);
            store.addScreenshot(picture, stored);
        }
    }
    store.save();
    return titles;
}

qint64 percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size() - 1) + 0.5))];
}

QQuickItem* findNamed(QQuickItem* at, const char* name)
{
    if (at->objectName() == QLatin1String(name))
        return at;
    for (QQuickItem* child : at->childItems())
        if (QQuickItem* found = findNamed(child, name))
            return found;
    return nullptr;
}

QQuickItem* findTextInput(QQuickItem* at)
{
    if (at->inherits("QQuickTextInput"))
        return at;
    for (QQuickItem* child : at->childItems())
        if (QQuickItem* found = findTextInput(child))
            return found;
    return nullptr;
}

QQuickItem* make(QQmlEngine& engine, const QByteArray& qml, const QVariantMap& properties, QQuickWindow& window)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl::fromLocalFile(QStringLiteral("/nonexistent/RecordingsSearchBench.qml")));
    auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
    if (!item) {
        std::fprintf(stderr, "bench_recordings: %s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    item->setSize(QSizeF(window.width(), window.height()));
    item->setParentItem(window.contentItem());
    return item;
}

// The times of one key, in microseconds from the key's press.
struct Key {
    qint64 queried = 0;  // the page has the new query
    qint64 listed = 0;   // the page's rows changed, and the view answered
    qint64 filtered = 0; // the page's reset began (its filtering and sorting done), when it resets
    qint64 rebuilt = 0;  // the reset ended (the rows built)
    qint64 returned = 0; // the key's event returned (the view's answer)
    qint64 frame = 0;    // the next frame swapped
};

struct Timing {
    QElapsedTimer clock;
    // A swap counts once a frame synchronised after the key began (a frame already on its way, or the cursor's
    // blink drawn before the key, does not show the list).
    std::atomic<qint64> keyStart{0};
    std::atomic<qint64> lastSync{-1};
    std::atomic<qint64> lastSwap{0};
    std::atomic<int> swaps{0};
    qint64 us() const { return clock.nsecsElapsed() / 1000; }
};

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Types `word` into the focused input of `window` and erases it, one key at a time, each after the previous
// key's frame.
std::vector<Key> typeAndErase(QQuickWindow& window, Timing& timing, const QString& word, Key*& current)
{
    std::vector<Key> keys;
    auto press = [&](int code, const QString& text) {
        Key key;
        current = &key;
        const int before = timing.swaps.load();
        const qint64 start = timing.us();
        timing.keyStart = start;
        QKeyEvent down(QEvent::KeyPress, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &down);
        QKeyEvent up(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &up);
        key.returned = timing.us() - start;
        while (timing.swaps.load() == before && timing.us() - start < 5'000'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        key.frame = timing.lastSwap.load() - start;
        for (qint64* t : {&key.queried, &key.listed, &key.filtered, &key.rebuilt})
            if (*t)
                *t -= start;
        current = nullptr;
        keys.push_back(key);
        settle(60);
    };
    for (QChar c : word)
        press(Qt::Key_A + (c.toLower().unicode() - 'a'), QString(c));
    for (qsizetype i = 0; i < word.size(); ++i)
        press(Qt::Key_Backspace, QString());
    return keys;
}

void print(const char* what, const std::vector<qint64>& us)
{
    std::printf("  %-34s p50 %8.1f ms   p95 %8.1f ms\n", what, double(percentile(us, 0.5)) / 1000.0, double(percentile(us, 0.95)) / 1000.0);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    std::vector<int> sizes{400, 2000};
    int rounds = 5;
    QStringList typed{QStringLiteral("design"), QStringLiteral("pilot")};
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--meetings")) {
            sizes.clear();
            for (const QString& s : args[++i].split(QLatin1Char(',')))
                sizes.push_back(s.toInt());
        } else if (args[i] == QLatin1String("--rounds")) {
            rounds = args[++i].toInt();
        } else if (args[i] == QLatin1String("--words")) {
            typed = args[++i].split(QLatin1Char(','));
        }
    }

    int failures = 0;
    for (int size : sizes) {
        FixtureAppModel fixture;
        const QStringList titles = fill(*fixture.store, size);
        fixture->reloadRecordings();
        RecordingsPage* page = fixture->recordingsPage();

        QQmlEngine engine;
        ViewEngine::prepare(engine);
        QQuickWindow window;
        window.resize(1060, 760);
        window.show();
        window.requestActivate();
        Timing timing;
        timing.clock.start();
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&timing] { timing.lastSync = timing.us(); },
                         Qt::DirectConnection);
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&timing] {
            if (timing.lastSync.load() < timing.keyStart.load())
                return;
            timing.lastSwap = timing.us();
            ++timing.swaps;
        }, Qt::DirectConnection);
        Key* current = nullptr;
        // Connected before the view's own connections, so these run first within the page's reset.
        QObject::connect(page, &RecordingsPage::queryChanged, page, [&] { if (current && !current->queried) current->queried = timing.us(); });
        QObject::connect(page, &RecordingsPage::listChanged, page, [&] { if (current && !current->listed) current->listed = timing.us(); });
        QObject::connect(page, &QAbstractItemModel::modelAboutToBeReset, page, [&] { if (current) current->filtered = timing.us(); });
        QObject::connect(page, &QAbstractItemModel::modelReset, page, [&] { if (current) current->rebuilt = timing.us(); });

        QQuickItem* view = make(engine, "import Mivo.Recordings\nRecordingsView {}",
                                {{QStringLiteral("page"), QVariant::fromValue<QObject*>(page)}}, window);
        settle(1500);
        QQuickItem* field = findNamed(view, "recordingsSearch");
        QQuickItem* input = field ? findTextInput(field) : nullptr;
        if (!input) {
            std::fprintf(stderr, "bench_recordings: no search field in the view\n");
            return 1;
        }

        // The bare list: the same titles, filtered in JavaScript, the view reset at each key.
        QStringList lower;
        for (const QString& t : titles)
            lower << t.toLower();
        QQuickItem* bare = make(engine, R"(
import QtQuick
Rectangle {
    id: root
    property var titles: []
    color: "white"
    TextInput { objectName: "bareInput"; width: 220; height: 40
        onTextChanged: { const q = text.toLowerCase(); list.model = root.titles.filter(t => t.includes(q)) } }
    ListView {
        id: list
        y: 40; width: parent.width; height: parent.height - 40
        reuseItems: true
        currentIndex: -1
        keyNavigationEnabled: false
        model: root.titles
        delegate: Item {
            required property string modelData
            width: ListView.view.width; height: 56
            Column { x: 12; anchors.verticalCenter: parent.verticalCenter
                Text { text: modelData; font.pixelSize: 14; font.bold: true }
                Text { text: "14:05 · 45 min"; font.pixelSize: 11; color: "gray" } }
        }
    }
})",
                                {{QStringLiteral("titles"), lower}}, window);
        bare->setVisible(false);
        settle(500);
        QQuickItem* bareInput = findNamed(bare, "bareInput");

        std::vector<qint64> queried, listed, answered, framed, total, bareTotal, filtered, rebuilt;
        int unseen = 0;
        for (int round = 0; round < rounds; ++round) {
            for (const QString& word : typed) {
                // The real view.
                bare->setVisible(false);
                view->setVisible(true);
                input->forceActiveFocus();
                settle(200);
                for (const Key& k : typeAndErase(window, timing, word, current)) {
                    if (!k.listed) {
                        ++unseen;
                        continue;
                    }
                    if (k.rebuilt) {
                        filtered.push_back(k.filtered - k.queried);
                        rebuilt.push_back(k.rebuilt - k.filtered);
                    }
                    queried.push_back(k.queried);
                    listed.push_back(k.listed - k.queried);
                    answered.push_back(k.returned - k.listed);
                    framed.push_back(k.frame - k.returned);
                    total.push_back(k.frame);
                }
                // The bare list.
                view->setVisible(false);
                bare->setVisible(true);
                bareInput->forceActiveFocus();
                settle(200);
                if (window.activeFocusItem() != bareInput)
                    std::fprintf(stderr, "bench_recordings: the bare list's field has no focus (%s)\n",
                                 window.activeFocusItem() ? window.activeFocusItem()->metaObject()->className() : "none");
                for (const Key& k : typeAndErase(window, timing, word, current))
                    bareTotal.push_back(k.frame);
                if (!bareInput->property("text").toString().isEmpty())
                    std::fprintf(stderr, "bench_recordings: the bare list's field kept \"%s\"\n", qPrintable(bareInput->property("text").toString()));
            }
        }
        if (unseen)
            std::fprintf(stderr, "bench_recordings: %d keys did not reach the page\n", unseen);
        if (total.empty()) {
            ++failures;
            continue;
        }
        std::printf("%d recordings (%zu keys, words %s):\n", size, total.size(), qPrintable(typed.join(QLatin1Char(','))));
        print("key to the page's query", queried);
        print("rows changed, the view's answer", listed);
        if (!rebuilt.empty()) {
            print("  of which filtering and sorting", filtered);
            print("  of which rows built in the reset", rebuilt);
        }
        print("bindings on the page's signals", answered);
        print("to the next frame", framed);
        print("key to frame, Mivo", total);
        print("key to frame, bare list", bareTotal);
        std::printf("  ratio Mivo / bare: p50 %.2f, p95 %.2f\n",
                    double(percentile(total, 0.5)) / double(std::max<qint64>(1, percentile(bareTotal, 0.5))),
                    double(percentile(total, 0.95)) / double(std::max<qint64>(1, percentile(bareTotal, 0.95))));
        std::fflush(stdout);
        delete bare;
        delete view;
        QCoreApplication::processEvents();
    }
    return failures ? 1 : 0;
}
