#pragma once
// Work split into steps that each take a turn of the event loop of their own, so input that came during one step
// is handled before the next starts.
//
// Thread rule: the thread of `context`; the steps run there, in their order, none once `context` is gone.
#include <QMetaObject>
#include <QObject>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace InTurns {

// Runs the first step now and each later one in a later turn of `context`'s event loop.
inline void run(QObject* context, std::shared_ptr<const std::vector<std::function<void()>>> steps, std::size_t at = 0)
{
    if (at >= steps->size())
        return;
    (*steps)[at]();
    if (at + 1 < steps->size())
        QMetaObject::invokeMethod(context, [context, steps, at] { run(context, steps, at + 1); }, Qt::QueuedConnection);
}

inline void run(QObject* context, std::vector<std::function<void()>> steps)
{
    run(context, std::make_shared<const std::vector<std::function<void()>>>(std::move(steps)));
}

} // namespace InTurns
