#include "core/AppWindows.h"

#include "core/AppModel.h"
#include "platform/DesktopWindows.h"
#include "platform/X11Session.h"
#include "whiteboard/WhiteboardDrawing.h"

#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

bool AppWindows::whiteboardVisible() const
{
    return m_coordinator.whiteboardWindow() && m_coordinator.whiteboardWindow()->isVisible();
}

void AppWindows::afterMainFrame(std::function<void()> then)
{
    auto* window = qobject_cast<QQuickWindow*>(m_coordinator.mainWindow());
    if (!window || !window->isVisible()) {
        then();
        return;
    }
    // frameSwapped comes from the render thread, queued here; the first of it or the timer runs `then`, once.
    auto pending = std::make_shared<std::function<void()>>(std::move(then));
    auto* guard = new QObject(window);
    const auto run = [pending, guard = QPointer<QObject>(guard)] {
        if (!*pending)
            return;
        const std::function<void()> now = std::move(*pending);
        *pending = nullptr;
        if (guard)
            guard->deleteLater();
        now();
    };
    QObject::connect(window, &QQuickWindow::frameSwapped, guard, run, Qt::QueuedConnection);
    QTimer::singleShot(500, guard, run);
    window->requestUpdate();
}

bool AppWindows::notchFlightShown() const { return m_coordinator.flightWindow() && m_coordinator.flightWindow()->isVisible(); }

std::optional<TourWindows::Document> AppWindows::prepareDocument(const QString& path, const QString& title)
{
    const auto doc = m_coordinator.prepareTourDocument(path, title);
    if (!doc)
        return std::nullopt;
    return Document{doc->frame, doc->content, doc->picture};
}

bool AppWindows::documentShowing() const
{
    return m_coordinator.tourDocumentWindow() && m_coordinator.tourDocumentWindow()->isVisible();
}

void AppWindows::endWhiteboardDemo(bool animated, double duration, double restoreAfter)
{
    if (WhiteboardWindow* board = m_coordinator.whiteboard())
        board->endDemo(animated, duration, restoreAfter);
}

bool AppWindows::whiteboardDemoRunning() const { return m_coordinator.whiteboard() && m_coordinator.whiteboard()->demoPrepared(); }

WindowGeometry::Notch AppWindows::notch() const { return m_model ? m_model->island().notch() : NotchGeometry::current(); }

IslandState* AppWindows::island() const { return m_model ? &m_model->island() : nullptr; }


std::optional<QRectF> AppWindows::meetingWindow() const
{
    const auto pid = m_model ? m_model->calls().currentProcess() : std::nullopt;
    X11Session* session = X11Session::shared();
    if (!pid || !session)
        return std::nullopt;
    X11DesktopWindows windows(session);
    std::optional<QRectF> found;
    for (const DesktopWindow& w : windows.list())
        if (w.pid == *pid && w.normal && w.viewable)
            found = QRectF(w.geometry);
    return found;
}

bool AppWindows::islandExpanded() const { return m_model && m_model->island().expanded(); }

void AppWindows::clearViewer()
{
    if (m_model && m_model->viewer())
        m_model->viewer()->windowClosed();
}

WhiteboardFiler* AppWindows::whiteboardFiler() const { return m_model ? &m_model->whiteboard().filer() : nullptr; }

StatusLine* AppWindows::statusLine() const { return m_model ? m_model->statusLine() : nullptr; }
