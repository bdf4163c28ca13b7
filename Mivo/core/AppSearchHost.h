#pragma once
// The search interface's view of the application: the one search controller and library, the recordings, the
// signed-in account, calls and captures, the smart-search model's state and request, and the moves out of the
// panel. Opening a hit runs the same rules for the panel and the menu-bar panel's quick search: a hit of a
// meeting that is gone, or hidden while its deletion can be undone, opens nothing; an attached picture opens in
// Mivo's viewer and a document in the desktop's application for it; a moment of the recording opens the
// Recording tab there; anything else opens the meeting on the source's tab. The search sheet opens over Home, or
// scoped to one meeting over its page, only once the first run is done and while it is not replayed.
//
// Thread rule: main thread only.
#include "library/TranscriptLine.h"
#include "searchui/SearchHost.h"

#include <QDateTime>
#include <map>

class AppModel;

class AppSearchHost : public SearchHost {
    Q_OBJECT
public:
    // `controller`: the search controller to drive instead of the model's own (the preview pictures); the
    // model's own when none.
    explicit AppSearchHost(AppModel& model, MeetingSearch* controller = nullptr);

    [[nodiscard]] MeetingSearch* search() const override;
    [[nodiscard]] MeetingStore* store() const override;
    [[nodiscard]] std::vector<Meeting*> recordings() const override;
    [[nodiscard]] bool isHidden(const QString& meetingKey) const override;
    [[nodiscard]] QSet<QString> hiddenMeetingKeys() const override;
    [[nodiscard]] std::optional<QString> accountEmail() const override;
    [[nodiscard]] bool duringCall() const override;
    [[nodiscard]] bool searchModelRequested() const override;
    [[nodiscard]] ModelState modelState() const override;
    [[nodiscard]] QString modelSize() const override;
    [[nodiscard]] bool use24Hour() const override;
    [[nodiscard]] std::vector<TranscriptLine> transcript(Meeting* meeting) const override;
    void requestSearchModel() override;
    [[nodiscard]] std::optional<QString> hitProblem(const SearchHit& hit) override;
    void openHit(const SearchHit& hit, bool meetingOnly) override;
    void openMeeting(Meeting* meeting) override;
    void closePanel() override;
    [[nodiscard]] bool onHome() const override;
    void openSearchSettings() override;
    void refreshSearch(bool download) override;
    // The main window shows; Home with no meeting open, the panel narrowed to `kind` or in people mode, the
    // query typed earlier kept. Over another page (a meeting's, a section's) the panel shows first and the page
    // gives way to Home after the panel's first frame (at once where the windows draw no frames: previews).
    void openSearch(const QString& kind, bool people) override;
    // The main window shows with the panel over the meeting's page, scoped to the meeting with an empty query of
    // every kind; the index is brought up to date when it is neither ready nor being refreshed.
    void openSearch(Meeting* meeting);

    // The two rules on their own, for the quick search of the menu-bar panel.
    [[nodiscard]] static std::optional<QString> problem(AppModel& model, const SearchHit& hit);
    static void open(AppModel& model, const SearchHit& hit, bool meetingOnly);

private:
    void followModelSetup();
    void keepServicingInStep();

    AppModel& m_model;
    MeetingSearch* m_controller = nullptr;
    struct Cached {
        QDateTime modified;
        std::vector<TranscriptLine> lines;
    };
    mutable std::map<QString, Cached> m_transcripts;
};
