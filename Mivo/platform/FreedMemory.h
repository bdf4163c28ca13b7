#pragma once
// Memory the allocator keeps after large frees, given back to the system. glibc's malloc keeps freed blocks inside
// its heaps for later allocations and returns to the system only a free end of a heap, so a burst of short-lived
// records freed at once (the search refresh's sources of a large library: some 30 MB at 10,000 meetings) stays
// resident for the life of the process unless it is given back.
//
// Giving back walks every heap holding that heap's lock (the main heap's for 10-20 ms at 10,000 meetings), and
// every allocation of the interface thread waits for the main heap's: a key pressed then is answered that much
// later. So a caller that has just freed a burst asks for it, and the one give-back of the process runs later:
// once the interface has been quiet (no input and no new request) for a while, on a worker, requests close
// together (the launch's first refresh, the search panel made ahead) served by one walk.
#include <QObject>
#include <QThreadPool>
#include <QTimer>
#include <functional>

namespace FreedMemory {
// Gives the pages of every free block back to the system now, on the calling thread (they are mapped again when
// next used). Any thread; it holds the allocator's locks while it walks.
void giveBack();
// Asks the process's give-back service for one give-back. Any thread; nothing when there is no application.
void ask();
} // namespace FreedMemory

// The give-back after a quiet time. It watches the application's input events (an event filter on the
// application) and counts a key, a button, the wheel, a touch or the pointer moving over its windows as input.
// A request made while a give-back runs gets one more after the next quiet time: blocks freed during a walk may be
// past the part already walked.
//
// Thread rule: made and destroyed on the application's thread (its destruction waits for a walk under way); ask()
// from any thread.
class FreedMemoryGiveBack final : public QObject {
    Q_OBJECT
public:
    struct Options {
        // How long the interface stays quiet before the walk: longer than the pauses of someone typing, and long
        // enough for what asked (a panel made ahead) to be drawn, the blocks its drawing takes taken.
        int quietMs = 500;
        // The walk itself, run on the service's worker.
        std::function<void()> walk = &FreedMemory::giveBack;
    };
    explicit FreedMemoryGiveBack(Options options);
    FreedMemoryGiveBack() : FreedMemoryGiveBack(Options{}) {}
    ~FreedMemoryGiveBack() override;

    // The process's one service, made on first use on the application's thread; none without an application.
    static FreedMemoryGiveBack* instance();

    void ask();
    // Walks begun so far (application's thread).
    [[nodiscard]] int walks() const { return m_walks; }
    // Whether a request waits for its walk or a walk runs (application's thread).
    [[nodiscard]] bool pending() const { return m_quiet.isActive() || m_walking; }

signals:
    // After each walk, with how long it held the worker (application's thread).
    void walked(qint64 ms);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void requested();
    void quietEnded();

    Options m_options;
    QTimer m_quiet;
    QThreadPool m_worker;
    bool m_walking = false;
    bool m_askedWhileWalking = false;
    int m_walks = 0;
};
