#pragma once
// Awaiting a future from a coroutine that runs as a member of a QObject, resumed only while that object lives.
//
//     QFutureWatcher<QString>* loading = watchWhileAlive(loadOffThread(model), this);
//     co_await WhileAlive{loading};       // never resumed once `this` is gone: the frame is left behind
//     m_failure = loading->result();      // the watcher belongs to `this`; it is deleted after the result is read
//     loading->deleteLater();
//
// The watcher is a child of the owner, so the owner's destruction takes it along before it can report the end
// of the work: a coroutine whose object went away meanwhile (the application quitting during a first model load)
// is never resumed on freed memory. (Only a plain pointer in the awaiter: it lives across the suspension, and g++
// 12 can destroy richer temporaries of a co_await twice.)
//
// Thread rule: main thread only (the owner's thread); the future may finish on any thread.
#include <QFutureWatcher>
#include <QObject>
#include <coroutine>

template <typename T>
[[nodiscard]] QFutureWatcher<T>* watchWhileAlive(const QFuture<T>& future, QObject* owner)
{
    auto* watcher = new QFutureWatcher<T>(owner);
    watcher->setFuture(future);
    return watcher;
}

struct WhileAlive {
    QFutureWatcherBase* watcher;
    // Always suspends: the watcher reports the end on the owner's thread through its event queue, also for work
    // that finished already, so the resumption is never lost between a check and the connection.
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [handle] { handle.resume(); },
                         Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};
