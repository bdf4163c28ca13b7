#pragma once
// A call the call detector sees: its application, the meeting address when the page or the window gives one, and
// the application's identifier (a browser's desktop name for a call in a browser tab). Plain value; any thread.
#include <QString>

struct DetectedCall {
    QString platform;
    QString meetingAddress;
    QString bundleIdentifier;
    bool operator==(const DetectedCall&) const = default;
};
