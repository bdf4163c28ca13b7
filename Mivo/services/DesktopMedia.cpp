/*
 * Passes screenshot requests to the injected capture, or answers with an error until one is set.
 */
#include "services/DesktopMedia.h"

void DesktopMedia::captureScreenshot(Meeting* meeting, std::function<void(const QString& error)> done)
{
    if (!m_capture) {
        done(QStringLiteral("Could not save the screenshot."));
        return;
    }
    m_capture(meeting, std::move(done));
}
