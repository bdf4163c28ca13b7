#pragma once
// The call detector's interface as the application drives it (DesktopCallDetection over the capture's
// CallDetector; a stand-in or a fake otherwise).
//
// Thread rule: main thread only; every callback runs on the main thread.
#include "capture/DetectedCall.h"

#include <QObject>
#include <QtGlobal>
#include <functional>
#include <optional>

// The call detector: one pass every 2 s while enabled.
class CallDetecting : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual std::optional<DetectedCall> current() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // The user confirmed a possible call: it becomes the current call unless one is current already.
    virtual void adopt(const DetectedCall& call) = 0;
    // The process of the current call's application; none without a call or when it is not known.
    [[nodiscard]] virtual std::optional<qint64> currentProcess() const { return std::nullopt; }
    std::function<void(const std::optional<DetectedCall>&)> onChange;
    std::function<void(const DetectedCall&)> onPossibleCall;
    std::function<bool()> isEnabled;
    std::function<bool()> isRecording;
signals:
    void currentChanged();
};
