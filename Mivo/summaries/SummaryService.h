#pragma once
// The summary engine front: which engine answers, the availability the interface shows, preparing and releasing
// the local model, the summary pipeline (parts, part summaries, merging, clean-ups) and the meeting topic.
//
// Usage (main thread):
//     SummaryService service;
//     co_await service.refreshAvailability();
//     MeetingSummary s = co_await service.summarize(lines, context, progress);   // throws MivoError, Cancelled
//     std::optional<QString> topic = co_await service.topic(s);
//     service.releaseMemorySoon();
//
// Thread rule: main thread only. Model work runs on the engine's worker; its progress reaches `availability`
// through queued calls on the main thread.
#include "library/TranscriptLine.h"
#include "prep/PreparationInput.h"
#include "summaries/LocalLLMEngine.h"
#include "summaries/MeetingSummary.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// The state of the summary engines shown by the interface.
struct SummaryAvailability {
    enum class Kind { downloading, unavailable, ready, needsDownload };
    Kind kind = Kind::needsDownload;
    double fraction = 0; // downloading
    QString text;        // unavailable
    static SummaryAvailability downloading(double f) { return {Kind::downloading, f, {}}; }
    static SummaryAvailability unavailable(const QString& t) { return {Kind::unavailable, 0, t}; }
    static SummaryAvailability ready() { return {Kind::ready, 0, {}}; }
    static SummaryAvailability needsDownload() { return {Kind::needsDownload, 0, {}}; }
    bool operator==(const SummaryAvailability&) const = default;
};

// The system language model of the newest desktop systems. This platform has none: every prompt fails.
namespace AppleSummarizer {
QCoro::Task<QString> complete(const QString& system, const QString& user);
[[nodiscard]] bool isAvailable();
} // namespace AppleSummarizer

class SummaryService : public QObject {
    Q_OBJECT
public:
    // Set by the developer summarise tool: the system model is never used.
    static inline bool forceLocalModel = false;
    // The reply limit of every prompt.
    static constexpr int maxReplyTokens = 900;

    using Complete = std::function<QCoro::Task<QString>(const QString& system, const QString& user)>;
    using Progress = std::function<void(int part, int parts)>;

    struct Options {
        bool previewMode = false;     // no look at the disk
        qint64 physicalMemory = 0;    // 0: this machine's
        int releaseDelayMs = 90000;
        LocalLLMEngine::Options engine;
        // Replaces the engines for every prompt (tests run the pipeline's rules against a scripted engine).
        Complete complete;
    };

    explicit SummaryService(QObject* parent = nullptr);
    explicit SummaryService(Options options, QObject* parent = nullptr);
    ~SummaryService() override;

    [[nodiscard]] const SummaryAvailability& availability() const { return m_availability; }
    void setAvailability(const SummaryAvailability& value);
    [[nodiscard]] bool localModelOnDisk() const { return m_localModelOnDisk; }
    void setLocalModelOnDisk(bool value);
    [[nodiscard]] bool usesAppleModel() const;
    [[nodiscard]] LocalLLMEngine& engine() { return *m_engine; }
    [[nodiscard]] bool preparing() const { return m_preparing; }
    [[nodiscard]] bool releasePending() const { return m_releaseTimer.isActive(); }

    QCoro::Task<> refreshAvailability();
    QCoro::Task<> prepare(bool download);
    void cancelPreparing();
    void releaseMemorySoon();

    // The pipeline.
    QCoro::Task<MeetingSummary> summarize(std::vector<TranscriptLine> lines, SummaryContext context, Progress progress);
    QCoro::Task<std::optional<QString>> topic(MeetingSummary summary);
    // The research prompt of a meeting's preparation: the engine's focus bullets placed into the fixed prompt
    // (PreparationPrompt.cpp). Throws the engine's errors, and MivoError when the focus comes back empty.
    QCoro::Task<QString> preparationPrompt(PreparationInput input);
    [[nodiscard]] static QString cleanedFocus(const QString& reply);
    [[nodiscard]] static QString composePreparationPrompt(const PreparationInput& input, const QString& focus);
    static const QString& focusInstruction();

    // The rules of the pipeline, without state.
    [[nodiscard]] std::vector<QString> chunk(const std::vector<TranscriptLine>& lines, const SummaryContext& context) const;
    [[nodiscard]] static std::vector<QString> chunk(const std::vector<TranscriptLine>& lines, const SummaryContext& context,
                                                    int budget);
    [[nodiscard]] static QString instructions(const SummaryContext& context);
    [[nodiscard]] static QString reduceInstructions(const SummaryContext& context);
    [[nodiscard]] static QString partPrompt(const QString& part, std::optional<std::pair<int, int>> pair);
    [[nodiscard]] static QString mergePrompt(const std::vector<MeetingSummary>& group);
    [[nodiscard]] static MeetingSummary decode(const QString& reply);
    [[nodiscard]] static QString render(const MeetingSummary& summary);
    [[nodiscard]] static std::vector<std::vector<MeetingSummary>> groups(const std::vector<MeetingSummary>& summaries, int budget);
    [[nodiscard]] static MeetingSummary stitch(const std::vector<MeetingSummary>& summaries);
    [[nodiscard]] static QStringList mergedKeyPoints(const std::vector<MeetingSummary>& summaries, int limit);
    [[nodiscard]] static bool isFiller(const QString& point);
    [[nodiscard]] static std::optional<QString> cleanedTopic(const QString& reply);
    // The clean-ups after merging: owners, key points, asks, action items, decisions.
    [[nodiscard]] static MeetingSummary cleaned(MeetingSummary summary, const SummaryContext& context);
    // Length in user-perceived characters.
    [[nodiscard]] static int characters(const QString& text);

signals:
    void availabilityChanged();
    void localModelOnDiskChanged();
    void preparationEnded();

private:
    QCoro::Task<> prepareOnce(bool download);
    QCoro::Task<QString> complete(const QString& system, const QString& user);
    QCoro::Task<MeetingSummary> summarizeChunks(std::vector<QString> parts, SummaryContext context, Progress progress);
    QCoro::Task<MeetingSummary> summarizeChunk(QString part, SummaryContext context, std::optional<std::pair<int, int>> pair);
    QCoro::Task<MeetingSummary> reduce(std::vector<MeetingSummary> summaries, SummaryContext context);
    QCoro::Task<MeetingSummary> merge(std::vector<MeetingSummary> group, SummaryContext context);
    void releaseNow();

    Options m_options;
    std::unique_ptr<LocalLLMEngine> m_engine;
    SummaryAvailability m_availability = SummaryAvailability::needsDownload();
    bool m_localModelOnDisk = false;
    bool m_preparing = false;
    bool m_preparingDownload = false;
    std::exception_ptr m_lastPreparation;
    QTimer m_releaseTimer;
};
