#include "platform/DesktopBell.h"
#include "base/LogCategories.h"

#include <QCoreApplication>
#include <canberra.h>

std::unique_ptr<DesktopBell> DesktopBell::system() { return std::make_unique<CanberraBell>(); }

CanberraBell::CanberraBell()
    : m_appName(QCoreApplication::instance() ? QCoreApplication::applicationName().toStdString() : std::string("Mivo")),
      m_thread([this] { run(); })
{
}

CanberraBell::~CanberraBell()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CanberraBell::ring()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    m_wake.notify_one();
}

CanberraBell::Outcome CanberraBell::waitForOutcome(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_pending && !m_busy; });
    return m_outcome;
}

namespace {

// One sound-server connection, opened on the first ring and again after it failed or was lost.
class CanberraContext {
public:
    ~CanberraContext() { close(); }

    // 0 (CA_SUCCESS) when the sound was started, else libcanberra's error.
    int play(const std::string& appName)
    {
        if (!m_context) {
            if (int r = ca_context_create(&m_context); r != CA_SUCCESS) {
                m_context = nullptr;
                return r;
            }
            ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, appName.c_str(), nullptr);
            if (int r = ca_context_open(m_context); r != CA_SUCCESS) {
                close();
                return r;
            }
        }
        int r = ca_context_play(m_context, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION, "Alert", nullptr);
        // A theme without a bell sound still has the warning sound of the standard names.
        if (r == CA_ERROR_NOTFOUND)
            r = ca_context_play(m_context, 0, CA_PROP_EVENT_ID, "dialog-warning", CA_PROP_EVENT_DESCRIPTION, "Alert", nullptr);
        // A lost server is asked again through a new connection on the next ring.
        if (r != CA_SUCCESS && r != CA_ERROR_NOTFOUND)
            close();
        return r;
    }

private:
    void close()
    {
        if (m_context)
            ca_context_destroy(m_context);
        m_context = nullptr;
    }
    ca_context* m_context = nullptr;
};

} // namespace

void CanberraBell::run()
{
    CanberraContext context;
    bool reported = false;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_stopping; });
        if (m_stopping)
            return;
        m_pending = false;
        m_busy = true;
        lock.unlock();
        const int r = context.play(m_appName);
        if (r != CA_SUCCESS && !reported) {
            reported = true;
            qCWarning(lcAudio).noquote() << QStringLiteral("the alert sound cannot be played (%1); alerts stay silent")
                                                .arg(QString::fromUtf8(ca_strerror(r)));
        }
        lock.lock();
        m_busy = false;
        m_outcome = r == CA_SUCCESS ? Outcome::played : Outcome::unavailable;
        m_done.notify_all();
    }
}
