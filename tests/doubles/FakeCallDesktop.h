#pragma once
// The call detector's desktop in memory: sound clients, processes, windows and accessibility trees that a test
// sets up and changes between polls. Thread rule: set up on the test's thread between polls; the detector reads
// them inline (Platform::inline_) or on its worker while the test waits.
#include "capture/CallDetector.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

class FakeAudioClients final : public AudioClientList {
public:
    std::optional<std::vector<AudioClientStream>> read() override
    {
        std::lock_guard lock(mutex);
        ++reads;
        return streams;
    }
    std::mutex mutex;
    std::optional<std::vector<AudioClientStream>> streams = std::vector<AudioClientStream>{};
    int reads = 0;
};

class FakeProcesses final : public ProcessTable {
public:
    QString executable(qint64 pid) const override
    {
        auto it = exe.find(pid);
        return it == exe.end() ? QString() : it->second;
    }
    std::optional<qint64> parent(qint64 pid) const override
    {
        auto it = parents.find(pid);
        return it == parents.end() ? std::nullopt : std::optional<qint64>(it->second);
    }
    std::map<qint64, QString> exe;
    std::map<qint64, qint64> parents;
};

class FakeDesktopWindows final : public DesktopWindows {
public:
    std::vector<DesktopWindow> list() override { return windows; }
    std::optional<uint32_t> active() override { return activeWindow; }
    std::vector<DesktopWindow> windows;
    std::optional<uint32_t> activeWindow;
};

// One element of a fake tree; `fails` makes every read of it fail, as a timed-out request does.
struct FakeNode {
    QString role;
    QString name;
    QString description;
    std::map<QString, QString> attributes;
    QStringList states;
    QString address; // a page's address ("document web")
    std::vector<FakeNode> children;
    bool fails = false;
};

class FakeAccessibleElement final : public AccessibleElement {
public:
    explicit FakeAccessibleElement(const FakeNode& node, int* reads) : m_node(node), m_reads(reads) {}
    std::optional<QString> role() override { return read(m_node.role); }
    std::optional<QString> name() override { return read(m_node.name); }
    std::optional<QString> description() override { return read(m_node.description); }
    std::optional<std::map<QString, QString>> attributes() override
    {
        return m_node.fails ? std::nullopt : std::optional(m_node.attributes);
    }
    QStringList states() override { return m_node.fails ? QStringList() : m_node.states; }
    std::optional<QRect> extents() override { return std::nullopt; }
    std::optional<QString> text() override { return std::nullopt; }
    std::optional<QString> documentAddress() override
    {
        return m_node.address.isEmpty() || m_node.fails ? std::nullopt : std::optional(m_node.address);
    }
    std::optional<std::vector<AccessibleRef>> children() override
    {
        if (m_node.fails)
            return std::nullopt;
        std::vector<AccessibleRef> out;
        for (const FakeNode& c : m_node.children)
            out.push_back(std::make_shared<FakeAccessibleElement>(c, m_reads));
        return out;
    }

private:
    std::optional<QString> read(const QString& value)
    {
        ++*m_reads;
        return m_node.fails ? std::nullopt : std::optional(value);
    }
    const FakeNode& m_node;
    int* m_reads;
};

class FakeAccessibility final : public Accessibility {
public:
    bool available() override { return true; }
    std::optional<std::vector<AccessibleRef>> windows(qint64 pid) override
    {
        // An application that never answers: the read waits while `hold` is set.
        if (hold) {
            ++waiting;
            while (hold)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --waiting;
        }
        auto it = trees.find(pid);
        if (it == trees.end())
            return std::nullopt;
        std::vector<AccessibleRef> out;
        for (const FakeNode& w : it->second)
            out.push_back(std::make_shared<FakeAccessibleElement>(w, &reads));
        return out;
    }
    // Windows of each process; a process without an entry publishes no tree.
    std::map<qint64, std::vector<FakeNode>> trees;
    int reads = 0;
    std::atomic<bool> hold{false};
    std::atomic<int> waiting{0};
};

// All four, wired into a detector platform that polls inline.
struct FakeCallDesktop {
    std::shared_ptr<FakeAudioClients> audio = std::make_shared<FakeAudioClients>();
    std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    std::shared_ptr<FakeAccessibility> accessibility = std::make_shared<FakeAccessibility>();
    std::shared_ptr<FakeDesktopWindows> windows = std::make_shared<FakeDesktopWindows>();
    [[nodiscard]] CallDetector::Platform platform() const
    {
        CallDetector::Platform p;
        p.audio = audio;
        p.processes = processes;
        p.accessibility = accessibility;
        p.windows = windows;
        p.inline_ = true;
        return p;
    }
    // A process with an executable (and a normal window when `windowClass` is given).
    void addProcess(qint64 pid, const QString& exe, const QString& windowClass = {}, qint64 parent = 0)
    {
        processes->exe[pid] = exe;
        if (parent)
            processes->parents[pid] = parent;
        if (!windowClass.isEmpty())
            windows->windows.push_back({uint32_t(pid * 10), pid, windowClass.toLower(), windowClass, windowClass, true, {}});
    }
    void setStreams(std::vector<AudioClientStream> streams)
    {
        std::lock_guard lock(audio->mutex);
        audio->streams = std::move(streams);
    }
};
