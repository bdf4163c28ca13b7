#include "devtools/SettingsChecks.h"

#include "base/AppVariant.h"
#include "capture/CaptureService.h"
#include "services/OnDeviceModels.h"
#include "services/UpdateEmails.h"
#include "devtools/CheckRunner.h"
#include "library/TranscriptLine.h"
#include "preferences/Settings.h"
#include "search/SearchModelStore.h"
#include "search/SearchRecords.h"
#include "searchui/SearchPanel.h"
#include "speech/WhisperPool.h"
#include "summaries/LocalLLMEngine.h"
#include "summaries/ModelNames.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace PreviewRenderer {

namespace {

using Speaker = TranscriptLine::Speaker;

bool counts(const QString& name, double billions)
{
    const std::optional<double> found = LocalLLMEngine::billions(name);
    return found && *found == billions;
}

// A summary and a transcript of one meeting, each with hits: a and c of the summary, b and d of the transcript.
std::vector<SearchHit> searchRowHits()
{
    const QDateTime now = QDateTime::currentDateTime();
    const SearchSource summary(QStringLiteral("s1"), QStringLiteral("m1"), QStringLiteral("Kickoff"), now, QString(),
                               SearchKind::note, QStringLiteral("Summary"), QString(), std::nullopt, std::nullopt,
                               QStringLiteral("overview"));
    const SearchSource transcript(QStringLiteral("t1"), QStringLiteral("m1"), QStringLiteral("Kickoff"), now, QString(),
                                  SearchKind::transcript, QStringLiteral("Transcript"), QString(), std::nullopt,
                                  std::nullopt, QStringLiteral("overview"));
    const auto hit = [](const char* id, const SearchSource& source, const char* text, std::optional<double> seconds,
                        double score) {
        SearchPassage p;
        p.id = QLatin1String(id);
        p.source = source;
        p.text = QLatin1String(text);
        p.seconds = seconds;
        return SearchHit(std::move(p), score);
    };
    return {hit("a", summary, "budget one", std::nullopt, 0.9), hit("b", transcript, "budget", 10, 0.85),
            hit("c", summary, "budget two", std::nullopt, 0.8), hit("d", transcript, "budget again", 900, 0.7)};
}

void runSettingsChecks()
{
    MIVO_CHECK(counts(QStringLiteral("Qwen3-8B-4bit"), 8) && counts(QStringLiteral("Qwen3.5-4B-MLX-4bit"), 4) &&
                   counts(QStringLiteral("Qwen3-14B-MLX-4bit"), 14) && counts(QStringLiteral("Qwen3.5-4B-GGUF"), 4),
               "Qwen 3 and 3.5 chat models count, by size");
    const QStringList refused{QStringLiteral("Qwen3-1.7B-4bit"), QStringLiteral("Qwen3-8B-Base"),
                              QStringLiteral("Qwen3-Coder-30B-A3B"), QStringLiteral("Qwen3-4B-Thinking-2507-4bit"),
                              QStringLiteral("Llama-3.1-8B-Instruct")};
    MIVO_CHECK(std::none_of(refused.begin(), refused.end(), [](const QString& n) { return LocalLLMEngine::billions(n).has_value(); }),
               "Small, base, coder, thinking and other families don't");
    MIVO_CHECK(ModelNames::readable(QStringLiteral("Qwen3-8B-4bit")) == QStringLiteral("Qwen3 8B") &&
                   ModelNames::readable(QStringLiteral("Qwen3-4B-Instruct-2507-MLX-4bit")) == QStringLiteral("Qwen3 4B") &&
                   ModelNames::readable(QStringLiteral("openai_whisper-large-v3")) == QStringLiteral("Whisper large-v3"),
               "Found models read cleanly");
    const QStringList& variants = WhisperPool::alsoGood();
    MIVO_CHECK(!variants.isEmpty() && variants.first() == QStringLiteral("openai_whisper-large-v3-v20240930_turbo") &&
                   variants.contains(QStringLiteral("openai_whisper-large-v3")),
               "Ours first, then other large-v3 copies");
    // This desktop keeps shared data under the XDG data folder, not the other system's Application Support.
    const QString model = SearchModelStore::shared();
    const QString index = SearchModelStore::root();
    const QString own = QLatin1String(AppVariant::isOwner() ? AppVariant::ownerIdentifier : AppVariant::publicIdentifier);
    MIVO_CHECK(model.contains(QStringLiteral("/Mivo Models/Search/")) && !model.contains(QLatin1String(AppVariant::ownerIdentifier)) &&
                   index.split(QLatin1Char('/')).contains(own),
               "One search model for every Mivo, an index for each");

    MIVO_CHECK(!Settings().hasCompletedOnboarding, "A fresh install starts with onboarding");
    MIVO_CHECK(!Settings().updateEmails && Settings().updateEmailAddress.isEmpty(), "Update emails start off");
    const QByteArray older = QJsonDocument(QJsonObject{{QStringLiteral("hasCompletedOnboarding"), true}}).toJson();
    const std::optional<Settings> decoded = Settings::decode(older);
    MIVO_CHECK(decoded.has_value(), "Older settings must still decode");
    MIVO_CHECK(decoded->hasCompletedOnboarding && !decoded->updateEmails, "Older settings decode with update emails off");
    MIVO_CHECK(UpdateEmails::isValid(QStringLiteral("sam@example.com")) && !UpdateEmails::isValid(QStringLiteral("sam@example")) &&
                   !UpdateEmails::isValid(QString()),
               "Update emails validate the address before sending");
    MIVO_CHECK(UpdateEmails::normalized(QStringLiteral("  Sam@Example.COM ")) == QStringLiteral("sam@example.com"),
               "Update emails trim and lowercase");

    MIVO_CHECK(!TranscriptLine::displayText(QStringLiteral(" , , , , ,")), "Comma-only rows are hidden");
    MIVO_CHECK(TranscriptLine::displayText(QStringLiteral("So, man, , , , , ,")) == QStringLiteral("So, man"), "Comma runs fold");
    MIVO_CHECK(TranscriptLine::displayText(QStringLiteral("Okay. So, take care.")) == QStringLiteral("Okay. So, take care."),
               "Real text is unchanged");
    MIVO_CHECK(TranscriptLine::displayText(QStringLiteral(", , please, pick him out, ,")) == QStringLiteral("please, pick him out"),
               "Leading commas go too");
    {
        QStringList ids;
        for (const SearchHit& h : SearchPanel::collapsed(searchRowHits()))
            ids << h.id();
        MIVO_CHECK(ids == (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}),
                   "One row per summary, every transcript moment kept");
    }
    // "apple" is the stored name of the system speech engine; this desktop has none, so only Whisper transcribes.
    MIVO_CHECK(!CaptureService::prefersWhisper(false, std::nullopt), "The system speech model until Whisper is here");
    MIVO_CHECK(CaptureService::prefersWhisper(true, std::nullopt), "Whisper once downloaded");
    MIVO_CHECK(!CaptureService::prefersWhisper(true, QStringLiteral("apple")), "The override still forces the system speech model");
    const auto& all = OnDeviceModels::allCases;
    MIVO_CHECK(std::find(all.begin(), all.end(), OnDeviceModel::whisper) - all.begin() == 1,
               "Whisper is listed right under the system speech model");
    MIVO_CHECK(TranscriptLine::label(Speaker::them, QStringLiteral("Priya")) == QStringLiteral("Priya") &&
                   TranscriptLine::label(Speaker::me, QStringLiteral("Priya")) == QStringLiteral("You"),
               "Them becomes the other person's name; You stays You");
}

} // namespace

void registerSettingsChecks()
{
    static bool added = false;
    if (added)
        return;
    added = true;
    CheckRunner::addGroup({104, QStringLiteral("models, settings, search rows and speech engine"), &runSettingsChecks});
}

} // namespace PreviewRenderer
