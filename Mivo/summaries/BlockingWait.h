#pragma once
// Runs a coroutine task to its end on the calling thread's event loop and returns its value or rethrows its
// error. The library's own blocking wait never returns from a task that ends with an exception, so the task is
// awaited inside one that catches.
//
// Thread rule: a thread with an event loop (the main thread of a tool, a test or the bench).
#include <QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

template<typename T>
T blockingWait(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            try {
                value = co_await std::move(task);
            } catch (...) {
                error = std::current_exception();
            }
        }());
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
}
