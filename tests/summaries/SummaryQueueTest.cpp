// The summary queue in the application model: a filed take is summarised (with a scripted engine), stored,
// renamed and announced; failures leave the meeting owed; short transcripts are skipped; the pending list
// outlives the queue; the mail opens through the desktop with a safe address.
#include "LlamaTestModel.h"
#include "support/LogCapture.h"
#include "services/SummaryQueue.h"
#include "base/MivoError.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "platform/UserDefaults.h"
#include "summaries/LocalLLMEngine.h"
#include "support/SpinUntil.h"

#include <QCryptographicHash>
#include <utility>
#include <QFile>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The application model with a summary queue whose engine, mail opener and mail handler are
// scripted. The callbacks capture `this`, so a fixture must not be moved. `app` is declared last
// and so destroyed first, while `replies` and `opened`, which the callbacks use, still exist.
// `queue` only borrows: the model owns the object.
struct QueueFixture {
    QStringList replies;
    QList<QUrl> opened;
    SummaryQueue* queue = nullptr;
    std::unique_ptr<FixtureAppModel> app;

    // `askDesktop`: the "mailto:" handler comes from the desktop (`xdg-mime` on the PATH), not a fixed answer.
    explicit QueueFixture(bool askDesktop = false, std::function<void(SummaryQueue::Options&)> tune = {})
    {
        FixtureAppModel::Options o;
        // The model calls this when it builds its queue, so `tune` is captured by value rather
        // than by reference to the constructor's parameter.
        o.makeSummaries = [this, askDesktop, tune] {
            SummaryQueue::Options q;
            q.pollMs = 10;
            q.service.previewMode = true;
            q.service.complete = [this](const QString&, const QString&) -> QCoro::Task<QString> {
                // One list serves the summary call and the topic call after it, in that order. An
                // empty or missing reply is an engine failure.
                const QString reply = replies.isEmpty() ? QString() : replies.takeFirst();
                if (reply.isEmpty())
                    throw MivoError(QStringLiteral("engine down"));
                co_return reply;
            };
            q.openAddress = [this](const QUrl& url) { opened << url; };
            if (!askDesktop)
                q.mailHandler = [] { return QStringLiteral("thunderbird"); };
            // Runs after the defaults above, so a test can replace any of them, the scripted
            // engine included.
            if (tune)
                tune(q);
            auto made = std::make_unique<SummaryQueue>(q);
            // The plain pointer is taken before ownership passes to the model; it is the tests'
            // way to the concrete queue.
            queue = made.get();
            return made;
        };
        app = std::make_unique<FixtureAppModel>(o);
        (*app)->start();
        bool ready = false;
        // Availability is answered through a callback. The constructor waits for it, so that a
        // test does not file its take while the answer is still open.
        queue->refreshAvailability([&] { ready = true; });
        spinUntil([&] { return ready; });
    }

    // Adds a meeting whose transcript has exactly `words` words, a count that matters around the
    // limit of 40. The file is written before its name is set on the meeting and the store is
    // saved, so the saved meeting does not name a file that is not there yet.
    Meeting* take(const QString& key, const QString& title, int words)
    {
        Meeting* m = app->addMeeting(key, title);
        TranscriptLine line;
        line.speaker = TranscriptLine::Speaker::them;
        line.text = QString("word ").repeated(words).trimmed();
        const QString name = TranscriptFile::newFileName();
        EXPECT_TRUE(TranscriptFile::write(app->store->mediaDirectory() + "/" + name, {line}).written);
        m->setTranscriptFilename(name);
        app->store->save();
        return m;
    }
};

// Only four fields, with no key points: the overview, the task and the next step are enough for
// the queue to accept it.
const QString kSummary = QStringLiteral(R"({"overview":"We planned hiring for the spring.","keyPoints":[],"actionItems":[{"task":"Send the plan","owner":"you"}],"nextStep":"Meet Friday"})");

} // namespace

TEST(SummaryQueue, AFiledTakeIsSummarisedStoredRenamedAndAnnounced)
{
    QueueFixture f;
    f.replies = {kSummary, QStringLiteral("Topic: hiring plan")};
    // 41 words is the shortest transcript that is summarised; 40 is skipped, as a later test
    // shows. The title is an automatic one, so the topic may replace it.
    f.take("k1", QStringLiteral("Quick meet \u00B7 9:00 \u00B7 take 2"), 41);
    QStringList storedKeys;
    QObject::connect(f.queue, &SummaryQueue::summaryStored, [&](const QString& key) { storedKeys << key; });
    emit f.app->capture->takeFiled("k1");
    // The key is listed as soon as the signal returns. Without this check, the wait below could
    // pass on a set that had never been filled.
    EXPECT_TRUE(f.queue->summarizingKeys().contains("k1"));
    ASSERT_TRUE(spinUntil([&] { return f.queue->summarizingKeys().isEmpty(); }));

    Meeting* m = f.app->store->fetch("k1");
    ASSERT_TRUE(m->summaryJSON());
    const QJsonObject stored = QJsonDocument::fromJson(m->summaryJSON()->toUtf8()).object();
    // The reply had four fields and the stored text has six, so what is stored is the summary
    // written out anew, not the model's reply.
    EXPECT_EQ(stored.keys().size(), 6);
    // The topic replaces "Quick meet" and the time, while the take number is carried over, so that
    // takes of one meeting can still be told apart.
    EXPECT_EQ(m->title(), QStringLiteral("Meeting: hiring plan \u00B7 take 2"));
    EXPECT_TRUE(f.queue->pendingSummaries().isEmpty());
    EXPECT_EQ((*f.app)->statusLine()->status(), StatusMessage::ok("Summary ready"));
    ASSERT_FALSE(f.app->notifications->posted.empty());
    EXPECT_EQ(f.app->notifications->posted.back().title, QStringLiteral("Recap ready \u00B7 Meeting: hiring plan \u00B7 take 2"));
    EXPECT_EQ((*f.app)->island().notice(), QString("Recap ready"));
    EXPECT_EQ((*f.app)->island().noticeTint(), QColor(0x6F, 0xA0, 0xFF));
    EXPECT_EQ((*f.app)->island().noticeActionLabel(), "Open");
    ASSERT_EQ(storedKeys, QStringList{"k1"});

    // "Open" shows the meeting on its Summary tab.
    (*f.app)->island().runNoticeAction();
    EXPECT_EQ((*f.app)->navigation().currentMeeting(), m);
    EXPECT_EQ((*f.app)->navigation().tab(), WorkspaceTab::Summary);
}

// Summaries not set up when a take is filed: the island says the transcript is kept and opens the meeting's
// Summary tab, and the meeting stays owed its summary.
TEST(SummaryQueue, AFiledTakeWhoseSummariesNeedSetupOpensItsSummaryTab)
{
    LogCapture log;
    QueueFixture f;
    Meeting* m = f.take("k8", QStringLiteral("Planning"), 60);
    // Set after the fixture's own availability check has finished, so that check cannot overwrite
    // it.
    f.queue->service().setAvailability(SummaryAvailability::needsDownload());
    f.queue->takeFiled(m);
    // No run starts, yet the key is in the pending list below: being owed a summary and being
    // summarised are kept apart.
    EXPECT_TRUE(f.queue->summarizingKeys().isEmpty());
    EXPECT_EQ((*f.app)->island().notice(), QStringLiteral("Transcript saved \u00B7 Summary needs setup"));
    EXPECT_EQ((*f.app)->island().noticeTint(), QColor(0x6F, 0xA0, 0xFF));
    EXPECT_EQ((*f.app)->island().noticeActionLabel(), "Open");
    EXPECT_TRUE(log.contains(QStringLiteral("notice: Transcript saved \u00B7 Summary needs setup (8s)")));
    EXPECT_EQ(f.queue->pendingSummaries(), QStringList{"k8"});
    (*f.app)->island().runNoticeAction();
    EXPECT_EQ((*f.app)->navigation().currentMeeting(), m);
    EXPECT_EQ((*f.app)->navigation().tab(), WorkspaceTab::Summary);
}

// A filed take summarised by the local engine on the generated model (its replies held to their shapes): the
// summary is stored and its topic renames the meeting.
TEST(SummaryQueue, TheGeneratedModelsSummaryIsStoredAndItsTopicNamesTheMeeting)
{
    QTemporaryDir home;
    const QString model = home.filePath("model.gguf");
    ASSERT_TRUE(LlamaTestModel::write(model));
    QFile written(model);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    ASSERT_FALSE(LlamaTestModel::installInHub(home.filePath("hub"), bytes).isEmpty());
    // The checksum is worked out from the bytes just written, so the description matches the
    // generated file whatever its content.
    const LocalLLMEngine::ModelFile file{QStringLiteral("test/Qwen3.5-4B-GGUF"), QStringLiteral("main"), QStringLiteral("model.gguf"),
                                         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())};
    // The engine is given the address of a local variable. `restore` is declared after `file` and
    // therefore runs before it goes, so no pointer to a dead object is left for later tests.
    LocalLLMEngine::setDefaultFileForTesting(&file);
    // The hub and the second place both lie in the temporary directory, which keeps models on the
    // developer's own machine out of the test. The memory is 8 GiB.
    LocalLLMEngine::setPlacesForTesting(LocalLLMEngine::Places{home.filePath("hub"), home.path(), 8LL << 30});
    LocalLLMEngine::forgetFound();
    const auto restore = qScopeGuard([] {
        LocalLLMEngine::setDefaultFileForTesting(nullptr);
        LocalLLMEngine::setPlacesForTesting(std::nullopt);
        LocalLLMEngine::forgetFound();
    });
    {
        // The fixture has a scope of its own, so the queue is gone before `restore` resets the
        // engine's settings and before the directory holding the model is deleted.
        QueueFixture f(false, [](SummaryQueue::Options& q) {
            // Clearing the scripted callback and preview mode, both set by the fixture, lets the
            // request reach the local engine.
            q.service.complete = {};
            q.service.previewMode = false;
            // The service and the queue each hold a memory size of their own, so both are set;
            // otherwise one of them would not follow the test's 8 GiB.
            q.service.physicalMemory = 8LL << 30;
            q.physicalMemory = 8LL << 30;
            q.service.engine.threads = 2;
            q.service.engine.contextTokens = 4096;
            q.service.engine.seed = 7;
            q.service.engine.replyGrammar = LlamaTestModel::replyGrammar;
        });
        f.take("k1", QStringLiteral("Quick meet \u00B7 9:00 \u00B7 take 2"), 60);
        emit f.app->capture->takeFiled("k1");
        // The model's load and generation on a busy machine take long: the wait ends at the event, bounded only
        // against a hang.
        constexpr int kGenerous = 240000;
        // Both conditions are needed: a failed run empties the set too, but leaves no summary
        // behind.
        ASSERT_TRUE(spinUntil([&] { return f.queue->summarizingKeys().isEmpty() && f.app->store->fetch("k1")->summaryJSON(); },
                              kGenerous));
        EXPECT_TRUE(f.queue->summaryErrors().empty());
        const Meeting* m = f.app->store->fetch("k1");
        const std::optional<MeetingSummary> stored = MeetingSummary::decode(m->summaryJSON()->toUtf8());
        ASSERT_TRUE(stored);
        EXPECT_FALSE(stored->overview.isEmpty());
        EXPECT_EQ(stored->keyPoints.size(), 2);
        EXPECT_FALSE(stored->nextStep.isEmpty());
        // The topic step runs after the summary is stored; its name replaces the automatic title.
        ASSERT_TRUE(spinUntil([&] { return m->title().startsWith("Meeting: "); }, kGenerous)) << m->title().toStdString();
        EXPECT_TRUE(m->title().endsWith(" \u00B7 take 2")) << m->title().toStdString();
        // The compared text is the prefix and the suffix with nothing between them, 18 characters.
        // A title longer than that has a topic in it.
        EXPECT_GT(m->title().size(), QString("Meeting:  \u00B7 take 2").size());
    }
}

TEST(SummaryQueue, AFailureIsShownAndStaysOwedAcrossARelaunch)
{
    LogCapture log;
    QueueFixture f;
    // One reply is enough: prose without JSON fails the summary, so the topic is not asked for.
    f.replies = {QStringLiteral("It went well.")};
    f.take("k2", QStringLiteral("Meeting"), 60);
    emit f.app->capture->takeFiled("k2");
    ASSERT_TRUE(spinUntil([&] { return f.queue->summarizingKeys().isEmpty(); }));
    EXPECT_EQ(f.queue->summaryErrors().at("k2"), "The model didn't return a usable summary.");
    EXPECT_EQ((*f.app)->statusLine()->status(), StatusMessage::error("The model didn't return a usable summary."));
    EXPECT_EQ(f.app->notifications->posted.back().title, "Summary couldn't finish");
    // The failure leaves the key in the list, which is what lets a later resume find the meeting.
    EXPECT_EQ(f.queue->pendingSummaries(), QStringList{"k2"});
    EXPECT_TRUE(log.contains("summary failed — The model didn't return a usable summary."));

    // The next launch's resume runs it again and finishes it.
    f.replies = {kSummary, QStringLiteral("hiring")};
    // The relaunch is played on the same queue here. Reading the list back in a new queue is
    // tested in TheOwedListIsReadBackByTheNextLaunch.
    f.queue->resumePendingSummaries();
    ASSERT_TRUE(spinUntil([&] { return f.queue->summarizingKeys().isEmpty() && f.app->store->fetch("k2")->summaryJSON(); }));
    EXPECT_TRUE(f.queue->pendingSummaries().isEmpty());
    EXPECT_EQ(f.app->store->fetch("k2")->title(), "Meeting: hiring");
}

TEST(SummaryQueue, ShortTranscriptsAreSkippedAndBusyCapturesWait)
{
    LogCapture log;
    QueueFixture f;
    // Exactly at the limit: summaries start above 40 words, so 40 is still too short.
    f.take("short", QStringLiteral("Meeting"), 40);
    f.queue->queueSummary("short");
    f.queue->summarize(f.app->store->fetch("short"), true, false);
    EXPECT_TRUE(f.queue->summarizingKeys().isEmpty());
    // A skipped meeting must not stay owed, or each resume would take it up again only to skip it.
    EXPECT_TRUE(f.queue->pendingSummaries().isEmpty());
    EXPECT_TRUE(log.contains("summary: skipped — 40 word(s), summaries start above 40"));

    f.replies = {kSummary, QString()};
    f.take("k3", QStringLiteral("My own title"), 50);
    // The capture is busy before the summary is asked for, so the run has to wait. Setting it idle
    // below is what lets the run go on.
    f.app->capture->setState(CaptureState::recording());
    f.queue->summarize(f.app->store->fetch("k3"), false, false);
    ASSERT_TRUE(spinUntil([&] { return f.queue->summaryWaitsForCall().contains("k3"); }));
    f.app->capture->setState(CaptureState::idle());
    ASSERT_TRUE(spinUntil([&] { return f.queue->summarizingKeys().isEmpty(); }));
    EXPECT_TRUE(f.app->store->fetch("k3")->summaryJSON());
    EXPECT_EQ(f.app->store->fetch("k3")->title(), "My own title"); // not automatic: kept
}

TEST(SummaryQueue, TheFollowUpOpensThroughTheDesktop)
{
    QueueFixture f;
    Meeting* m = f.take("k4", QStringLiteral("Pricing"), 50);
    // The summary is stored directly, so the mail is drafted without an engine call.
    m->setSummaryJSON(kSummary);
    f.queue->openFollowUpInMail(m);
    ASSERT_EQ(f.opened.size(), 1);
    EXPECT_TRUE(f.opened[0].toString(QUrl::FullyEncoded).startsWith("mailto:?subject=Recap%3A%20Pricing"));
    EXPECT_EQ((*f.app)->statusLine()->status(), StatusMessage::ok("Recap drafted — read it, then send"));
    // A question mark in the address would begin the header part of the mailto link and slip in a
    // bcc. The address is refused, so the count of opened links stays at one.
    f.queue->openMailComposer("a@b.c?bcc=evil@x.y", "s", "b");
    EXPECT_EQ(f.opened.size(), 1);
    EXPECT_EQ(f.queue->followUpButtonTitle(), "Open in thunderbird");
}

TEST(SummaryQueue, TheMailHandlerIsAskedOfTheDesktopWithoutHoldingTheMainThread)
{
    // A desktop whose `xdg-mime` takes a second to answer, then one whose query hangs.
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    // The test's directory comes first, so its `xdg-mime` is found before a real one. The old path
    // stays behind it because the scripts need `sleep`.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
    // Replaces the fake command. The file is closed before it is made executable, since Linux
    // refuses to run a file that is still open for writing. A failed ASSERT in here leaves only
    // this lambda, not the test.
    auto fakeQuery = [&](const QByteArray& script) {
        QFile f(bin.filePath("xdg-mime"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n" + script + "\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    // A browser as the mail handler stands for web mail, so the compose page and the Gmail button
    // title are expected.
    fakeQuery("sleep 1; echo firefox.desktop");
    {
        QueueFixture f(true);
        Meeting* m = f.take("k5", QStringLiteral("Pricing"), 50);
        m->setSummaryJSON(kSummary);
        f.queue->openFollowUpInMail(m);
        EXPECT_TRUE(f.opened.isEmpty()); // returned before the desktop answered
        ASSERT_TRUE(spinUntil([&] { return f.opened.size() == 1; }));
        EXPECT_EQ(f.opened[0].host(), "mail.google.com");
        EXPECT_EQ(f.queue->followUpButtonTitle(), "Compose in Gmail");
        // Known now: the next mail opens at once.
        f.queue->openFollowUpInMail(m);
        EXPECT_EQ(f.opened.size(), 2);
    }
    // The script would sleep for 30 seconds and the wait below ends after 8, so the mail can open
    // in time only if the queue gives up on the query by itself.
    fakeQuery("sleep 30");
    {
        QueueFixture f(true);
        // The title to show while the desktop's answer is not known.
        EXPECT_EQ(f.queue->followUpButtonTitle(), "Open in Mail");
        f.queue->openMailComposer("a@b.c", "s", "b");
        EXPECT_TRUE(f.opened.isEmpty());
        // The hanging query is ended; the mail opens as a plain mail address.
        ASSERT_TRUE(spinUntil([&] { return f.opened.size() == 1; }, 8000));
        EXPECT_EQ(f.opened[0].scheme(), "mailto");
    }
    qputenv("PATH", path);
}

TEST(SummaryQueue, TheDesktopIsAskedAheadOrAfterThePageThatReadTheButtonTitleNeverAsItIsRead)
{
    // A desktop whose `xdg-mime` notes each time it is asked.
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
    // A guard rather than a last line, so that the path is put back even when an ASSERT leaves the
    // test early.
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    {
        QFile f(bin.filePath("xdg-mime"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each run adds one line to a file, so the number of queries can be counted from outside.
        // The line is written before the answer is printed.
        f.write("#!/bin/sh\necho asked >> \"" + bin.filePath("asked").toLocal8Bit() + "\"\necho firefox.desktop\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // A missing file means the command has not run yet, so it counts as zero.
    const auto asks = [&] {
        QFile f(bin.filePath("asked"));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("asked")) : 0;
    };
    // One hour in milliseconds: a timer set to this does not fire while the test runs.
    constexpr int never = 3600 * 1000;
    struct Case {
        const char* what;
        int aheadMs;
        int laterMs;
        bool readFirst; // the title is read before any answer
    };
    // Each case leaves just one way for the query to start: the timer ahead, or the later one set
    // off by reading the title. The -1 turns the ask ahead off, while `never` only puts it out of
    // reach.
    const Case cases[] = {
        {"asked ahead, nothing read", 30, never, false},
        {"read before the answer ahead", never, 30, true},
        {"read with no ask ahead", -1, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count starts from nothing in each case. It is removed before the fixture is made,
        // because the timer ahead may start soon after.
        QFile::remove(bin.filePath("asked"));
        QueueFixture f(true, [&](SummaryQueue::Options& q) {
            q.mailAheadMs = c.aheadMs;
            q.mailLaterMs = c.laterMs;
        });
        if (c.readFirst) {
            EXPECT_EQ(f.queue->followUpButtonTitle(), "Open in Mail");
            // The read itself starts nothing: the page that read it is still being made.
            EXPECT_TRUE(f.queue->findChildren<QProcess*>().isEmpty());
        }
        // The count alone would be too early: the script notes the query before it prints the
        // answer. Once the process object is gone as well, the answer has been taken in.
        ASSERT_TRUE(spinUntil([&] { return asks() == 1 && f.queue->findChildren<QProcess*>().isEmpty(); }));
        EXPECT_EQ(f.queue->followUpButtonTitle(), "Compose in Gmail");
        // A fresh answer is not asked again, however often the title is read.
        for (int i = 0; i < 3; ++i)
            f.queue->followUpButtonTitle();
        EXPECT_TRUE(f.queue->findChildren<QProcess*>().isEmpty());
        EXPECT_EQ(asks(), 1);
    }
}

TEST(SummaryQueue, ASmallMachineDropsTheSpeechModelBeforeASummaryUnlessARedoNeedsIt)
{
    // `loaded` is what the unload callback returns; `dropped` is whether the log line is expected.
    // They differ when a redo or enough memory keeps the callback from being called.
    struct Case {
        qint64 memory;
        bool redo;
        bool loaded;
        bool dropped;
    };
    const Case cases[] = {
        {8LL << 30, false, true, true},           // small machine, nothing else needs the model
        {8LL << 30, true, true, false},           // a transcript redo runs
        {12884901888LL, false, true, false},      // 12 GiB is enough
        {12884901888LL - 1, false, false, false}, // nothing loaded: nothing to drop, no log line
    };
    for (const Case& c : cases) {
        LogCapture log;
        int drops = 0;
        QueueFixture f(false, [&](SummaryQueue::Options& q) {
            q.physicalMemory = c.memory;
            q.redoRunning = [&] { return c.redo; };
            // Counts the calls and tells the queue whether there was a model to unload. The queue
            // logs only when the answer is yes.
            q.unloadWhisper = [&] {
                ++drops;
                return c.loaded;
            };
        });
        f.replies = {kSummary, QString()};
        f.take("k6", QStringLiteral("Design review"), 50);
        f.queue->summarize(f.app->store->fetch("k6"), false, false);
        ASSERT_TRUE(spinUntil([&] { return f.queue->summarizingKeys().isEmpty(); }));
        // The callback is called below 12 GiB when no redo runs. In the last case it is called
        // once although nothing is loaded, so `drops` is 1 while no line is logged.
        EXPECT_EQ(drops, c.memory < 12884901888LL && !c.redo ? 1 : 0) << c.memory;
        // The shift rounds down to whole GiB: 8 GiB is logged as 8, and one byte under 12 GiB
        // would read 11.
        EXPECT_EQ(log.contains(QStringLiteral("summary: let Whisper go first — %1 GB computer").arg(c.memory >> 30)), c.dropped) << c.memory;
    }
}

TEST(SummaryQueue, TheOwedListIsReadBackByTheNextLaunch)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.conf");
    {
        // Declared before the fixture, so it outlives the queue that holds a pointer to it.
        FileUserDefaults defaults(path);
        QueueFixture f(false, [&](SummaryQueue::Options& q) { q.defaults = &defaults; });
        f.replies = {QStringLiteral("It went well.")};
        f.take("k7", QStringLiteral("Meeting"), 60);
        emit f.app->capture->takeFiled("k7");
        ASSERT_TRUE(spinUntil([&] { return f.queue->summarizingKeys().isEmpty(); }));
        EXPECT_EQ(f.queue->pendingSummaries(), QStringList{"k7"});
        // Writes the list to the file before the second object opens the same path.
        defaults.sync();
    }
    // The next launch: a new process's store file, the same library.
    FileUserDefaults defaults(path);
    QueueFixture f(false, [&](SummaryQueue::Options& q) { q.defaults = &defaults; });
    // Checked before a meeting is added or a run started, so the key can only have come from the
    // file.
    EXPECT_EQ(f.queue->pendingSummaries(), QStringList{"k7"});
    // The meeting is put into this fixture under the same key, so that the resume finds it.
    f.take("k7", QStringLiteral("Meeting"), 60);
    f.replies = {kSummary, QStringLiteral("hiring")};
    f.queue->resumePendingSummaries();
    ASSERT_TRUE(spinUntil([&] { return f.queue->summarizingKeys().isEmpty() && f.app->store->fetch("k7")->summaryJSON(); }));
    EXPECT_TRUE(f.queue->pendingSummaries().isEmpty());
    EXPECT_EQ(f.app->store->fetch("k7")->title(), "Meeting: hiring");
}

TEST(SummaryQueue, ReportsWhatToShowAndStoreByItsSignals)
{
    const QString unusable = QStringLiteral("The model didn't return a usable summary.");
    // `announce` and `recap` are the two flags passed to summarize(), and `reports` holds the
    // expected signals in the order they are sent.
    struct Case {
        const char* name;
        QStringList replies;
        QString title;
        bool announce, recap;
        QStringList reports;
    };
    // With both flags off, a success still reports its status but a failure reports nothing.
    // `announce` alone shows a failure in the status line; `recap` shows it there and adds the
    // notification.
    const Case cases[] = {
        {"a filed take: stored, named and announced",
         {kSummary, QStringLiteral("Topic: hiring plan")},
         QStringLiteral("Quick meet \u00B7 9:00 \u00B7 take 2"),
         false,
         true,
         {"saved k (library saved)", "renamed k (library saved)", "status ok: Summary ready", "notice sparkles: Recap ready (8 s, opens k)",
          "notification Recap ready \u00B7 Meeting: hiring plan \u00B7 take 2 (opens k, sound)"}},
        {"a title of the user's own: stored, not named, not announced",
         {kSummary},
         QStringLiteral("My own title"),
         false,
         false,
         {"saved k (library saved)", "status ok: Summary ready"}},
        {"a failed recap: shown and notified", {QStringLiteral("It went well.")}, QStringLiteral("Meeting"), false, true,
         {"status error: " + unusable, "notification Summary couldn't finish (opens -, sound)"}},
        {"a failed summary asked for: shown only", {QStringLiteral("It went well.")}, QStringLiteral("Meeting"), true, false,
         {"status error: " + unusable}},
        {"a failed summary in the background: nothing", {QStringLiteral("It went well.")}, QStringLiteral("Meeting"), false,
         false, {}},
    };
    for (const Case& c : cases) {
        QueueFixture f;
        f.replies = c.replies;
        Meeting* m = f.take("k", c.title, 50);
        QStringList reports;
        // Connected through the interface, so the test relies only on signals that a listener
        // knowing just SummaryServicing would see.
        SummaryServicing* queue = f.queue;
        // A summary and a new name are reported once the library holds them.
        auto saved = [&, saves = f.app->trace->calls.count(QStringLiteral("store.save"))]() mutable {
            const qsizetype now = f.app->trace->calls.count(QStringLiteral("store.save"));
            // Both slots share this one counter, so each report needs a save of its own. If the
            // count was 3 at the start, "saved" must see at least 4, which becomes the new mark,
            // and "renamed" must then see 5. take() also saves, which is why the count is first
            // read after it.
            return now > std::exchange(saves, now) ? QStringLiteral(" (library saved)") : QStringLiteral(" (unsaved)");
        };
        QObject::connect(queue, &SummaryServicing::summarySaved, [&](const QString& key) { reports << "saved " + key + saved(); });
        QObject::connect(queue, &SummaryServicing::meetingRenamed, [&](const QString& key) { reports << "renamed " + key + saved(); });
        QObject::connect(queue, &SummaryServicing::statusReported, [&](const StatusMessage& s) {
            reports << QStringLiteral("status %1: %2").arg(s.kind == StatusMessage::Kind::ok ? "ok" : "error", s.text);
        });
        QObject::connect(queue, &SummaryServicing::noticeReported,
                         [&](const QString& symbol, const QString& text, double seconds, const std::optional<QString>& key) {
                             reports << QStringLiteral("notice %1: %2 (%3 s, opens %4)")
                                            .arg(symbol, text)
                                            .arg(seconds)
                                            .arg(key.value_or("-"));
                         });
        QObject::connect(queue, &SummaryServicing::notificationReported,
                         [&](const QString& title, const QString&, const std::optional<QString>& key,
                             Notifier::Destination destination, bool sound) {
                             EXPECT_EQ(destination, Notifier::Destination::summary) << c.name;
                             reports << QStringLiteral("notification %1 (opens %2%3)")
                                            .arg(title, key.value_or("-"), sound ? ", sound" : "");
                         });
        f.queue->summarize(m, c.announce, c.recap);
        ASSERT_TRUE(spinUntil([&] { return f.queue->summarizingKeys().isEmpty(); })) << c.name;
        // Comparing the whole list checks the order too, and that no further signal was sent.
        EXPECT_EQ(reports, c.reports) << c.name;
    }
}
