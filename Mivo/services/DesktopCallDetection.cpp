/*
 * Puts the capture layer's detector behind the interface the model uses and translates calls in
 * both directions. What the detector finds goes out through the interface's callbacks and its
 * currentChanged signal, while starting, stopping and adopting a call go straight to the detector.
 */
#include "services/DesktopCallDetection.h"

DesktopCallDetection::DesktopCallDetection(CallDetector::Platform platform, QObject* parent)
    : CallDetecting(parent), m_detector(std::move(platform))
{
    // The model sets its callbacks on this interface before start(); the detector asks them through these.
    m_detector.onChange = [this](const std::optional<CallDetector::Call>& call) {
        if (onChange)
            onChange(call ? std::optional<DetectedCall>(toDetected(*call)) : std::nullopt);
    };
    m_detector.onPossibleCall = [this](const CallDetector::Call& call) {
        if (onPossibleCall)
            onPossibleCall(toDetected(call));
    };
    // The two questions have opposite defaults: with no callback set, detection counts as enabled
    // and recording as not running.
    m_detector.isEnabled = [this] { return !isEnabled || isEnabled(); };
    m_detector.isRecording = [this] { return isRecording && isRecording(); };
    connect(&m_detector, &CallDetector::currentChanged, this, &CallDetecting::currentChanged);
}

std::optional<DetectedCall> DesktopCallDetection::current() const
{
    const auto& call = m_detector.current();
    return call ? std::optional<DetectedCall>(toDetected(*call)) : std::nullopt;
}

std::optional<qint64> DesktopCallDetection::currentProcess() const
{
    // A process number of zero or less counts as unknown, even while a call is current.
    if (!m_detector.current() || m_detector.currentPid() <= 0)
        return std::nullopt;
    return m_detector.currentPid();
}

void DesktopCallDetection::start() { m_detector.start(); }
void DesktopCallDetection::stop() { m_detector.stop(); }
void DesktopCallDetection::adopt(const DetectedCall& call) { m_detector.adopt(fromDetected(call)); }

DetectedCall DesktopCallDetection::toDetected(const CallDetector::Call& call)
{
    // A call without a url gets an empty address, and fromDetected turns an empty address back
    // into no url.
    return DetectedCall{call.platform, call.url.value_or(QString()), call.bundleID};
}

CallDetector::Call DesktopCallDetection::fromDetected(const DetectedCall& call)
{
    return CallDetector::Call{call.platform,
                              call.meetingAddress.isEmpty() ? std::nullopt : std::optional<QString>(call.meetingAddress),
                              call.bundleIdentifier};
}
