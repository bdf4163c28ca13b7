#pragma once
// The application's summaries: the one summary service, the queue that summarises each filed take one at a
// time (never while a capture is busy), the pending list that outlives the process, the renaming of
// automatically titled meetings, the recap notice and the follow-up mail.
//
// It reads the rest of the application through the inputs `attach` hands over, and reports what the user should
// see and what to store by the signals of SummaryServicing; its status lines and notifications it also puts on
// the status line and the notifier it is handed.
//
// Thread rule: main thread only. Queued summaries run as coroutines on the main thread; only the model's work
// runs elsewhere (on the summary engine's worker).
#include "services/MeetingPreparation.h"
#include "services/ModelSetup.h"
#include "services/SummaryServicing.h"
#include "platform/Clipboard.h"
#include "preferences/DisplayLabels.h"
#include "summaries/FollowUp.h"
#include "summaries/SummaryService.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <map>

class UserDefaults;

class SummaryQueue final : public SummaryServicing {
    Q_OBJECT
public:
    struct Options {
        SummaryService::Options service;
        int pollMs = 1000;
        // How a composed mail address is opened (the desktop's handler by default).
        std::function<void(const QUrl&)> openAddress;
        // The desktop id of the "mailto:" handler ("thunderbird"), or empty. By default asked of the desktop
        // (`xdg-mime`) in the background and kept for a minute.
        std::function<QString()> mailHandler;
        // When the desktop is asked: `mailAheadMs` after attach (-1: not ahead), and `mailLaterMs` after the button's
        // title was read without a fresh answer, so the query's shell scripts do not share the processor with the
        // page that read it while that page is being made and comes in.
        int mailAheadMs = 6000;
        int mailLaterMs = 1500;
        // Drops the loaded speech model when one is loaded; true when it did (none: the capture's own speech model).
        std::function<bool()> unloadWhisper;
        // True while a transcript redo runs (it needs the speech model); none: never.
        std::function<bool()> redoRunning;
        // Bytes of memory of this machine; 0: asked of the system.
        qint64 physicalMemory = 0;
        // The pending-list store; the model's user defaults when null.
        UserDefaults* defaults = nullptr;
    };

    explicit SummaryQueue(QObject* parent = nullptr);
    explicit SummaryQueue(Options options, QObject* parent = nullptr);

    [[nodiscard]] SummaryService& service() { return *m_service; }

    // SummaryServicing
    void attach(Inputs inputs) override;
    void refreshModelStatus(std::function<void()> done) override;
    void continueModelSetup() override;
    void pauseModelDownloads() override;
    // The model setup and catalogue state; none before `attach`.
    [[nodiscard]] ModelSetup* modelSetup() const override { return m_models.get(); }
    // Meeting preparation over this queue's summary service; none before `attach`.
    [[nodiscard]] MeetingPreparation* preparation() const override { return m_preparation.get(); }
    void refreshAvailability(std::function<void()> done) override;
    void resumePendingSummaries() override;
    void openMailComposer(const QString& to, const QString& subject, const QString& body) override;
    void takeFiled(Meeting* meeting) override;
    void queueSummary(const QString& key) override;

    void summarize(Meeting* meeting, bool announce, bool recap) override;
    void removePendingSummary(const QString& key) override;
    [[nodiscard]] QStringList pendingSummaries() const;

    [[nodiscard]] const QSet<QString>& summarizingKeys() const { return m_summarizingKeys; }
    [[nodiscard]] const std::map<QString, QString>& summaryErrors() const { return m_summaryErrors; }
    [[nodiscard]] const std::map<QString, SummaryProgress>& summaryProgress() const { return m_summaryProgress; }
    [[nodiscard]] const QSet<QString>& summaryWaitsForCall() const { return m_summaryWaitsForCall; }
    [[nodiscard]] bool isSummarizing(const QString& key) const override { return m_summarizingKeys.contains(key); }
    [[nodiscard]] bool waitsForCall(const QString& key) const override { return m_summaryWaitsForCall.contains(key); }
    [[nodiscard]] std::optional<QString> summaryError(const QString& key) const override;
    [[nodiscard]] std::optional<QString> progressLabel(const QString& key) const override;
    [[nodiscard]] SummaryAvailability availability() const override { return m_service->availability(); }

    // The meeting's stored summary, or none when absent or undecodable.
    [[nodiscard]] static std::optional<MeetingSummary> summary(const Meeting& meeting);
    [[nodiscard]] std::optional<MailAccount> account() const;
    // Everything said and its word count; none without a readable transcript.
    [[nodiscard]] std::optional<std::pair<QString, int>> spoken(const Meeting& meeting) override;
    QCoro::Task<> nameFromSummary(QString key, MeetingSummary summary);
    void openFollowUpInMail(Meeting* meeting) override;
    // Before a local-model summary on a machine under 12 GiB: drops the speech model unless a take or a
    // transcript redo needs it.
    void makeRoomForSummaryModel();
    // From the desktop's last answer; "Open in Mail" until it has answered (then mailHandlerChanged).
    [[nodiscard]] QString followUpButtonTitle() override;

private:
    // SummaryQueueModels.cpp
    void attachModelSetup();
    QCoro::Task<> run(QString key, std::vector<TranscriptLine> lines, bool announce, bool recap);
    void announceRecap(Meeting* meeting);
    [[nodiscard]] bool captureBusy() const;
    [[nodiscard]] UserDefaults& defaults() const;
    void writePending(const QStringList& keys);
    // Runs `then` with the "mailto:" handler: at once when it is known, else when the desktop has answered.
    void withMailHandler(std::function<void(const QString&)> then);
    // Asks the desktop in `ms`, unless a query is underway or due sooner.
    void askMailHandlerIn(int ms);
    // An answer of the desktop less than a minute old.
    [[nodiscard]] bool mailHandlerFresh() const;

    Options m_options;
    std::unique_ptr<SummaryService> m_service;
    std::unique_ptr<ModelSetup> m_models;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<MeetingPreparation> m_preparation;
    Inputs m_inputs;
    bool m_attached = false;
    QSet<QString> m_summarizingKeys;
    std::map<QString, QString> m_summaryErrors;
    std::map<QString, SummaryProgress> m_summaryProgress;
    QSet<QString> m_summaryWaitsForCall;
    bool m_summaryRunning = false;
    struct Spoken {
        QString file;
        QDateTime stamp;
        QString text;
        int words = 0;
    };
    std::map<QString, Spoken> m_spokenCache;
    std::optional<QString> m_mailHandler;
    QElapsedTimer m_mailHandlerAsked;
    QPointer<QProcess> m_mailQuery;
    QTimer m_mailAsk;
    std::vector<std::function<void(const QString&)>> m_mailWaiters;
};
