#pragma once
// Work split into steps that each take a turn of the event loop of their own, so input that came during one step
// is handled before the next starts.
//
// Thread rule: the thread of `context`; the steps run there, in their order, none once `context` is gone.
#include <QObject>
#include <QTimer>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace InTurns {

// Runs `step` in a later turn of `context`'s event loop; nothing once `context` is gone.
//
// A zero-interval timer object, not a queued call (nor QTimer::singleShot(0, ...), which Qt turns into one): the
// loop hands posted calls to their receivers in the same pass as the timers and input that fell due meanwhile, the
// call first, so a queued step would run before the input that waited through the step before it (two long steps
// would hold the window up as one). A timer that has fired yields to the loop's other sources until they are
// idle, so input comes first.
inline void later(QObject* context, std::function<void()> step)
{
    auto* next = new QTimer(context);
    next->setSingleShot(true);
    next->setInterval(0);
    QObject::connect(next, &QTimer::timeout, context, [next, step = std::move(step)] {
        next->deleteLater();
        step();
    });
    next->start();
}

// Runs the first step now and each later one in a later turn of `context`'s event loop (see `later`).
inline void run(QObject* context, std::shared_ptr<const std::vector<std::function<void()>>> steps, std::size_t at = 0)
{
    if (at >= steps->size())
        return;
    (*steps)[at]();
    if (at + 1 < steps->size())
        later(context, [context, steps, at] { run(context, steps, at + 1); });
}

inline void run(QObject* context, std::vector<std::function<void()>> steps)
{
    run(context, std::make_shared<const std::vector<std::function<void()>>>(std::move(steps)));
}

} // namespace InTurns
