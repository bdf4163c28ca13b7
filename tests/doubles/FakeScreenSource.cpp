/*
 * A share request parks its callback until it is answered, at once or by the test. A refused or
 * failed answer then arms the next grab to throw, while a withdrawn one arms nothing. Opened grabs
 * belong to the caller; the source keeps bare pointers that each grab removes on destruction, so
 * it must outlive them.
 */
#include "doubles/FakeScreenSource.h"

#include "base/MivoError.h"

#include <algorithm>

void FakeScreenSource::failNextGrabs(int count, QString message)
{
    m_failNext.arm(count, std::move(message));
}

void FakeScreenSource::share(const ScreenGrabOptions&, std::function<void(const ScreenShare&)> done)
{
    ++m_sharesAsked;
    m_waitingShare = std::move(done);
    if (!m_holdShares)
        answerShare();
}

void FakeScreenSource::answerShare(ScreenShare answer)
{
    // Emptied before the call, so the callback may ask for another share without its request being
    // lost.
    auto done = std::exchange(m_waitingShare, nullptr);
    if (!done)
        return;
    // Armed before the callback runs, since that may call grab straight away.
    if (answer.outcome == ScreenShare::Outcome::refused)
        ++m_refuseNext;
    else if (answer.outcome == ScreenShare::Outcome::failed)
        m_failNext.arm(1, answer.message);
    done(answer);
}

void FakeScreenSource::withdrawShare()
{
    if (!m_waitingShare)
        return;
    ++m_sharesWithdrawn;
    answerShare({ScreenShare::Outcome::withdrawn, QStringLiteral("The screen's sharing was given up.")});
}

std::unique_ptr<ScreenGrab> FakeScreenSource::grab(const ScreenGrabOptions& options, ScreenGrabCallbacks callbacks)
{
    // An armed failure goes first and leaves the refusal count untouched.
    m_failNext.throwIfArmed();
    if (m_refuseNext > 0) {
        --m_refuseNext;
        throw ScreenGrabRefused(QStringLiteral("Screen sharing was cancelled on the desktop."));
    }
    auto grab = std::make_unique<FakeGrab>();
    grab->options = options;
    grab->callbacks = std::move(callbacks);
    grab->source = this;
    ++m_opened;
    m_grabs.push_back(grab.get());
    return grab;
}

FakeScreenSource::FakeGrab::~FakeGrab()
{
    if (source)
        std::erase(source->m_grabs, this);
}

void FakeScreenSource::FakeGrab::deliver(std::int64_t ptsNs)
{
    ScreenFrame frame;
    frame.width = options.width;
    frame.height = options.height;
    // Four bytes a pixel: 1920 by 1080 gives a stride of 7680 and 8,294,400 bytes.
    frame.stride = options.width * 4;
    frame.ptsNs = ptsNs;
    frame.pixels.assign(std::size_t(frame.stride) * std::size_t(frame.height), 0x80);
    ++delivered;
    if (callbacks.onFrame)
        callbacks.onFrame(std::move(frame));
}
