#include "platform/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <atomic>
#include <thread>

namespace FontWarmUp {

void start()
{
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return;
    // Detached: the process may end before it does; fontconfig keeps nothing that needs closing.
    std::thread([] { FcInit(); }).detach();
}

} // namespace FontWarmUp
