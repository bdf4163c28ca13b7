#pragma once
// What the two signal handlers (the fatal-signal handler and the freeze watch's sampler) share: the interrupted
// instruction of a signal context, where a backtrace taken inside the handler reaches it, and decimal digits.
//
// Thread rule: async-signal-safe, any thread: nothing here allocates or takes a lock.
#include <cstddef>
#include <cstdint>
#include <ucontext.h>

namespace SignalFrames {

// The instruction the signal interrupted; 0 when the context does not say.
inline uintptr_t interruptedPc(void* context)
{
    auto* uc = static_cast<ucontext_t*>(context);
    if (!uc)
        return 0;
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    return 0;
#endif
}

// Where a backtrace taken in the handler reaches the interrupted instruction: the frames before it are the
// handler and the signal trampoline. 0 when it is not found.
inline int firstFrame(void* const* addresses, int count, uintptr_t pc)
{
    for (int i = 0; i < count; ++i)
        if (uintptr_t(addresses[i]) == pc)
            return i;
    return 0;
}

// Writes `v` in decimal into `out` (room for 20 digits), most significant first; returns the digit count.
inline size_t decimal(unsigned long long v, char (&out)[24])
{
    char reversed[24];
    size_t n = 0;
    do {
        reversed[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    for (size_t i = 0; i < n; ++i)
        out[i] = reversed[n - 1 - i];
    return n;
}

} // namespace SignalFrames
