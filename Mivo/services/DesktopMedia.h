#pragma once
#include "services/MediaServicing.h"

// The application's media service: screenshots through the capture the application model gives it once the
// library and the windows exist (files/Screenshots); no file in front (drawing over a file opened from the island
// is the model's own).
//
// Thread rule: main thread only.
class DesktopMedia final : public MediaServicing {
public:
    void captureScreenshot(Meeting* meeting, std::function<void(const QString& error)> done) override;
    void setCapture(Capture capture) override { m_capture = std::move(capture); }
    [[nodiscard]] std::optional<QString> fileInFront() const override { return std::nullopt; }
    void drawOnFile(const QString& name) override { (void)name; }

private:
    Capture m_capture;
};
