#include "diagnostics/FreezeWatch.h"

#include "base/AppVariant.h"
#include "base/Log.h"
#include "base/PrivateFiles.h"
#include "base/XdgFolders.h"
#include "diagnostics/SignalFrames.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <csignal>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

std::atomic<bool> FreezeWatch::paused{false};

namespace {

constexpr int kMaxAddresses = 64;

// The one sample in flight: filled by the signal handler on the main thread, read by the watch thread once the
// semaphore is posted. Reserved up front; the handler allocates nothing and takes no lock.
struct Sample {
    void* addresses[kMaxAddresses];
    int count = 0;
    uintptr_t pc = 0;
    sem_t done;
};
Sample g_sample;
std::once_flag g_sampleSetUp;
std::mutex g_sampling; // one watch samples at a time

int sampleSignal() { return SIGRTMIN + 3; }

void onSampleSignal(int, siginfo_t*, void* context)
{
    const int saved = errno;
    g_sample.pc = SignalFrames::interruptedPc(context);
    g_sample.count = backtrace(g_sample.addresses, kMaxAddresses);
    sem_post(&g_sample.done);
    errno = saved;
}

void setUpSampling()
{
    std::call_once(g_sampleSetUp, [] {
        sem_init(&g_sample.done, 0, 0);
        void* warm[2];
        backtrace(warm, 2); // loads the unwinder outside the handler
        struct sigaction action {};
        action.sa_sigaction = onSampleSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(sampleSignal(), &action, nullptr);
    });
}

double uptime()
{
    // CLOCK_MONOTONIC leaves out suspended time, like the uptime the thresholds are made for.
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void sleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::microseconds(qint64(s * 1e6))); }

} // namespace

FreezeWatch::FreezeWatch() : FreezeWatch(Options{}) {}
FreezeWatch::FreezeWatch(Options options) : m_options(std::move(options)) {}

FreezeWatch::~FreezeWatch()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

FreezeWatch& FreezeWatch::shared()
{
    // Lives until the process ends: its thread never stops.
    static FreezeWatch* watch = new FreezeWatch;
    return *watch;
}

QString FreezeWatch::standardFolder()
{
    return XdgFolders::dataHome() + QLatin1Char('/') + AppVariant::name() + QStringLiteral("/Crash reports");
}

void FreezeWatch::start()
{
    if (m_started)
        return;
    m_started = true;
    m_mainThread = pthread_self();
    setUpSampling();
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "Mivo freeze");
        watch();
    });
}

std::vector<quintptr> FreezeWatch::sampleMainThread()
{
    std::lock_guard guard(g_sampling);
    while (sem_trywait(&g_sample.done) == 0) {
    }
    g_sample.count = 0;
    if (pthread_kill(pthread_t(m_mainThread), sampleSignal()) != 0)
        return {};
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += 500'000'000;
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1'000'000'000;
    }
    while (sem_timedwait(&g_sample.done, &deadline) != 0) {
        if (errno != EINTR)
            return {};
    }
    std::vector<quintptr> out;
    for (int i = SignalFrames::firstFrame(g_sample.addresses, g_sample.count, g_sample.pc); i < g_sample.count; ++i)
        out.push_back(quintptr(g_sample.addresses[i]));
    return out;
}

void FreezeWatch::watch()
{
    while (!m_stop) {
        while (paused && !m_stop)
            sleepSeconds(0.5);
        {
            std::lock_guard guard(m_probe->lock);
            m_probe->answered = false;
        }
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // Posted events run in every event loop, the modal ones included.
            QMetaObject::invokeMethod(app, [probe = m_probe] {
                std::lock_guard guard(probe->lock);
                probe->answered = true;
            }, Qt::QueuedConnection);
        }
        const double start = uptime();
        std::optional<CrashReport> report;
        double last = start;
        double stuck = 0;
        bool answered = false;
        while (!m_stop) {
            sleepSeconds(0.25);
            const double now = uptime();
            {
                std::lock_guard guard(m_probe->lock);
                answered = m_probe->answered;
            }
            if (answered)
                break;
            const double gap = now - last;
            stuck = gap > 1.0 ? 0 : stuck + gap;
            last = now;
            if (!report && stuck >= 3.0) {
                std::vector<quintptr> addresses = sampleMainThread();
                const QStringList frames = symbolicate(addresses);
                if (frames.isEmpty() || isIdle(frames))
                    continue;
                CrashReport r;
                r.id = QStringLiteral("freeze-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                r.kind = CrashReport::Kind::freeze;
                r.date = QDateTime::currentDateTimeUtc();
                r.version = CrashFacts::version();
                r.build = CrashFacts::build();
                r.macOS = CrashFacts::macOS();
                r.mac = CrashFacts::mac();
                r.memoryGB = CrashFacts::memoryGB();
                r.seconds = now - start;
                r.recovered = false;
                r.frames = frames;
                r.signature = CrashReport::makeSignature(r.kind, std::nullopt, frames);
                r.title = CrashReport::makeTitle(std::nullopt, frames);
                r.pid = qint32(getpid());
                save(r);
                report = std::move(r);
            }
        }
        if (answered && report) {
            report->seconds = uptime() - start;
            report->recovered = true;
            save(*report);
            QPointer<FreezeWatch> self(this);
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [self] {
                    if (self)
                        emit self->recovered();
                }, Qt::QueuedConnection);
        }
        if (!m_stop)
            sleepSeconds(0.5);
    }
}

void FreezeWatch::save(const CrashReport& report) const
{
    // Owner-only like the log: a report names the code the user was in. A report that cannot be written is
    // logged (on this watch thread; the log never waits for the stuck main thread).
    PrivateFiles::makeFolder(m_options.folder);
    QSaveFile file(QDir(m_options.folder).filePath(report.id + QStringLiteral(".json")));
    bool written = PrivateFiles::open(file);
    if (written)
        written = file.write(report.toJson(CrashReport::DateForm::referenceSeconds)) >= 0 && file.commit();
    if (!written)
        Log::write(QStringLiteral("crash reports: couldn't write the freeze report %1 — %2").arg(report.id, file.errorString()));
}

bool FreezeWatch::isReportFileName(const QString& name)
{
    static const QRegularExpression form(
        QStringLiteral("^freeze-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"));
    return form.match(name).hasMatch();
}

std::vector<CrashReport> FreezeWatch::saved() const
{
    std::vector<CrashReport> out;
    QDir dir(m_options.folder);
    const qint32 self = qint32(getpid());
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (!name.endsWith(QLatin1String(".json")))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Reports are small; anything larger is not one of ours.
        if (file.size() > 1 << 20)
            continue;
        auto report = CrashReport::fromJson(file.readAll(), CrashReport::DateForm::referenceSeconds);
        if (!report)
            continue;
        if (report->pid && *report->pid == self && report->recovered != true)
            continue;
        out.push_back(std::move(*report));
    }
    return out;
}

QStringList FreezeWatch::symbolicate(const std::vector<quintptr>& addresses)
{
    QStringList lines;
    std::vector<quintptr> seen;
    for (size_t i = 0; i < addresses.size(); ++i) {
        const quintptr address = addresses[i];
        if (std::find(seen.begin(), seen.end(), address) != seen.end())
            continue;
        seen.push_back(address);
        // Return addresses point past their call; the first address is the interrupted instruction itself.
        const quintptr lookup = i == 0 ? address : address - 1;
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(lookup), &info) == 0) {
            lines << QStringLiteral("? + ") + QString::number(address);
            continue;
        }
        // The executable reads as "Mivo" in either build, so its frames count as the application's own.
        static const void* programBase = [] {
            Dl_info self{};
            return dladdr(reinterpret_cast<void*>(&FreezeWatch::isIdle), &self) ? self.dli_fbase : nullptr;
        }();
        QString image = QStringLiteral("?");
        if (info.dli_fbase && info.dli_fbase == programBase)
            image = QStringLiteral("Mivo");
        else if (info.dli_fname && *info.dli_fname)
            image = QFileInfo(QFile::decodeName(info.dli_fname)).fileName();
        if (info.dli_sname && info.dli_saddr) {
            const QString name = CrashReport::scrub(tidy(CrashReport::demangle(QString::fromUtf8(info.dli_sname))), 200);
            lines << image + QStringLiteral("  ") + name + QStringLiteral(" + ") +
                         QString::number(address - quintptr(info.dli_saddr));
        } else {
            lines << image + QStringLiteral(" + ") + QString::number(address - quintptr(info.dli_fbase));
        }
    }
    return lines;
}

QString FreezeWatch::tidy(const QString& input)
{
    static const QRegularExpression privateMarker(QStringLiteral("\\((\\w+) in _[0-9A-F]+\\)"));
    static const QRegularExpression modules(
        QStringLiteral("(?<![\\w.])(?:Mivo|Foundation|AppKit|Swift|SwiftUI|_Concurrency)\\."));
    QString out = input;
    out.replace(privateMarker, QStringLiteral("\\1"));
    out.remove(modules);
    return out;
}

bool FreezeWatch::isIdle(const QStringList& frames)
{
    // The macOS run loop's wait, and on Linux a poll under the event dispatcher (GLib's or Qt's own).
    bool macWait = false, macLoop = false, poll = false, loop = false;
    for (qsizetype i = 0; i < frames.size() && i < 6; ++i) {
        const QString& f = frames[i];
        macWait = macWait || f.contains(QLatin1String("mach_msg"));
        macLoop = macLoop || f.contains(QLatin1String("__CFRunLoopServiceMachPort"));
        poll = poll || f.contains(QLatin1String("poll"));
        loop = loop || f.contains(QLatin1String("g_main_context_iterate")) ||
               f.contains(QLatin1String("QEventDispatcherUNIX")) || f.contains(QLatin1String("QEventDispatcherGlib"));
    }
    return (macWait && macLoop) || (poll && loop);
}
