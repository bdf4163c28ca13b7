#pragma once
// The owner build's stand-down while the public build runs: both would take the global shortcuts and the call
// detection, and the public build keeps them. The public build claims its application id on the session bus; the
// owner build watches that id and stands down while it has an owner, saying so on the status line each time.
//
//     PublicAppStandDown standDown(bus, status, ownerBuild);
//     connect(&standDown, &PublicAppStandDown::changed, ...);  // the shortcuts are registered again
//     standDown.start();                                       // once
//
// Thread rule: main thread only.
#include <QObject>

class BusNameWatch;
class StatusLine;

class PublicAppStandDown : public QObject {
    Q_OBJECT
public:
    // Neither is owned; both outlive the object.
    PublicAppStandDown(BusNameWatch& bus, StatusLine& status, bool ownerBuild, QObject* parent = nullptr);

    // Once, at the start: the public build claims its name (a refusal is logged), the owner build watches it.
    void start();
    // The owner build stands down: the public build runs. Never in the public build.
    [[nodiscard]] bool standingDown() const { return m_standingDown; }

signals:
    // Standing down began or ended; its log line and status line follow the receivers.
    void changed();

private:
    void update();

    BusNameWatch& m_bus;
    StatusLine& m_status;
    bool m_ownerBuild;
    bool m_standingDown = false;
};
