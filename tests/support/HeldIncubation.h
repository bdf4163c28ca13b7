#pragma once
// An incubation controller that makes objects in steps only when told, so a test picks the moment of a view's
// making (its file being read, its objects being made, or done) it acts at. Set it on the engine before the view
// is made: an engine without one makes every object at once.
#include <QQmlIncubationController>

class HeldIncubation : public QQmlIncubationController {
public:
    // One step of the objects underway (a frame's worth).
    void step() { incubateFor(5); }
    [[nodiscard]] bool underway() const { return incubatingObjectCount() > 0; }
};
