#pragma once
#include <vector>

class Meeting;

// The editors' text not yet written into its meeting: an editor holds the user's typing until its save pause ends,
// and whoever changes a meeting's script or notes from elsewhere asks those editors to write theirs first, so
// neither change is lost.
//
// Thread rule: main thread only.
class ScriptDrafts {
public:
    class Draft {
    public:
        virtual ~Draft() = default;
        [[nodiscard]] virtual Meeting* draftMeeting() const = 0;
        // Writes what the editor holds into the meeting now (without saving).
        virtual void writeDraft() = 0;
    };
    static void add(Draft* draft);
    static void remove(Draft* draft);
    // Every draft of `meeting` written into it.
    static void flush(const Meeting* meeting);

private:
    static std::vector<Draft*>& drafts();
};
