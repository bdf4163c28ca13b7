#pragma once
// A browser's meeting page as an accessibility tree in memory, and the desktop's window list beside it, for the
// speaking-span watcher: tiles whose classes a test switches between ticks, windows it minimises or covers.
// Thread rule: changed by the test between ticks (or under `mutex` while the watcher's worker runs).
#include "platform/Accessibility.h"
#include "platform/DesktopWindows.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

struct FakePageNode {
    QString role = QStringLiteral("section");
    QString name;
    std::map<QString, QString> attributes;
    QStringList states;
    std::optional<QRect> extents;
    std::vector<std::shared_ptr<FakePageNode>> children;

    // A participant tile: a section with the tile class (and `extra` classes) holding a static text name.
    static std::shared_ptr<FakePageNode> tile(const QString& name, const QString& extra = {})
    {
        auto t = std::make_shared<FakePageNode>();
        t->attributes[QStringLiteral("class")] = QStringLiteral("dkjMxf ") + extra;
        t->children.push_back(text(name));
        return t;
    }
    static std::shared_ptr<FakePageNode> text(const QString& value)
    {
        auto t = std::make_shared<FakePageNode>();
        t->role = QStringLiteral("static");
        t->name = value;
        return t;
    }
    void setSpeaking(bool on)
    {
        attributes[QStringLiteral("class")] = on ? QStringLiteral("dkjMxf kssMZb") : QStringLiteral("dkjMxf");
    }
};

class FakeMeetPage final : public Accessibility {
public:
    class Element final : public AccessibleElement {
    public:
        Element(std::shared_ptr<FakePageNode> node, FakeMeetPage* page) : m_node(std::move(node)), m_page(page) {}
        std::optional<QString> role() override { return read(m_node->role); }
        std::optional<QString> name() override { return read(m_node->name); }
        std::optional<QString> description() override { return std::nullopt; }
        std::optional<std::map<QString, QString>> attributes() override { return read(m_node->attributes); }
        QStringList states() override { return read(m_node->states).value_or(QStringList()); }
        std::optional<QRect> extents() override { return read(m_node->extents).value_or(std::nullopt); }
        std::optional<QString> text() override { return std::nullopt; }
        std::optional<QString> documentAddress() override { return std::nullopt; }
        std::optional<std::vector<AccessibleRef>> children() override
        {
            const auto kids = read(m_node->children);
            if (!kids)
                return std::nullopt;
            std::vector<AccessibleRef> out;
            for (const auto& c : *kids)
                out.push_back(std::make_shared<Element>(c, m_page));
            return out;
        }

    private:
        template <typename T> std::optional<T> read(const T& value)
        {
            m_page->wait();
            std::lock_guard lock(m_page->mutex);
            ++m_page->reads;
            if (m_page->failing)
                return std::nullopt;
            return value;
        }
        std::shared_ptr<FakePageNode> m_node;
        FakeMeetPage* m_page;
    };

    bool available() override { return true; }
    std::optional<std::vector<AccessibleRef>> windows(qint64 pid) override
    {
        wait();
        std::lock_guard lock(mutex);
        if (pid != this->pid)
            return std::nullopt;
        std::vector<AccessibleRef> out;
        for (const auto& w : frames)
            out.push_back(std::make_shared<Element>(w, this));
        return out;
    }
    // A browser frame titled `title` at `rect` holding the given tiles.
    std::shared_ptr<FakePageNode> addFrame(const QString& title, QRect rect, std::vector<std::shared_ptr<FakePageNode>> tiles)
    {
        auto frame = std::make_shared<FakePageNode>();
        frame->role = QStringLiteral("frame");
        frame->name = title;
        frame->extents = rect;
        auto document = std::make_shared<FakePageNode>();
        document->role = QStringLiteral("document web");
        document->children = std::move(tiles);
        frame->children.push_back(document);
        frames.push_back(frame);
        return frame;
    }

    // While set, every request waits (a browser that does not answer); `waiting` counts the requests held.
    std::atomic<bool> hold = false;
    std::atomic<int> waiting = 0;
    std::mutex mutex;
    qint64 pid = 4242;
    std::vector<std::shared_ptr<FakePageNode>> frames;
    bool failing = false;
    int reads = 0;

private:
    void wait()
    {
        if (!hold)
            return;
        ++waiting;
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --waiting;
    }
};

class FakeWindowList final : public DesktopWindows {
public:
    std::vector<DesktopWindow> list() override
    {
        std::lock_guard lock(mutex);
        ++reads;
        return windows;
    }
    std::optional<uint32_t> active() override { return std::nullopt; }
    // Bottom of the stack first, as the desktop lists them.
    std::vector<DesktopWindow> windows;
    std::mutex mutex;
    int reads = 0;

    static DesktopWindow window(qint64 pid, QRect geometry, std::optional<double> opacity = std::nullopt)
    {
        DesktopWindow w;
        w.pid = pid;
        w.geometry = geometry;
        w.normal = true;
        w.opacity = opacity;
        return w;
    }
};
