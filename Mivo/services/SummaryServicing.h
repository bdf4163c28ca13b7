#pragma once
// The on-device models and the summary queue's interface as the application drives them (SummaryQueue; a
// stand-in or a fake otherwise).
//
// Thread rule: main thread only; every callback runs on the main thread.
#include "google/GoogleAccount.h"
#include "library/Models.h"
#include "services/Notifier.h"
#include "services/StatusMessage.h"
#include "summaries/SummaryService.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class CallDetecting;
class CaptureServicing;
class GoogleAccountState;
class LibraryServicing;
class MeetingPreparation;
class ModelSetup;
class SearchServicing;
class StatusLine;
class UserDefaults;

// The on-device models and the summary queue, as the model drives them. The queue reads the rest of the
// application through `Inputs` and reports by its signals; it puts its status lines and notifications on the
// services it is handed itself, and the model shows its island notices, stores and refreshes.
class SummaryServicing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // What the queue reads of the rest of the application; none of it is owned.
    struct Inputs {
        UserDefaults* defaults = nullptr; // the model's user defaults
        LibraryServicing* library = nullptr;
        SearchServicing* search = nullptr;
        // Where the queue's status lines and notifications go (none: its signals alone report them).
        StatusLine* status = nullptr;
        Notifier* notifier = nullptr;
        // The signed-in account; the capture (busy, and its speech model unloaded to make room); the detected call.
        GoogleAccountState* account = nullptr;
        CaptureServicing* capture = nullptr;
        CallDetecting* calls = nullptr;
        // The last-meeting brief of a meeting as the preparation quotes it: its headline and its open tasks; none
        // without one.
        struct BriefLines {
            std::optional<QString> headline;
            QStringList pending;
        };
        std::function<std::optional<BriefLines>(Meeting*)> brief;
        // The teleprompter's adding of a text to a meeting's script (the talking-points paste hands it over).
        std::function<bool(const QString& text, Meeting* meeting)> addToTeleprompter;
    };

    virtual void refreshModelStatus(std::function<void()> done) = 0;
    virtual void continueModelSetup() = 0;
    // A call was detected: running model downloads stop and wait for its end.
    virtual void pauseModelDownloads() {}
    virtual void refreshAvailability(std::function<void()> done) = 0;
    virtual void resumePendingSummaries() = 0;
    virtual void openMailComposer(const QString& to, const QString& subject, const QString& body) = 0;
    // Once, when the model starts: what the queue reads from then on.
    virtual void attach(Inputs inputs) { (void)inputs; }
    // The meeting is owed a summary: kept on the pending list (which outlives the process) until summarised.
    virtual void queueSummary(const QString& key) {}
    // A take was filed with a saved transcript and its speakers were looked for: owed a summary, summarised when
    // summaries are ready.
    virtual void takeFiled(Meeting* meeting) {}
    // The on-device models' setup and catalogue state the views read; none before `attach` or without models.
    [[nodiscard]] virtual ModelSetup* modelSetup() const { return nullptr; }
    // Meeting preparation over the summary engine; none before `attach` or without one.
    [[nodiscard]] virtual MeetingPreparation* preparation() const { return nullptr; }

    // What the views read of a meeting's summary (by meeting key); left alone: nothing queued, nothing wrong.
    [[nodiscard]] virtual bool isSummarizing(const QString& key) const { return false; }
    // The meeting's summary waits for the running call to end.
    [[nodiscard]] virtual bool waitsForCall(const QString& key) const { return false; }
    [[nodiscard]] virtual std::optional<QString> summaryError(const QString& key) const { return std::nullopt; }
    // The running summary's progress line ("Reading the transcript…").
    [[nodiscard]] virtual std::optional<QString> progressLabel(const QString& key) const { return std::nullopt; }
    // Whether summaries can be written now (availabilityChanged when that changes).
    [[nodiscard]] virtual SummaryAvailability availability() const { return SummaryAvailability::needsDownload(); }
    // Everything said in the meeting's stored transcript and its word count; none without a readable transcript.
    [[nodiscard]] virtual std::optional<std::pair<QString, int>> spoken(const Meeting& meeting) { return std::nullopt; }
    // The follow-up mail button's title after the desktop's mail handler ("Open in Mail" until it answered).
    [[nodiscard]] virtual QString followUpButtonTitle() { return QStringLiteral("Open in Mail"); }

    // Summarises the meeting now (`announce`: a notification when done; `recap`: the island's recap notice).
    virtual void summarize(Meeting* meeting, bool announce, bool recap) {}
    virtual void removePendingSummary(const QString& key) {}
    virtual void openFollowUpInMail(Meeting* meeting) {}

signals:
    // A meeting's summary state (summarising, waiting, failed, progress) changed.
    void summariesChanged();
    // The desktop's mail handler is known (followUpButtonTitle changed).
    void mailHandlerChanged();
    // A summary was stored on the meeting with this key (what is built from stored summaries is now stale).
    void summaryStored(const QString& key);
    void availabilityChanged();

    // A line for the status line.
    void statusReported(const StatusMessage& message);
    // A notification; with `meetingKey` a click opens that meeting on the `destination` tab.
    void notificationReported(const QString& title, const QString& body, const std::optional<QString>& meetingKey,
                              Notifier::Destination destination, bool sound);
    // An island notice shown `seconds`; with `openKey` it carries an "Open" button (in the island's link colour)
    // that opens that meeting on its Summary tab.
    void noticeReported(const QString& symbol, const QString& text, double seconds, const std::optional<QString>& openKey);
    // A summary was written on the meeting with this key and the library saved: the recordings are shown again.
    void summarySaved(const QString& key);
    // The meeting with this key was named from its summary and the library saved: shown again, searched again.
    void meetingRenamed(const QString& key);
    // The model setup wants the search refreshed, its model download included.
    void searchRefreshWanted();
};
