#pragma once
#include <QString>
#include <functional>

class Meeting;
class Navigation;

// The meetings the application shows now, as a meeting's files read them: the one open on the meeting page (the
// navigation's) and the island's, read through a narrow query since the island is above the files. A meeting
// shown again during its removal's undo window is kept; present mode brings the shown meeting's call forward.
//
// Thread rule: main thread only.
struct ShownMeetings {
    Navigation* navigation = nullptr;        // not owned; none: no page is open
    std::function<Meeting*()> islandMeeting; // none: the island shows no meeting

    // The island's meeting, else the open page's; none when neither shows one.
    [[nodiscard]] Meeting* presenting() const;
    // The page or the island shows the meeting with that key.
    [[nodiscard]] bool shows(const QString& key) const;
};
