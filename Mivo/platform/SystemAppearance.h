#pragma once
#include <QString>

// The desktop's light or dark preference, from the freedesktop settings portal
// ("org.freedesktop.appearance" / "color-scheme": 1 prefers dark). Light when there is no portal.
//
// The portal is asked once per process. prefetch() sends the question early in the launch; the first
// prefersDark() waits for that answer (the question times out 500 ms after it was sent), and every later call
// answers the value this process knows without a bus call. The appearance watch keeps that value current
// (remember()), so a reading later in the run is the desktop's preference of now, not of the launch.
//
// Thread rule: main thread only (the first reading may block on the bus).
namespace SystemAppearance {

// Sends the question without waiting for the answer; later calls (and calls after an answer) do nothing.
// `service` is the portal's bus name (tests ask their own).
void prefetch(const QString& service = QStringLiteral("org.freedesktop.portal.Desktop"));
bool prefersDark();
// The desktop's preference as a later reading (the appearance watch's answers and changes) found it.
void remember(bool dark);

// Tests and developer models pin the answer; reset with clearOverride().
void overrideForTesting(bool dark);
void clearOverride();

} // namespace SystemAppearance
