#pragma once
// The freeze watch: a thread that posts a probe to the main thread's event loop, notices when the probe has not
// run for 3 s, samples the main thread's stack by signal, and keeps one freeze report per stall in the "Crash
// reports" folder; a stall in which the main thread only waits for events is not reported.
//
// Thread rule: start, saved and the pause flag on the main thread; the watch runs on its own thread ("Mivo
// freeze") and posts `recovered` to the main thread. The symbol helpers are pure and any thread's.
#include "diagnostics/CrashReport.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FreezeWatch final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString folder = FreezeWatch::standardFolder();
    };
    FreezeWatch();
    explicit FreezeWatch(Options options);
    ~FreezeWatch() override;

    // The process's watch, on the standard folder.
    static FreezeWatch& shared();
    // "Crash reports" in the build's support folder ($XDG_DATA_HOME/<build>).
    static QString standardFolder();
    // True while the consent prompt is open: no probes, no reports.
    static std::atomic<bool> paused;

    // Starts the watch thread once, recording the calling thread as the one to watch; later calls do nothing.
    void start();
    [[nodiscard]] QString folder() const { return m_options.folder; }
    // The stored reports that may be reported now: all but a stall of this process that has not ended.
    [[nodiscard]] std::vector<CrashReport> saved() const;
    // True when `name` is a file name this watch writes ("freeze-" + upper-case UUID + ".json").
    [[nodiscard]] static bool isReportFileName(const QString& name);

    // Frame lines of code addresses, one per distinct address, in order of first appearance.
    [[nodiscard]] static QStringList symbolicate(const std::vector<quintptr>& addresses);
    [[nodiscard]] static QString tidy(const QString& demangled);
    // True when the first six frames show a thread waiting for events in its loop.
    [[nodiscard]] static bool isIdle(const QStringList& frames);

signals:
    // A reported freeze ended (posted on the main thread).
    void recovered();

private:
    void watch();
    void save(const CrashReport& report) const;
    std::vector<quintptr> sampleMainThread();

    Options m_options;
    // Shared with the probes in flight, which may run after the watch is gone.
    struct Probe {
        std::mutex lock;
        bool answered = true; // guarded by lock
    };
    std::shared_ptr<Probe> m_probe = std::make_shared<Probe>();
    std::atomic<bool> m_stop{false};
    bool m_started = false;
    unsigned long m_mainThread = 0;
    std::thread m_thread;
};
