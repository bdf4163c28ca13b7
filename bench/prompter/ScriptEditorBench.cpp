// Script editor bench: a 20,000-character script with 500 marks (highlights, links, files with further
// attachments) opened in the Teleprompter tab, timed from making the tab to its first drawn frame (target
// ≤ 200 ms), the first time (with the editor's modules loaded on the way) and again; then keys typed into the middle of it, each timed from the key to the frame that shows it with the
// marks read back (target ≤ 16 ms). Reports the median and the worst of `keys` presses (40 by default).
//
//     scripts/test-session build/bin/bench_prompter [keys]
#include "library/MeetingStore.h"
#include "prompter/Prompter.h"
#include "prompter/ScriptDocument.h"
#include "ui/ViewEngine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Waits for the window's next drawn frame; false after 10 s.
bool nextFrame(QQuickWindow& window)
{
    bool drawn = false;
    const auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { drawn = true; });
    window.update();
    QElapsedTimer waited;
    waited.start();
    while (!drawn && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(c);
    return drawn;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const int keys = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 40;
    QTemporaryDir dir;
    MeetingStore::Options options;
    options.supportFolder = dir.path();
    options.inMemory = true;
    options.autosave = false;
    MeetingStore store(options);
    Meeting* meeting = store.insert(std::make_unique<Meeting>(QStringLiteral("bench:1"), QString(), QStringLiteral("Bench"), MeetingSource::panel));

    // 20,000 characters in paragraphs of a few sentences; 500 marks spread over them.
    QString script;
    const QString sentence = QStringLiteral("We walk through the launch plan and the numbers behind it. ");
    while (script.size() < 20000)
        script += sentence + (script.size() % 400 < sentence.size() ? QStringLiteral("\n\n") : QString());
    script.truncate(20000);
    std::vector<ScriptSpan> spans;
    const QString file = QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    for (int i = 0; i < 500; ++i) {
        const int start = i * 40;
        if (i % 3 == 0)
            spans.push_back(ScriptSpan::make(start, 12));
        else if (i % 3 == 1)
            spans.push_back(ScriptSpan::make(start, 8, {{ScriptSpan::Kind::link, QStringLiteral("https://example.com/%1").arg(i)}}));
        else
            spans.push_back(ScriptSpan::make(start, 8, {{ScriptSpan::Kind::file, file}, {ScriptSpan::Kind::link, QStringLiteral("https://a.example")}}));
    }
    meeting->setScript(script);
    meeting->setSpans(spans);
    store.save();
    Prompter prompter(Prompter::Inputs{.store = &store});

    QQmlEngine engine;
    ViewEngine::prepare(engine);
    QQuickWindow window;
    window.resize(1060, 760);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 10000)) {
        std::fprintf(stderr, "bench_prompter: the window did not show\n");
        return 1;
    }
    nextFrame(window);

    // The first open also loads the editor's QML modules; the second is what every later meeting page costs.
    std::unique_ptr<QQmlComponent> component;
    QQuickItem* tab = nullptr;
    double openMs[2] = {0, 0};
    for (double& ms : openMs) {
        delete tab;
        nextFrame(window);
        QElapsedTimer open;
        open.start();
        if (!component)
            component = std::make_unique<QQmlComponent>(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Mivo/Prompter/TeleprompterTab.qml")));
        tab = qobject_cast<QQuickItem*>(component->createWithInitialProperties(
            {{QStringLiteral("prompter"), QVariant::fromValue<QObject*>(&prompter)}, {QStringLiteral("meetingKey"), meeting->key()}}));
        if (!tab) {
            std::fprintf(stderr, "bench_prompter: %s\n", qPrintable(component->errorString()));
            return 1;
        }
        tab->setParentItem(window.contentItem());
        tab->setSize(QSizeF(1060, 760));
        nextFrame(window);
        ms = double(open.nsecsElapsed()) / 1e6;
    }

    QQuickItem* page = tab->property("page").value<QQuickItem*>();
    auto* document = page->property("document").value<ScriptDocument*>();
    QQuickItem* editor = page->property("editor").value<QQuickItem*>();
    QQuickItem* text = editor->property("textEdit").value<QQuickItem*>();
    QMetaObject::invokeMethod(editor, "focusText");
    text->setProperty("cursorPosition", 10000);
    nextFrame(window);

    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        const qsizetype before = document->text().size();
        QElapsedTimer key;
        key.start();
        QTest::keyClick(&window, Qt::Key_A);
        while (document->text().size() == before && key.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        nextFrame(window);
        times.push_back(double(key.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("open: first %.1f ms, again %.1f ms for %d characters and %zu marks (target 200 ms)\n", openMs[0], openMs[1],
                int(script.size()), spans.size());
    std::printf("key press to frame: median %.1f ms, worst %.1f ms over %d keys (target 16 ms)\n", times[times.size() / 2],
                times.back(), keys);
    delete tab;
    return 0;
}
