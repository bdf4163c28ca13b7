// The model setup against a fake UPower and a fake NetworkManager on the private bus: when it waits, how it
// resumes, the log lines, notifications and each row's state.
#include "support/LogCapture.h"
#include "services/ModelSetup.h"
#include "base/MivoError.h"
#include "platform/PowerSource.h"
#include "prep/SafeFetch.h"
#include "platform/UserDefaults.h"
#include "prep/FakeDesktopServices.h"
#include "summaries/SummaryService.h"
#include "support/SpinUntil.h"
#include "platform/LoopbackHub.h"
#include "speech/WhisperModels.h"
#include "speech/WhisperPool.h"

#include <QCryptographicHash>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using M = OnDeviceModel;

// The speech engine's download and readying, run on the worker, held until the test lets them go.
struct FakeWhisper {
    // Set by the worker when a fake download finishes and read through the install check, hence
    // atomic. A cancelled download that is let go sets it as well.
    std::atomic<bool> installed{false};
    // Both release flags start true, so a test that does not care runs straight through. To hold a
    // stage, clear its flag before calling download().
    std::atomic<bool> releaseDownload{true};
    std::atomic<bool> releasePrepare{true};
    std::atomic<int> downloads{0};
    // Not atomic although the worker reads it: assign it only while no download is running.
    std::function<void()> failDownload; // throws
};

// The order of the fields matters: desktop comes first because network and power talk to its
// fakes, and setup comes last so that it is destroyed before the things its hooks use.
struct SetupRig {
    FakeDesktopServices desktop;
    MemoryUserDefaults defaults;
    SummaryService summaries{summaryOptions(true)};
    NetworkWatch network{std::make_unique<NetworkManagerPath>(desktop.bus, desktop.networkManager)};
    UPowerSource power{desktop.bus, desktop.upower};
    std::shared_ptr<FakeWhisper> whisper = std::make_shared<FakeWhisper>();
    bool captureBusy = false;
    bool callDetected = false;
    // Far more than the models need, so the disk check passes unless a test lowers it.
    qint64 freeBytes = 100'000'000'000;
    QStringList notices;
    QList<StatusMessage> statuses;
    int resumedSummaries = 0;
    std::unique_ptr<ModelSetup> setup;

    // A scripted summary engine needs no model: its preparation ends at once. Otherwise the service's own engine
    // fetches the model from the hub at $HF_ENDPOINT.
    static SummaryService::Options summaryOptions(bool scripted)
    {
        SummaryService::Options o;
        o.previewMode = scripted;
        if (scripted)
            o.complete = [](const QString&, const QString&) -> QCoro::Task<QString> { co_return QString(); };
        return o;
    }

    // `hubWhisper`: the speech engine's own download and install check (from the hub at $HF_ENDPOINT) in place
    // of the fake's.
    explicit SetupRig(int retryMs = 120000, bool hubWhisper = false, bool scriptedSummaries = true)
        : summaries(summaryOptions(scriptedSummaries))
    {
        ModelSetup::Hooks h;
        h.defaults = &defaults;
        h.summaries = &summaries;
        h.network = &network;
        h.power = &power;
        h.captureBusy = [this] { return captureBusy; };
        h.callDetected = [this] { return callDetected; };
        h.freeDiskBytes = [this] { return freeBytes; };
        // The worker's lambdas hold this shared pointer and not the rig, so a worker still polling
        // while the rig goes away keeps valid flags to read.
        auto w = whisper;
        h.whisperPreparedKey = [] { return QStringLiteral("whisper.prepared.test"); };
        // When the hooks are left unset the setup uses the speech engine's own download and
        // install check. The prepare hook below is set in both cases, so readying stays faked even
        // for a file from the hub.
        if (!hubWhisper) {
            h.whisperInstalled = [w] { return w->installed.load(); };
            // The second argument, the cancellation check, is ignored: a cancelled fake download
            // keeps waiting until releaseDownload is set, and tests that cancel must release it
            // before they wait for its end.
            h.whisperDownload = [w](const std::function<void(double)>& progress, const std::function<bool()>&) {
                // Counted before the failure is thrown, so failed tries count too and the retry
                // tests can expect 2.
                ++w->downloads;
                if (w->failDownload)
                    w->failDownload();
                // Reported before the hold, so a test can see a row at 0.5 while the download is
                // kept open.
                progress(0.5);
                while (!w->releaseDownload)
                    QThread::msleep(5);
                w->installed = true;
            };
        }
        h.whisperPrepare = [w] {
            while (!w->releasePrepare)
                QThread::msleep(5);
        };
        h.notify = [this](const QString& title, const QString&) { notices << title; };
        h.setStatus = [this](const StatusMessage& message) { statuses << message; };
        h.resumePendingSummaries = [this] { ++resumedSummaries; };
        // The default of two minutes outlasts the waits in these tests, so a scheduled retry can
        // be seen as pending without firing. A test that wants the retry to happen passes a short
        // time.
        h.retryMs = retryMs;
        setup = std::make_unique<ModelSetup>(std::move(h));
    }
    ModelSetup& s() { return *setup; }
};

} // namespace

TEST(ModelSetup, NothingRequestedAndReadyModelsDropSilently)
{
    SetupRig rig;
    ASSERT_TRUE(rig.desktop.ok);
    rig.s().continueModelSetup();
    EXPECT_FALSE(rig.s().modelWait());
    // The file is there and the prepared key is set, so there is nothing left to download or set
    // up. The request is dropped without the notice that a model finished in front of the user
    // gets.
    rig.whisper->installed = true;
    rig.defaults.setValue(QStringLiteral("whisper.prepared.test"), true);
    rig.s().setRequestedModels({M::whisper});
    rig.s().continueModelSetup();
    EXPECT_TRUE(rig.s().requestedModels().empty());
    EXPECT_TRUE(rig.notices.isEmpty());
    EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::ready(QStringLiteral("In use")));
}

TEST(ModelSetup, WaitsForCallsBatteryNetworkAndDisk)
{
    LogCapture log;
    SetupRig rig;
    ASSERT_TRUE(rig.desktop.ok);
    // Held from the start, so that when the waits below are over the download begins but stays
    // open for the later checks.
    rig.whisper->releaseDownload = false;
    rig.captureBusy = true;
    rig.s().download(M::whisper);
    EXPECT_TRUE(log.contains(QStringLiteral("models: whisper requested")));
    EXPECT_EQ(rig.s().modelWait(), ModelWait::call());
    // A call wait keeps no retry timer, unlike the battery wait below; the setup goes on when
    // continueModelSetup is called again.
    EXPECT_FALSE(rig.s().retryPending());
    EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::waiting(QStringLiteral("Waiting until your call ends")));
    rig.captureBusy = false;
    // Either signal is enough: the capture is no longer busy, and the detected call alone keeps
    // the wait.
    rig.callDetected = true;
    rig.s().continueModelSetup();
    EXPECT_EQ(rig.s().modelWait(), ModelWait::call());

    rig.callDetected = false;
    rig.desktop.battery.m_state = 2; // discharging
    // Discharging at 19 is low. From 429 on the battery stays discharging at exactly 20.0 and the
    // download still starts further down, so 20 is enough.
    rig.desktop.battery.m_percentage = 19.0;
    rig.s().continueModelSetup();
    EXPECT_EQ(rig.s().modelWait(), ModelWait::battery());
    EXPECT_TRUE(rig.s().retryPending());
    EXPECT_EQ(rig.s().modelWait()->line(), QStringLiteral("Waiting for more battery — plug in to continue"));

    rig.desktop.battery.m_percentage = 20.0;
    rig.desktop.network.setState(20); // disconnected
    // setState only queues the change on the fake's thread and the signal then crosses the bus, so
    // the watch must be seen offline before the setup is asked again.
    ASSERT_TRUE(spinUntil([&] { return !rig.network.isOnline(); }));
    rig.s().continueModelSetup();
    EXPECT_EQ(rig.s().modelWait(), ModelWait::offline());
    EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::waiting(QStringLiteral("Waiting for internet")));

    // Too little disk: both models' files (their pinned sizes) and the margin; the reconnect callback resumes the
    // check.
    rig.s().setRequestedModels({M::whisper, M::summaries});
    // Set before the network returns, because the reconnect callback runs the disk check itself.
    // 5,000,000,000 is below the 5,314,979,083 needed for both models but above the 2,574,041,195
    // for Whisper alone.
    rig.freeBytes = 5'000'000'000;
    rig.desktop.network.setState(70);
    ASSERT_TRUE(spinUntil([&] { return rig.network.isOnline(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("models: back online, carrying on")));
    // The wait carries the whole need, 574,041,195 + 2,740,937,888 + 2,000,000,000 = 5,314,979,083
    // bytes, not the shortfall.
    EXPECT_EQ(rig.s().modelWait(), ModelWait::disk(574'041'195 + 2'740'937'888 + 2'000'000'000));
    // With the summary model already downloading only Whisper's bytes count.
    rig.summaries.setAvailability(SummaryAvailability::downloading(0.3));
    // The summary model's bytes drop out of the sum, leaving 2,574,041,195, which fits in the
    // 5,000,000,000 free: the wait clears and Whisper starts.
    rig.s().continueModelSetup();
    EXPECT_FALSE(rig.s().modelWait());
    EXPECT_EQ(rig.s().rowState(M::summaries), ModelRowState::downloading(0.3));
    EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::downloading(0.0));
    EXPECT_TRUE(log.contains(QStringLiteral("models: downloading whisper")));
    // The network goes while both download: their rows wait for it, as Home says, instead of a stalled 0%.
    rig.desktop.network.setState(20);
    ASSERT_TRUE(spinUntil([&] { return !rig.network.isOnline(); }));
    rig.s().continueModelSetup();
    EXPECT_EQ(rig.s().rowState(M::summaries), ModelRowState::waiting(QStringLiteral("Waiting for internet")));
    EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::waiting(QStringLiteral("Waiting for internet")));
    rig.desktop.network.setState(70);
    ASSERT_TRUE(spinUntil([&] { return rig.network.isOnline(); }));
    // A model already downloading is not started twice.
    rig.s().continueModelSetup();
    rig.whisper->releaseDownload = true;
    ASSERT_TRUE(spinUntil([&] { return rig.s().requestedModels().count(M::whisper) == 0; }));
    // One download in spite of the repeated continueModelSetup calls and the reconnect while it
    // was running.
    EXPECT_EQ(rig.whisper->downloads.load(), 1);
}

TEST(ModelSetup, WhisperDownloadsThenPreparesThenNotifies)
{
    LogCapture log;
    SetupRig rig;
    ASSERT_TRUE(rig.desktop.ok);
    // Both stages are held before the start, so each can be looked at on its own: first the
    // download, then the readying.
    rig.whisper->releasePrepare = false;
    rig.whisper->releaseDownload = false;
    rig.s().download(M::whisper);
    EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::downloading(0.0));
    // The worker's 0.5 reaches the row only once this thread's event loop runs, so the row first
    // reads 0.0 and the test has to spin for the new value.
    ASSERT_TRUE(spinUntil([&] { return rig.s().rowState(M::whisper) == ModelRowState::downloading(0.5); }));
    rig.whisper->releaseDownload = true;
    ASSERT_TRUE(spinUntil([&] { return rig.s().whisperPreparing(); }));
    EXPECT_EQ(rig.s().rowState(M::whisper).kind, ModelRowState::Kind::preparing);
    // The progress entry goes when the download ends; a row that is being prepared shows no
    // fraction.
    EXPECT_TRUE(rig.s().modelProgress().empty());
    EXPECT_TRUE(log.contains(QStringLiteral("models: whisper setting up for this computer")));
    rig.whisper->releasePrepare = true;
    // The notice comes only after the readying, not after the download, so releasePrepare has to
    // be set before this wait.
    ASSERT_TRUE(spinUntil([&] { return !rig.notices.isEmpty(); }));
    EXPECT_EQ(rig.notices, QStringList{QStringLiteral("More accurate transcripts are ready")});
    EXPECT_TRUE(log.contains(QStringLiteral("models: whisper ready")));
    EXPECT_TRUE(rig.s().requestedModels().empty());
    EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::ready(QStringLiteral("In use")));
    EXPECT_FALSE(rig.s().hasTask(M::whisper));
}

TEST(ModelSetup, FailedDownloadRetriesOnceAndLostConnectionWaitsForInternet)
{
    LogCapture log;
    // A retry after 100 ms, so the test can watch it happen.
    SetupRig rig(100);
    ASSERT_TRUE(rig.desktop.ok);
    // A timeout counts as a lost connection although the fake still reports a network. The log
    // then gives the general "No internet connection." and not the error's own text.
    rig.whisper->failDownload = [] { throw NetworkError(QStringLiteral("timed out"), -1001); };
    rig.s().download(M::whisper);
    ASSERT_TRUE(spinUntil([&] { return rig.s().modelWait().has_value(); }));
    EXPECT_EQ(rig.s().modelWait(), ModelWait::offline());
    EXPECT_TRUE(rig.s().retryPending());
    EXPECT_TRUE(log.contains(QStringLiteral("models: whisper stopped — No internet connection.")));
    EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::waiting(QStringLiteral("Waiting for internet")));
    // The retry runs the setup again: the second try succeeds.
    rig.whisper->failDownload = nullptr;
    // The retry fires while this spins, and failDownload was cleared beforehand, so one failed and
    // one successful try make the 2 expected below.
    ASSERT_TRUE(spinUntil([&] { return !rig.notices.isEmpty(); }));
    EXPECT_EQ(rig.whisper->downloads.load(), 2);

    // Any other error while online: the wait is left alone and one retry is scheduled.
    SetupRig other(60000);
    other.whisper->failDownload = [] { throw MivoError(QStringLiteral("The model hub refused the download (HTTP 500).")); };
    other.s().download(M::whisper);
    ASSERT_TRUE(spinUntil([&] { return other.s().retryPending(); }));
    EXPECT_FALSE(other.s().modelWait());
    // Starts the second try by hand, as the retry is a minute away. It fails as well, and that
    // must not add a second retry.
    other.s().continueModelSetup();
    ASSERT_TRUE(spinUntil([&] { return other.whisper->downloads.load() == 2 && !other.s().hasTask(M::whisper); }));
    EXPECT_TRUE(other.s().retryPending()); // still the one retry
}

TEST(ModelSetup, CallPausesDownloadsAndCancelling)
{
    LogCapture log;
    SetupRig rig;
    ASSERT_TRUE(rig.desktop.ok);
    rig.whisper->releaseDownload = false;
    rig.s().download(M::whisper);
    ASSERT_TRUE(rig.s().hasTask(M::whisper));
    // The task and its progress vanish from the setup at once, even though the worker is still
    // held inside the fake download.
    rig.s().pauseModelDownloads();
    EXPECT_FALSE(rig.s().hasTask(M::whisper));
    EXPECT_TRUE(rig.s().modelProgress().empty());
    EXPECT_EQ(rig.s().modelWait(), ModelWait::call());
    EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::waiting(QStringLiteral("Waiting until your call ends")));
    // The fake does not notice the cancellation, so the worker can end, and the log line can
    // appear, only once it is let go.
    rig.whisper->releaseDownload = true;
    ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("models: whisper stopped — cancelled")); }));
    // A cancellation is not a failure: no retry is kept, and no notice is sent although the fake
    // went on to mark the file installed.
    EXPECT_FALSE(rig.s().retryPending());
    EXPECT_TRUE(rig.notices.isEmpty());

    rig.s().setRequestedModels({M::whisper, M::search});
    rig.s().cancelDownload(M::search);
    // Removing one request leaves the wait in place while another model is still outstanding.
    // Whisper is one: its download was cancelled before the readying, whatever the fake's
    // installed flag says.
    EXPECT_EQ(rig.s().modelWait(), ModelWait::call()); // whisper is still not ready
    // The released worker set this flag after the pause, so it is put back before the last request
    // is cancelled.
    rig.whisper->installed = false;
    rig.s().cancelDownload(M::whisper);
    // With no request left there is nothing to wait for, so the call wait goes too.
    EXPECT_FALSE(rig.s().modelWait());
    EXPECT_TRUE(log.contains(QStringLiteral("models: whisper cancelled")));
}

// Cancel on the row ends the Whisper download itself, here from a hub that stalls after some bytes: the setup
// stops at once as a cancellation (no retry), the bytes so far stay only in the cache's partial file, nothing
// counts as installed, and the next request resumes from those bytes.
TEST(ModelSetup, CancellingTheWhisperDownloadEndsItAndLeavesNoFileCountedAsInstalled)
{
    LogCapture log;
    QTemporaryDir cache;
    LoopbackHub server;
    server.repo = "test/speech";
    server.modelName = "ggml-micro.bin";
    server.model.resize(512 * 1024);
    // The multiplied part repeats every 256 bytes, so the block number i >> 9 is mixed in: byte 0
    // is 0, byte 512 is 1 and byte 98304, where the stall falls, is 192. A resume that joined the
    // wrong part would therefore give different content.
    for (qsizetype i = 0; i < server.model.size(); ++i)
        server.model[i] = char((i * 131) ^ (i >> 9));
    server.stallAfter = 96 * 1024;
    const quint16 port = server.start();
    // Both variables must be in place before the download starts and stay until the install check
    // after the rig's scope, which looks in the same cache.
    qputenv("HF_ENDPOINT", QStringLiteral("http://127.0.0.1:%1").arg(port).toLatin1());
    qputenv("HF_HUB_CACHE", cache.path().toLocal8Bit());
    // A test's entry without a digest: the loopback hub's published SHA-256 of what it serves is the one checked.
    const WhisperModels::Repository repo{"test/speech", "main", {{WhisperPool::defaultVariant, "ggml-micro.bin", {}, {}, "f16"}}};
    // The override is given the address of a local, so it is reset with nullptr at the end, before
    // repo goes out of scope.
    WhisperModels::setRepositoryForTesting(&repo);
    const QString blobs = cache.path() + "/models--test--speech/blobs";
    {
        // Whisper's own download and install check run here, with the long retry time so that no
        // retry can interfere with the cancellation.
        SetupRig rig(120000, true);
        ASSERT_TRUE(rig.desktop.ok);
        rig.s().download(M::whisper);
        // The stalled part has reached the cache's partial file (the hub's digest names it).
        const QString partialFile = blobs + '/' + QString::fromLatin1(QCryptographicHash::hash(server.model, QCryptographicHash::Sha256).toHex()) +
                                    ".incomplete";
        // Waits until exactly 96 * 1024 = 98304 bytes are on disk, so the cancellation meets a
        // stalled transfer with something to resume, not one that has yet to begin.
        ASSERT_TRUE(spinUntil([&] { return QFileInfo(partialFile).size() == 96 * 1024; }, 20000));
        EXPECT_EQ(rig.s().rowState(M::whisper).kind, ModelRowState::Kind::downloading);
        rig.s().cancelDownload(M::whisper);
        // Nothing is released here, unlike with the fake: the download has to notice the
        // cancellation itself while the hub sends nothing.
        ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("models: whisper stopped — cancelled")); }))
            << log.messages().join('\n').toStdString();
        EXPECT_FALSE(rig.s().retryPending());
        EXPECT_FALSE(rig.s().hasTask(M::whisper));
        // Back to offering the download, not waiting: cancelling also withdrew the request.
        EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::download());
        EXPECT_FALSE(WhisperPool::installed());
        const QStringList kept = QDir(blobs).entryList(QDir::Files);
        ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
        EXPECT_TRUE(kept[0].endsWith(".incomplete")) << kept[0].toStdString();
        const qint64 partial = QFileInfo(blobs + '/' + kept[0]).size();
        EXPECT_EQ(partial, 96 * 1024);
        // In the hub cache's layout the blobs folder holds content and the snapshots folder holds
        // the named files of a commit, so an empty snapshot means that no finished file is on
        // offer.
        EXPECT_TRUE(QDir(cache.path() + "/models--test--speech/snapshots/" + kCommit).entryList(QDir::Files).isEmpty());

        rig.s().download(M::whisper);
        ASSERT_TRUE(spinUntil([&] { return rig.s().isReady(M::whisper); }));
        // The hub appends to ranges while it serves requests, so its lock is held for the read.
        std::lock_guard guard(server.lock);
        // The request asks for everything from the size of the partial file on, here
        // "bytes=98304-", so the bytes kept by the cancelled download are not fetched again.
        EXPECT_EQ(server.ranges.last(), QStringLiteral("bytes=%1-").arg(partial));
    }
    const auto installed = WhisperPool::installed();
    ASSERT_TRUE(installed);
    QFile file(installed->file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares all 524288 bytes, the 98304 from before the cancellation and the rest from after
    // it, so a gap or an overlap at the join would show.
    EXPECT_EQ(file.readAll(), server.model);
    // The override and the variables belong to the whole process, so they are undone for the tests
    // that run later.
    WhisperModels::setRepositoryForTesting(nullptr);
    qunsetenv("HF_ENDPOINT");
    qunsetenv("HF_HUB_CACHE");
}

// The speech model's own download from a hub that refuses every connection, while the desktop still reports a
// network: the refusal is a lost connection, so the row waits for internet and a retry is kept.
TEST(ModelSetup, RefusedSpeechDownloadWaitsForInternet)
{
    LogCapture log;
    QTemporaryDir home;
    qputenv("HF_ENDPOINT", "http://127.0.0.1:9");
    // The cache and data folders point into the temporary folder, so a model already on the
    // computer cannot make Whisper ready and skip the download.
    qputenv("HF_HUB_CACHE", home.filePath(QStringLiteral("hub")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    {
        SetupRig rig(120000, true);
        ASSERT_TRUE(rig.desktop.ok);
        // The watch must report a network first; otherwise the offline wait below could come from
        // the desktop's state and not from the refused connection.
        ASSERT_TRUE(spinUntil([&] { return rig.network.isOnline(); }));
        ASSERT_FALSE(rig.s().isReady(M::whisper));
        rig.s().download(M::whisper);
        ASSERT_TRUE(spinUntil([&] { return !rig.s().hasTask(M::whisper); }, 20000))
            << log.messages().join('\n').toStdString();
        EXPECT_EQ(rig.s().modelWait(), ModelWait::offline()) << log.messages().join('\n').toStdString();
        EXPECT_EQ(rig.s().rowState(M::whisper), ModelRowState::waiting(QStringLiteral("Waiting for internet")));
        EXPECT_TRUE(rig.s().retryPending());
    }
    qunsetenv("HF_ENDPOINT");
    qunsetenv("HF_HUB_CACHE");
    qunsetenv("XDG_DATA_HOME");
}

// The summary model's preparation, once through the download a row asks for and once through the summary
// offer's own download: a preparation that ends at once (here a scripted engine's) marks the model ready,
// notifies and lets the waiting summaries go on; one that fails is logged and retried, and the offer's download
// shows its error.
TEST(ModelSetup, SummaryModelPreparationEndsInReadyOrARetry)
{
    LogCapture log;
    {
        SetupRig rig;
        ASSERT_TRUE(rig.desktop.ok);
        rig.s().download(M::summaries);
        ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("models: summaries ready")); }))
            << log.messages().join('\n').toStdString();
        EXPECT_TRUE(rig.s().requestedModels().empty());
        EXPECT_EQ(rig.notices, QStringList{QStringLiteral("Summaries are ready")});
        EXPECT_EQ(rig.resumedSummaries, 1);
        EXPECT_FALSE(rig.s().retryPending());
        EXPECT_FALSE(rig.s().modelWait());

        rig.s().downloadSummaryModel();
        // A second successful preparation lets the waiting summaries go on again, and through the
        // offer it leaves no status message behind.
        ASSERT_TRUE(spinUntil([&] { return rig.resumedSummaries == 2; }));
        EXPECT_TRUE(rig.statuses.isEmpty());
    }

    // No hub answers: the engine's download fails. A refused connection is a lost connection even while the
    // desktop still reports a network: the row waits for internet, and the error the user reads keeps its text.
    QTemporaryDir home;
    // Moves the summary engine's folders into the temporary home, so that localModelOnDisk() is
    // false below and a download is needed.
    LocalLLMEngine::setPlacesForTesting(LocalLLMEngine::Places{home.filePath(QStringLiteral("hub")), home.path(), 0});
    qputenv("HF_ENDPOINT", "http://127.0.0.1:9");
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    {
        // The speech engine stays faked while the summary service uses its own engine, which now
        // has to reach the refusing hub.
        SetupRig rig(120000, false, false);
        ASSERT_TRUE(rig.desktop.ok);
        ASSERT_FALSE(rig.summaries.localModelOnDisk());
        ASSERT_TRUE(spinUntil([&] { return rig.network.isOnline(); }));
        rig.s().download(M::summaries);
        // Only the start of the message is compared, because what follows it is the connection
        // error's own wording.
        const QString failed = QStringLiteral("models: summaries failed — Couldn't load the summary model: ");
        const auto failureLogged = [&] {
            const QStringList messages = log.messages();
            return std::any_of(messages.begin(), messages.end(), [&](const QString& m) { return m.startsWith(failed); });
        };
        ASSERT_TRUE(spinUntil(failureLogged, 20000))
            << log.messages().join('\n').toStdString();
        EXPECT_TRUE(rig.s().retryPending());
        EXPECT_EQ(rig.s().modelWait(), ModelWait::offline());
        EXPECT_EQ(rig.s().rowState(M::summaries), ModelRowState::waiting(QStringLiteral("Waiting for internet")));
        EXPECT_EQ(rig.s().requestedModels(), std::set<M>{M::summaries}) << "the model stays asked for";
        EXPECT_TRUE(rig.notices.isEmpty());
        // Waiting summaries are let go only by a model that is ready, so neither this failure nor
        // the one through the offer below changes the count.
        EXPECT_EQ(rig.resumedSummaries, 0);

        rig.s().downloadSummaryModel();
        ASSERT_TRUE(spinUntil([&] { return !rig.statuses.isEmpty(); }, 20000));
        EXPECT_EQ(rig.statuses.first().kind, StatusMessage::Kind::error);
        EXPECT_TRUE(rig.statuses.first().text.startsWith(QStringLiteral("Couldn't load the summary model: ")))
            << rig.statuses.first().text.toStdString();
        EXPECT_EQ(rig.resumedSummaries, 0);
    }
    qunsetenv("HF_ENDPOINT");
    qunsetenv("XDG_DATA_HOME");
    LocalLLMEngine::setPlacesForTesting(std::nullopt);
}

TEST(ModelCatalogue, RequestsRowsAndGettingStarted)
{
    SetupRig rig;
    // A name that matches no model is dropped on reading, and the separate models.autoDownload
    // flag counts as a request for the summary model.
    rig.defaults.setValue(QStringLiteral("models.requested"), QStringList{"search", "nonsense"});
    rig.defaults.setValue(QStringLiteral("models.autoDownload"), true);
    EXPECT_EQ(rig.s().requestedModels(), (std::set<M>{M::search, M::summaries}));
    // Writing back the set just read turns the flag into an ordinary entry: the list becomes
    // search and summaries, and models.autoDownload is removed, so a later cancellation is not
    // undone by it.
    rig.s().setRequestedModels(rig.s().requestedModels());
    EXPECT_EQ(rig.defaults.value(QStringLiteral("models.requested")).toStringList(), (QStringList{"search", "summaries"}));
    EXPECT_FALSE(rig.defaults.contains(QStringLiteral("models.autoDownload")));

    // Before the first refresh the speech assets are unknown, which the row shows as a check in
    // progress and not as unavailable.
    EXPECT_EQ(rig.s().rowState(M::speech), ModelRowState::waiting(QStringLiteral("Checking…")));
    rig.s().refreshModelStatus();
    EXPECT_EQ(rig.s().speechAssets(), SpeechAssets::unsupported);
    EXPECT_EQ(rig.s().rowState(M::speech), ModelRowState::unavailable(QStringLiteral("Not on this computer")));
    EXPECT_EQ(rig.s().rowState(M::summaries), ModelRowState::download());

    // No transcript engine: the speech models leave the getting-started list; hiding never removes Whisper.
    EXPECT_EQ(rig.s().gettingStartedModels(), (std::vector<M>{M::summaries, M::search}));
    rig.s().hideGettingStarted();
    // The second call has nothing new to hide: the revision still rises to 2, but the stored list
    // keeps one entry for each model.
    rig.s().hideGettingStarted();
    EXPECT_EQ(rig.s().gettingStartedRevision(), 2);
    EXPECT_TRUE(rig.s().gettingStartedModels().empty());
    QStringList hidden = rig.defaults.value(QStringLiteral("home.gettingStartedHidden")).toStringList();
    // Sorted because only the content of the stored list matters here, not its order.
    hidden.sort();
    EXPECT_EQ(hidden, (QStringList{"search", "summaries"}));

    // Sizes are shown in decimal gigabytes: 5,100,000,000 / 1,000,000,000 gives 5.1.
    EXPECT_EQ(ModelWait::disk(5'100'000'000).line(), QStringLiteral("Needs 5.1 GB free on this computer"));
    EXPECT_EQ(OnDeviceModels::fromRawValue(QStringLiteral("whisper")), M::whisper);
    // Raw values are matched with their exact letter case.
    EXPECT_FALSE(OnDeviceModels::fromRawValue(QStringLiteral("Whisper")));
    EXPECT_EQ(OnDeviceModels::neededBytes(M::summaries), 2'740'937'888);
    EXPECT_EQ(OnDeviceModels::neededBytes(M::whisper), 574'041'195);
}

TEST(NetworkWatch, ReconnectOnceAndConnectionErrors)
{
    // Without a path to listen to, the state changes only through update(), so the test controls
    // each step.
    NetworkWatch watch(nullptr);
    int calls = 0;
    watch.update(false); // before the callback is set: only the state changes
    watch.update(true);
    watch.onReconnect = [&] { ++calls; };
    // The watch is already online, so the first true changes nothing, the two falses are one loss,
    // and the last true is the only change from offline to online: one call.
    for (bool online : {true, false, false, true})
        watch.update(online);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(watch.isOnline());

    // Takes the error by value with its own type, so the exception pointer holds a NetworkError or
    // FetchError as such and the check can tell them apart.
    const auto err = [](auto e) { return std::make_exception_ptr(e); };
    EXPECT_TRUE(NetworkWatch::isConnectionError(err(NetworkError(QStringLiteral("offline"), -1009))));
    // Being a NetworkError is not enough: the code decides, and neither a cancellation nor the
    // next one, -1011, counts as a lost connection.
    EXPECT_FALSE(NetworkWatch::isConnectionError(err(NetworkError(QStringLiteral("cancelled"), -999))));
    EXPECT_FALSE(NetworkWatch::isConnectionError(err(NetworkError(QStringLiteral("bad"), -1011))));
    EXPECT_FALSE(NetworkWatch::isConnectionError(err(MivoError(QStringLiteral("x")))));
    EXPECT_TRUE(NetworkWatch::isConnectionError(err(FetchError(-1004, QStringLiteral("refused")))));
    std::exception_ptr nested;
    try {
        try {
            throw NetworkError(QStringLiteral("timed out"), -1001);
        } catch (...) {
            // The outer error is a plain runtime_error, which alone does not count, as the last
            // check shows. The answer can be true only if the check follows the nested error
            // inside.
            std::throw_with_nested(std::runtime_error("download failed"));
        }
    } catch (...) {
        nested = std::current_exception();
    }
    EXPECT_TRUE(NetworkWatch::isConnectionError(nested));
    EXPECT_FALSE(NetworkWatch::isConnectionError(err(std::runtime_error("plain"))));
}

TEST(PowerSource, ReadsTheDisplayDevice)
{
    FakeDesktopServices desktop;
    ASSERT_TRUE(desktop.ok);
    UPowerSource power(desktop.bus, desktop.upower);
    // These fields are written straight from the test and send no signal, so each new answer below
    // depends on the source reading the device again when asked.
    desktop.battery.m_state = 2;
    // Just under the limit of 20 and not rounded up to it.
    desktop.battery.m_percentage = 19.9;
    EXPECT_TRUE(power.batteryIsLow());
    desktop.battery.m_state = 1; // charging
    // The level is still 19.9; charging alone is enough for it not to count as low.
    EXPECT_FALSE(power.batteryIsLow());
    desktop.battery.m_present = false;
    // A device that is not present gives no reading at all, whatever its state and level say.
    EXPECT_FALSE(power.read());
    // A connection name that was never opened gives an unconnected bus. With no reading the
    // battery counts as not low, so a computer without UPower is not kept waiting.
    UPowerSource nobody(QDBusConnection(QStringLiteral("none")));
    EXPECT_FALSE(nobody.batteryIsLow());
}

TEST(ModelSetup, ASearchModelDownloadThatFailsWaitsForTheNetworkOrTriesAgain)
{
    // Both kinds of failure keep the request and schedule a retry; waitsForInternet tells which of
    // them also sets the offline wait.
    struct Row {
        const char* why;
        std::exception_ptr error;
        bool waitsForInternet;
    };
    const Row rows[] = {
        {"the connection dropped midway", std::make_exception_ptr(NetworkError(QStringLiteral("Remote host closed"), -1005)), true},
        {"a file that does not verify", std::make_exception_ptr(MivoError(QStringLiteral("Search model download could not be verified."))), false},
    };
    for (const Row& row : rows) {
        // A new rig for each row, so a retry or wait left by the first error cannot make the
        // second row pass.
        SetupRig rig;
        ASSERT_TRUE(rig.desktop.ok);
        ASSERT_TRUE(spinUntil([&] { return rig.network.isOnline(); }));
        rig.s().setRequestedModels({M::search});
        // The failure is handed in directly, with no search download running; the request set just
        // before is what makes it count.
        rig.s().searchDownloadFailed(row.error);
        EXPECT_TRUE(rig.s().retryPending()) << row.why;
        EXPECT_EQ(rig.s().requestedModels(), std::set<M>{M::search}) << row.why << ": the model stays asked for";
        if (row.waitsForInternet)
            EXPECT_EQ(rig.s().rowState(M::search), ModelRowState::waiting(QStringLiteral("Waiting for internet"))) << row.why;
        else
            EXPECT_FALSE(rig.s().modelWait()) << row.why;
    }
    // A failure after the model was no longer asked for (the user cancelled) changes nothing.
    SetupRig rig;
    // This rig has asked for no model, so even a connection error leaves neither a retry nor a
    // wait.
    rig.s().searchDownloadFailed(std::make_exception_ptr(NetworkError(QStringLiteral("gone"), -1005)));
    EXPECT_FALSE(rig.s().retryPending());
    EXPECT_FALSE(rig.s().modelWait());
}
