#include "base/LaunchBatch.h"

#include <utility>
#include <vector>

namespace {
struct Waiting {
    QPointer<QObject> owner;
    std::function<void()> run;
};
struct State {
    int holds = 0;
    std::vector<Waiting> waiting;
};
State& state()
{
    static State s;
    return s;
}
} // namespace

namespace LaunchBatch {

Hold::Hold() { ++state().holds; }

Hold::~Hold()
{
    if (--state().holds > 0)
        return;
    // Nothing holds any more: a call asked for by one of these runs at once, as it would after the launch.
    const std::vector<Waiting> waiting = std::exchange(state().waiting, {});
    for (const Waiting& next : waiting) {
        if (next.owner && next.run)
            next.run();
    }
}

bool held() { return state().holds > 0; }

void atRelease(QObject* owner, std::function<void()> run)
{
    if (!held()) {
        if (owner && run)
            run();
        return;
    }
    state().waiting.push_back({QPointer<QObject>(owner), std::move(run)});
}

} // namespace LaunchBatch
