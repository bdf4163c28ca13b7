#pragma once
// The application's call detection: the capture layer's detector behind the model's call-detection interface.
// Thread rule: main thread only; callbacks run on the main thread.
#include "capture/CallDetector.h"
#include "services/CallDetecting.h"

class DesktopCallDetection final : public CallDetecting {
    Q_OBJECT
public:
    explicit DesktopCallDetection(CallDetector::Platform platform, QObject* parent = nullptr);
    [[nodiscard]] std::optional<DetectedCall> current() const override;
    void start() override;
    void stop() override;
    void adopt(const DetectedCall& call) override;
    [[nodiscard]] std::optional<qint64> currentProcess() const override;
    [[nodiscard]] CallDetector& detector() { return m_detector; }

    [[nodiscard]] static DetectedCall toDetected(const CallDetector::Call& call);
    [[nodiscard]] static CallDetector::Call fromDetected(const DetectedCall& call);

private:
    CallDetector m_detector;
};
