// The crash-report chain across processes: a real Mivo crashes, a second process on the same folders finds
// the report and follows the user's choice.
#include "core/LoopbackHttp.h"
#include "diagnostics/CrashFiles.h"
#include "diagnostics/CrashLedger.h"
#include "diagnostics/CrashPrompt.h"
#include "diagnostics/CrashReporting.h"
#include "diagnostics/CrashSamples.h"
#include "diagnostics/FreezeWatch.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

QString mivo() { return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../bin/Mivo")); }

// A private home for the child processes and the folders the second process reads.
struct Home {
    QTemporaryDir dir;
    QString crashes() const { return dir.filePath(QStringLiteral("state/Mivo/DiagnosticReports")); }
    QString freezes() const { return dir.filePath(QStringLiteral("data/Mivo/Crash reports")); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    // Runs Mivo with `arguments`; returns the process after it ended.
    std::unique_ptr<QProcess> run(const QStringList& arguments) const
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->start(mivo(), arguments);
        p->waitForStarted();
        spinUntil([&] { return p->state() == QProcess::NotRunning; }, 60000);
        return p;
    }
};

struct Flow {
    const Home& home;
    MemoryUserDefaults defaults;
    QNetworkAccessManager network;
    CrashReportChoice choice = CrashReportChoice::ask;
    std::optional<CrashReportChoice> choiceSet;
    bool mayAsk = true;
    bool active = true;
    std::vector<CrashPromptQuestion> asked;
    std::optional<CrashPromptAnswer> answer; // given at once when set
    QStringList logged;
    std::unique_ptr<CrashReporting> reporting;

    CrashLedger ledger() { return CrashLedger({&defaults, home.freezes(), home.crashes(), QStringLiteral("example.mivo.mac")}); }

    explicit Flow(const Home& h) : home(h)
    {
        CrashReporting::Hooks hooks;
        hooks.choice = [this] { return choice; };
        hooks.setChoice = [this](CrashReportChoice c) { choiceSet = c; };
        hooks.mayAsk = [this] { return mayAsk; };
        hooks.active = [this] { return active; };
        hooks.ask = [this](const CrashPromptQuestion& q, std::function<void(CrashPromptAnswer)> done) {
            asked.push_back(q);
            if (answer)
                done(*answer);
        };
        hooks.log = [this](const QString& line) { logged << line; };
        hooks.ledger = ledger();
        hooks.network = &network;
        hooks.defaults = &defaults;
        reporting = std::make_unique<CrashReporting>(std::move(hooks));
    }
    // One check, waiting for the upload it starts (when it starts one).
    void check(bool expectUpload)
    {
        int finished = 0;
        const auto connection = QObject::connect(reporting.get(), &CrashReporting::uploadFinished, [&] { ++finished; });
        reporting->handleCrashReports();
        if (expectUpload)
            EXPECT_TRUE(spinUntil([&] { return finished == 1; }));
        else
            spinUntil([] { return false; }, 200);
        QObject::disconnect(connection);
    }
};

class CrashFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(mivo()))
            GTEST_SKIP() << "the Mivo executable is not built next to the tests";
        const auto crashed = home.run({QStringLiteral("--dev-crash")});
        ASSERT_EQ(crashed->exitStatus(), QProcess::CrashExit);
        ASSERT_EQ(QDir(home.crashes()).entryList({QStringLiteral("Mivo*.ips")}).size(), 1);
        CrashSender::endpointOverride = server.url(QStringLiteral("/api/crash"));
    }
    void TearDown() override { CrashSender::endpointOverride.reset(); }
    Home home;
    LoopbackHttp server;
};

} // namespace

TEST_F(CrashFlow, AlwaysSendsTheCrashOfTheEarlierProcessOnceAndSettlesIt)
{
    Flow flow(home);
    flow.choice = CrashReportChoice::always;
    const auto pending = flow.ledger().pending();
    ASSERT_EQ(pending.size(), 1u);
    const CrashReport& crash = pending[0];
    EXPECT_EQ(crash.exception, QStringLiteral("EXC_CRASH (SIGABRT)"));
    EXPECT_EQ(crash.message, QStringLiteral("Test crash from --dev-crash"));
    EXPECT_TRUE(crash.frames.join(QLatin1Char('\n')).contains(QStringLiteral("abort")));
    EXPECT_TRUE(crash.frames.join(QLatin1Char('\n')).contains(QStringLiteral("Mivo  MivoApp::run(int, char**)")));

    flow.check(true);
    ASSERT_EQ(server.requests.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(server.requests[0].body).object();
    EXPECT_EQ(body[QStringLiteral("variant")].toString(), QStringLiteral("public"));
    const QJsonArray sent = body[QStringLiteral("reports")].toArray();
    ASSERT_EQ(sent.size(), 1);
    const auto decoded = CrashReport::fromJsonObject(sent[0].toObject(), CrashReport::DateForm::iso8601);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id, crash.id);
    EXPECT_EQ(decoded->signature, crash.signature);
    EXPECT_EQ(flow.logged, QStringList{QStringLiteral("crash reports: sent 1")});
    EXPECT_TRUE(flow.ledger().seen().contains(crash.id));
    EXPECT_TRUE(flow.ledger().approved().isEmpty());
    EXPECT_TRUE(flow.asked.empty());

    // Settled: the next check finds nothing and sends nothing.
    flow.check(false);
    EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(CrashFlow, NeverSendsNothingAndSettlesSilently)
{
    Flow flow(home);
    flow.choice = CrashReportChoice::never;
    flow.check(false);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_TRUE(flow.logged.isEmpty());
    EXPECT_EQ(flow.ledger().seen().size(), 1);
    EXPECT_TRUE(flow.ledger().pending().empty());
}

TEST_F(CrashFlow, AskShowsTheQuestionAndTheReportAsPlainText)
{
    Flow flow(home);
    flow.answer = CrashPromptAnswer{true, true};
    flow.check(true);
    ASSERT_EQ(flow.asked.size(), 1u);
    const CrashPromptQuestion& q = flow.asked[0];
    EXPECT_EQ(q.title, QStringLiteral("Mivo quit unexpectedly"));
    EXPECT_EQ(q.informative, QString::fromUtf8(CrashPromptText::informative));
    EXPECT_EQ(q.sendButton, QStringLiteral("Send Report"));
    EXPECT_EQ(q.dontSendButton, QStringLiteral("Don't Send"));
    EXPECT_EQ(q.checkbox, QStringLiteral("Send automatically from now on"));
    EXPECT_TRUE(q.report.startsWith(QStringLiteral("Crash\nMivo ")));
    EXPECT_TRUE(q.report.contains(QStringLiteral("\nEXC_CRASH (SIGABRT)\nTest crash from --dev-crash\n\n")));
    EXPECT_EQ(flow.choiceSet, CrashReportChoice::always);
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_FALSE(flow.reporting->showing());
    EXPECT_FALSE(FreezeWatch::paused);
}

TEST_F(CrashFlow, DeclinedReportsAreSettledAndTheCheckboxIsIgnored)
{
    Flow flow(home);
    flow.answer = CrashPromptAnswer{false, true};
    flow.check(false);
    EXPECT_EQ(flow.asked.size(), 1u);
    EXPECT_FALSE(flow.choiceSet);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(flow.logged, QStringList{QStringLiteral("crash reports: declined 1")});
    EXPECT_TRUE(flow.ledger().pending().empty());
}

TEST_F(CrashFlow, APromptThatCannotBeShownSettlesNothingAndLooksAgainLater)
{
    Flow flow(home);
    flow.answer = CrashPromptAnswer{false, false, false};
    flow.check(false);
    EXPECT_EQ(flow.asked.size(), 1u);
    EXPECT_TRUE(flow.logged.isEmpty());
    EXPECT_TRUE(flow.ledger().seen().isEmpty());
    EXPECT_EQ(flow.ledger().pending().size(), 1u);
    EXPECT_FALSE(flow.reporting->showing());
    EXPECT_FALSE(FreezeWatch::paused);
    EXPECT_TRUE(flow.reporting->retryPending());
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(CrashFlow, NoPromptDuringARecordingOrInTheBackgroundAndApprovedReportsStillGo)
{
    Flow flow(home);
    flow.mayAsk = false;
    flow.check(false);
    EXPECT_TRUE(flow.asked.empty());
    EXPECT_TRUE(flow.reporting->retryPending());
    flow.mayAsk = true;
    flow.active = false;
    flow.check(false);
    EXPECT_TRUE(flow.asked.empty());

    // Consented earlier, upload failed: sent without asking, even now.
    const QString id = flow.ledger().pending().at(0).id;
    flow.ledger().approve({id});
    flow.mayAsk = false;
    flow.check(true);
    EXPECT_TRUE(flow.asked.empty());
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(flow.ledger().pending().empty());
}

TEST_F(CrashFlow, ChecksWhileThePromptIsOpenDoNothingAndNoFreezeIsWatched)
{
    Flow flow(home);
    flow.check(false); // asked; no answer yet: the alert stays open
    ASSERT_EQ(flow.asked.size(), 1u);
    EXPECT_TRUE(flow.reporting->showing());
    EXPECT_TRUE(FreezeWatch::paused);
    flow.check(false); // a check while it is open does nothing
    EXPECT_EQ(flow.asked.size(), 1u);
    FreezeWatch::paused = false;
}

TEST_F(CrashFlow, AFailedUploadKeepsTheReportsApprovedAndAnUploadSettlesOnlyWhatItCarried)
{
    // Eleven more pending freezes beside the crash: one upload carries ten.
    QDir().mkpath(home.freezes());
    for (int i = 0; i < 11; ++i) {
        CrashReport r = CrashSamples::fixtures()[1];
        r.id = QStringLiteral("freeze-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        r.date = QDateTime::currentDateTimeUtc().addSecs(-3600 - i);
        r.pid = 1;
        QFile f(QDir(home.freezes()).filePath(r.id + QStringLiteral(".json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.toJson(CrashReport::DateForm::referenceSeconds));
    }
    Flow flow(home);
    flow.choice = CrashReportChoice::always;
    server.status = 201;
    flow.check(true);
    EXPECT_EQ(flow.logged.last(), QStringLiteral("crash reports: couldn't send, will retry 12"));
    EXPECT_EQ(flow.ledger().approved().size(), 12);
    EXPECT_EQ(flow.ledger().pending().size(), 12u);

    server.status = 200;
    flow.check(true);
    EXPECT_EQ(flow.logged.last(), QStringLiteral("crash reports: sent 10"));
    EXPECT_EQ(flow.ledger().pending().size(), 2u);
    EXPECT_EQ(flow.ledger().approved().size(), 2);
    flow.check(true);
    EXPECT_EQ(flow.logged.last(), QStringLiteral("crash reports: sent 2"));
    EXPECT_TRUE(flow.ledger().pending().empty());
}

TEST(CrashPromptText, TitlesCountCrashesAndFreezes)
{
    const CrashReport crash = CrashSamples::fixtures()[0];
    const CrashReport freeze = CrashSamples::fixtures()[1];
    struct Case {
        std::vector<CrashReport> reports;
        const char* title;
    } cases[] = {
        {{crash}, "Mivo quit unexpectedly"},
        {{crash, freeze}, "Mivo quit unexpectedly or froze 2 times"},
        {{crash, crash, crash}, "Mivo quit unexpectedly 3 times"},
        {{freeze}, "Mivo froze for a moment"},
        {{freeze, freeze, freeze, freeze}, "Mivo froze 4 times"},
        {{crash, crash, freeze}, "Mivo quit unexpectedly or froze 3 times"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CrashPromptText::title(c.reports), QString::fromUtf8(c.title));
    EXPECT_EQ(CrashPromptText::reportView({crash, freeze}), crash.text() + QStringLiteral("\n\n— — —\n\n") + freeze.text());
}

TEST(CrashCheck, CatchesItsOwnFreezeSendsItAndSettlesIt)
{
    if (!QFile::exists(mivo()))
        GTEST_SKIP() << "the Mivo executable is not built next to the tests";
    Home home;
    LoopbackHttp server;
    const QString url = server.url(QStringLiteral("/api/crash")).toString();
    const auto p = home.run({QStringLiteral("--dev-crash-check"), QStringLiteral("--send"), url});
    const QString out = QString::fromUtf8(p->readAllStandardOutput());
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("Crashes in the last week: 0\nFreezes from this check: 1\nsignature ")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("\nFreeze\nMivo ")));
    EXPECT_TRUE(out.contains(QStringLiteral("\nStuck for ")));
    EXPECT_TRUE(out.endsWith(QStringLiteral("\nSent to ") + url + QStringLiteral(": true\n"))) << out.toStdString();
    ASSERT_EQ(server.requests.size(), 1);
    const QJsonArray sent = QJsonDocument::fromJson(server.requests[0].body).object()[QStringLiteral("reports")].toArray();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("freeze"));
    EXPECT_EQ(sent[0].toObject()[QStringLiteral("recovered")].toBool(), true);
    // Marked seen: the freeze file is gone.
    EXPECT_TRUE(QDir(home.freezes()).entryList({QStringLiteral("*.json")}).isEmpty());
}

TEST(CrashPrompt, TheWindowShowsThePlainTextsAndAnswersOnce)
{
    const CrashPromptQuestion q = CrashPromptText::question({CrashSamples::fixtures()[0]});
    std::vector<CrashPromptAnswer> answers;
    CrashPrompt::ask(q, [&](CrashPromptAnswer a) { answers.push_back(a); });
    ASSERT_TRUE(answers.empty()) << "the prompt did not open";
    QWindow* window = nullptr;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->title() == q.title)
            window = w;
    ASSERT_TRUE(window);
    auto* model = window->findChild<CrashPromptModel*>();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->report, q.report);
    EXPECT_EQ(window->modality(), Qt::ApplicationModal);
    model->answer(true, false);
    model->answer(false, false);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].send);
    EXPECT_FALSE(answers[0].automatic);
}

TEST(CrashPrompt, ReturnSendsAndEscapeDoesNot)
{
    const CrashPromptQuestion q = CrashPromptText::question({CrashSamples::fixtures()[0]});
    for (const auto& [key, send] : {std::pair{Qt::Key_Return, true}, {Qt::Key_Enter, true}, {Qt::Key_Escape, false}}) {
        std::optional<CrashPromptAnswer> answer;
        CrashPrompt::ask(q, [&](CrashPromptAnswer a) { answer = a; });
        QPointer<QWindow> window;
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->title() == q.title)
                window = w;
        ASSERT_TRUE(window);
        window->requestActivate();
        ASSERT_TRUE(spinUntil([&] { return window->isActive(); }));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        ASSERT_TRUE(answer) << key;
        EXPECT_TRUE(answer->shown);
        EXPECT_EQ(answer->send, send) << key;
        EXPECT_FALSE(answer->automatic);
        EXPECT_TRUE(spinUntil([&] { return window.isNull(); })); // the answered window goes
    }
}
