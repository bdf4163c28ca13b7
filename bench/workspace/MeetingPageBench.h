#pragma once
// What the meeting page benches share: a library meeting with a 3-hour transcript (4,000 lines, every seventh a
// long one, the other side named), and a window that shows one meeting page and counts its frames.
//
//     MeetingPageWindow window;                 // 1060 × 900, shown
//     QQuickItem* page = window.open(fixture->workspace()->page());
//     window.waitFrame();
//
// Thread rule: main thread only.
#include "library/MeetingStore.h"
#include "library/TranscriptLine.h"
#include "ui/ViewEngine.h"
#include "workspace/WorkspacePage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace MeetingPageBench {

inline constexpr int transcriptLines = 4000;

// The transcript's lines, 2.7 s apart.
inline std::vector<TranscriptLine> longTranscript()
{
    std::vector<TranscriptLine> lines;
    lines.reserve(transcriptLines);
    for (int i = 0; i < transcriptLines; ++i) {
        TranscriptLine l;
        l.speaker = i % 2 ? TranscriptLine::Speaker::them : TranscriptLine::Speaker::me;
        l.start = i * 2.7;
        l.text = i % 7 == 0 ? QStringLiteral("Line %1: a longer stretch of the planning call, where we went through the numbers "
                                             "again and agreed who follows up with finance before Friday.").arg(i)
                            : QStringLiteral("Line %1 of the planning call.").arg(i);
        if (i % 2)
            l.who = i % 4 == 1 ? QStringLiteral("Dana") : QStringLiteral("Ilan");
        lines.push_back(l);
    }
    return lines;
}

// "Quarterly planning", three hours long, ended an hour ago, with the transcript written to the library; saved.
inline Meeting* addLongMeeting(MeetingStore& store, const std::optional<MeetingSummary>& summary = std::nullopt)
{
    const QDateTime now = QDateTime::currentDateTime();
    auto big = std::make_unique<Meeting>(QStringLiteral("bench:long"), QStringLiteral("https://meet.google.com/abc-defg-hij"),
                                         QStringLiteral("Quarterly planning"), MeetingSource::calendar);
    big->setCreatedAt(now.addSecs(-4 * 3600));
    big->setStartDate(now.addSecs(-4 * 3600));
    big->setEndDate(now.addSecs(-3600));
    big->setDurationSeconds(10800);
    const QString file = TranscriptFile::newFileName();
    TranscriptFile::write(QDir(store.mediaDirectory()).filePath(file), longTranscript());
    big->setTranscriptFilename(file);
    if (summary)
        big->setSummaryJSON(QString::fromUtf8(summary->encode()));
    Meeting* meeting = store.insert(std::move(big));
    store.save();
    return meeting;
}

// A window of the meeting page's size that counts the frames it draws.
class MeetingPageWindow {
public:
    MeetingPageWindow()
    {
        ViewEngine::prepare(m_engine);
        m_window.resize(1060, 900);
        m_window.show();
        QObject::connect(&m_window, &QQuickWindow::frameSwapped, &m_window, [this] { ++m_frames; });
    }

    [[nodiscard]] QQuickWindow& window() { return m_window; }
    [[nodiscard]] QQmlEngine& engine() { return m_engine; }
    [[nodiscard]] int frames() const { return m_frames; }

    // A new WorkspaceView of `page`, filling the window; the bench stops (exit 1) when it cannot be made.
    std::unique_ptr<QQuickItem> open(WorkspacePage* page)
    {
        QQmlComponent component(&m_engine);
        component.setData("import Mivo.Workspace\nWorkspaceView {}", QUrl::fromLocalFile(QStringLiteral("/nonexistent/MeetingPageBench.qml")));
        std::unique_ptr<QObject> view(component.createWithInitialProperties({{QStringLiteral("page"), QVariant::fromValue<QObject*>(page)}}));
        auto* item = qobject_cast<QQuickItem*>(view.get());
        if (!item) {
            std::fprintf(stderr, "meeting page bench: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        view.release();
        item->setSize(QSizeF(1060, 900));
        item->setParentItem(m_window.contentItem());
        return std::unique_ptr<QQuickItem>(item);
    }

    // Until the next frame is drawn (at most 10 s).
    void waitFrame()
    {
        const int before = m_frames;
        QElapsedTimer wait;
        wait.start();
        while (m_frames == before && wait.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    int m_frames = 0;
};

// The item named `name` under `item`, depth first.
inline QQuickItem* findItem(QQuickItem* item, const char* name)
{
    if (item->objectName() == QLatin1String(name))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* hit = findItem(child, name))
            return hit;
    return nullptr;
}

} // namespace MeetingPageBench
