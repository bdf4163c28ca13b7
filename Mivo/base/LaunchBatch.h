#pragma once
// The launch's synchronous steps (the main window's load and the model's start) change many inputs of the views'
// models one after another, each of which would make every view read its model again; nothing is drawn before the
// steps end. While a hold is in place, such a model asks for one call at the release instead of reacting to each.
//
//     { LaunchBatch::Hold hold; loadTheWindow(); startTheModel(); }  // each waiting model reacts once, here
//
// Thread rule: main thread only.
#include <QObject>
#include <QPointer>
#include <functional>

namespace LaunchBatch {
// Holds from its making to its end; holds nest, and the last one to end releases.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};
// Whether a hold is in place.
[[nodiscard]] bool held();
// At the release, in the order asked, runs `run` if `owner` still exists then; at once when nothing holds (so
// also when asked for by a call of the release itself).
void atRelease(QObject* owner, std::function<void()> run);
} // namespace LaunchBatch
