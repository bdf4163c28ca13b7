#include "platform/FreedMemory.h"

#include "base/LaunchClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <malloc.h>

namespace FreedMemory {

void giveBack()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void ask()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] {
            if (FreedMemoryGiveBack* service = FreedMemoryGiveBack::instance())
                service->ask();
        });
}

} // namespace FreedMemory

FreedMemoryGiveBack::FreedMemoryGiveBack(Options options)
    : m_options(std::move(options))
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(m_options.quietMs);
    connect(&m_quiet, &QTimer::timeout, this, &FreedMemoryGiveBack::quietEnded);
    // One walk at a time; the thread ends when idle, so the service keeps none between walks.
    m_worker.setMaxThreadCount(1);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

FreedMemoryGiveBack::~FreedMemoryGiveBack()
{
    m_worker.waitForDone();
}

FreedMemoryGiveBack* FreedMemoryGiveBack::instance()
{
    static QPointer<FreedMemoryGiveBack> service;
    QCoreApplication* app = QCoreApplication::instance();
    if (!service && app && QThread::currentThread() == app->thread()) {
        service = new FreedMemoryGiveBack;
        service->setParent(app);
    }
    return service;
}

void FreedMemoryGiveBack::ask()
{
    QMetaObject::invokeMethod(this, [this] { requested(); });
}

void FreedMemoryGiveBack::requested()
{
    if (m_walking)
        m_askedWhileWalking = true;
    else
        m_quiet.start();
}

bool FreedMemoryGiveBack::eventFilter(QObject* watched, QEvent* event)
{
    if (m_quiet.isActive()) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::InputMethod:
            m_quiet.start();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void FreedMemoryGiveBack::quietEnded()
{
    m_walking = true;
    ++m_walks;
    m_worker.start([this] {
        QElapsedTimer clock;
        clock.start();
        m_options.walk();
        const qint64 ms = clock.elapsed();
        QMetaObject::invokeMethod(this, [this, ms] {
            m_walking = false;
            LaunchClock::mark(QStringLiteral("freed memory given back (%1 ms on a worker)").arg(ms));
            emit walked(ms);
            if (std::exchange(m_askedWhileWalking, false))
                m_quiet.start();
        }, Qt::QueuedConnection);
    });
}
