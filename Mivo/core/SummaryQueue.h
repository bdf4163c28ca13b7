#pragma once
// The application's summaries: the one summary service, the queue that summarises each filed take one at a
// time (never while a capture is busy), the pending list that outlives the process, the renaming of
// automatically titled meetings, the recap notice and the follow-up mail.
//
// Thread rule: main thread only. Queued summaries run as coroutines on the main thread; only the model's work
// runs elsewhere (on the summary engine's worker).
#include "core/MeetingPreparation.h"
#include "core/ModelSetup.h"
#include "core/Services.h"
#include "platform/Clipboard.h"
#include "core/settings/DisplayLabels.h"
#include "summaries/FollowUp.h"
#include "summaries/SummaryService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <map>

class AppModel;
class UserDefaults;

class SummaryQueue final : public QObject, public SummaryServicing {
    Q_OBJECT
public:
    struct Options {
        SummaryService::Options service;
        int pollMs = 1000;
        // How a composed mail address is opened (the desktop's handler by default).
        std::function<void(const QUrl&)> openAddress;
        // The desktop id of the "mailto:" handler ("thunderbird"), or empty; asked of the desktop by default.
        std::function<QString()> mailHandler;
        // Drops the loaded speech model when one is loaded; true when it did (none: the capture's own speech model).
        std::function<bool()> unloadWhisper;
        // The pending-list store; the model's user defaults when null.
        UserDefaults* defaults = nullptr;
    };

    explicit SummaryQueue(QObject* parent = nullptr);
    explicit SummaryQueue(Options options, QObject* parent = nullptr);

    [[nodiscard]] SummaryService& service() { return *m_service; }

    // SummaryServicing
    void attach(AppModel& model) override;
    void refreshModelStatus(std::function<void()> done) override;
    void continueModelSetup() override;
    void pauseModelDownloads() override;
    // The model setup and catalogue state; none before `attach`.
    [[nodiscard]] ModelSetup* modelSetup() const { return m_models.get(); }
    // Meeting preparation over this queue's summary service; none before `attach`.
    [[nodiscard]] MeetingPreparation* preparation() const { return m_preparation.get(); }
    void refreshAvailability(std::function<void()> done) override;
    void resumePendingSummaries() override;
    void openMailComposer(const QString& to, const QString& subject, const QString& body) override;
    void takeFiled(Meeting* meeting) override;
    void queueSummary(const QString& key) override;

    void summarize(Meeting* meeting, bool announce, bool recap);
    void removePendingSummary(const QString& key);
    [[nodiscard]] QStringList pendingSummaries() const;

    [[nodiscard]] const QSet<QString>& summarizingKeys() const { return m_summarizingKeys; }
    [[nodiscard]] const std::map<QString, QString>& summaryErrors() const { return m_summaryErrors; }
    [[nodiscard]] const std::map<QString, SummaryProgress>& summaryProgress() const { return m_summaryProgress; }
    [[nodiscard]] const QSet<QString>& summaryWaitsForCall() const { return m_summaryWaitsForCall; }

    // The meeting's stored summary, or none when absent or undecodable.
    [[nodiscard]] static std::optional<MeetingSummary> summary(const Meeting& meeting);
    [[nodiscard]] std::optional<MailAccount> account() const;
    [[nodiscard]] std::vector<TranscriptLine> transcript(const Meeting& meeting);
    // Everything said and its word count; none without a readable transcript.
    [[nodiscard]] std::optional<std::pair<QString, int>> spoken(const Meeting& meeting);
    QCoro::Task<> nameFromSummary(QString key, MeetingSummary summary);
    void openFollowUpInMail(Meeting* meeting);
    [[nodiscard]] QString followUpButtonTitle() const;

signals:
    void summariesChanged();

private:
    // SummaryQueueModels.cpp
    void attachModelSetup(AppModel& model);
    QCoro::Task<> run(QString key, std::vector<TranscriptLine> lines, bool announce, bool recap);
    void makeRoomForSummaryModel();
    void announceRecap(Meeting* meeting);
    [[nodiscard]] bool captureBusy() const;
    [[nodiscard]] UserDefaults& defaults() const;
    void writePending(const QStringList& keys);

    Options m_options;
    std::unique_ptr<SummaryService> m_service;
    std::unique_ptr<ModelSetup> m_models;
    std::unique_ptr<Clipboard> m_clipboard;
    std::unique_ptr<MeetingPreparation> m_preparation;
    QPointer<AppModel> m_model;
    QSet<QString> m_summarizingKeys;
    std::map<QString, QString> m_summaryErrors;
    std::map<QString, SummaryProgress> m_summaryProgress;
    QSet<QString> m_summaryWaitsForCall;
    bool m_summaryRunning = false;
    struct Stamped {
        QDateTime stamp;
        std::vector<TranscriptLine> lines;
        QDateTime used;
    };
    std::map<QString, Stamped> m_transcriptCache;
    struct Spoken {
        QString file;
        QDateTime stamp;
        QString text;
        int words = 0;
    };
    std::map<QString, Spoken> m_spokenCache;
};
