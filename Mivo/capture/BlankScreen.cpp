#include "capture/BlankScreen.h"
#include "base/MonotonicClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class BlankGrab final : public ScreenGrab {
public:
    BlankGrab(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks) : m_callbacks(std::move(callbacks))
    {
        m_frame.width = std::max(2, options.width);
        m_frame.height = std::max(2, options.height);
        m_frame.stride = m_frame.width * 4;
        m_frame.pixels.resize(std::size_t(m_frame.stride) * std::size_t(m_frame.height));
        auto* px = reinterpret_cast<std::uint32_t*>(m_frame.pixels.data());
        for (std::size_t i = 0, n = m_frame.pixels.size() / 4; i < n; ++i)
            px[i] = 0xff202020u; // opaque dark grey
        m_thread = std::thread([this] { run(); });
    }
    ~BlankGrab() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    [[nodiscard]] std::uint64_t framesDelivered() const override { return m_delivered; }
    [[nodiscard]] std::uint64_t framesLate() const override { return 0; }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            lock.unlock();
            ScreenFrame frame = m_frame;
            frame.ptsNs = MonotonicClock::nowNs();
            ++m_delivered;
            if (m_callbacks.onFrame)
                m_callbacks.onFrame(std::move(frame));
            lock.lock();
            m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; });
        }
    }

    ScreenGrabCallbacks m_callbacks;
    ScreenFrame m_frame;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false; // under m_mutex
    std::atomic<std::uint64_t> m_delivered{0};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<ScreenGrab> BlankScreenSource::grab(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks)
{
    return std::make_unique<BlankGrab>(options, std::move(callbacks));
}
