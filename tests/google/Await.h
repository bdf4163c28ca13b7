#pragma once
// Runs a coroutine to its end with the event loop turning (capture's runTask), also for a task without a value.
#include "capture/TaskWait.h"

template <typename T>
T await(QCoro::Task<T> task)
{
    return runTask(std::move(task));
}

inline void await(QCoro::Task<> task)
{
    runTask([](QCoro::Task<> task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    }(std::move(task)));
}
