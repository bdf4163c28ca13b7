#include "diagnostics/CrashHandler.h"

#include "base/AppVariant.h"
#include "base/PrivateFiles.h"
#include "diagnostics/CrashFiles.h"
#include "diagnostics/CrashReport.h"
#include "diagnostics/SignalFrames.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace CrashHandler {
namespace {

constexpr int kMaxFrames = 64;
constexpr int kMaxImages = 64;
constexpr size_t kMessageSize = 2048;
constexpr size_t kStackSize = 256 * 1024;

// Everything the handler reads, prepared outside it.
struct Prepared {
    char folder[1024] = {};
    char headerRest[2048] = {}; // ,"app_version":…,"bundleID":…,"incident_id":"…"}\n  (JSON, escaped)
    char train[512] = {};       // the system's name, JSON-escaped
};
Prepared g_prepared;
char g_fatalMessage[kMessageSize] = {};
std::atomic<bool> g_fatalMessageSet{false};
std::atomic<bool> g_inHandler{false};
QtMessageHandler g_previousMessageHandler = nullptr;
bool g_installed = false;
const void* g_programBase = nullptr; // the executable's load address: its frames are "Mivo" in either build

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

// The exception type each signal reads as in the report format.
const char* exceptionType(int sig)
{
    switch (sig) {
    case SIGSEGV:
    case SIGBUS: return "EXC_BAD_ACCESS";
    case SIGILL: return "EXC_BAD_INSTRUCTION";
    case SIGFPE: return "EXC_ARITHMETIC";
    case SIGABRT: return "EXC_CRASH";
    case SIGTRAP: return "EXC_BREAKPOINT";
    default: return "EXC_CRASH";
    }
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "SIG?";
    }
}

// A fixed buffer written to a file descriptor in pieces; no allocation. Once a write fails (a full disk, a file
// size limit) the rest is dropped and `failed` stays true.
class Writer {
public:
    explicit Writer(int fd) : m_fd(fd) {}
    void raw(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            if (m_used == sizeof m_buffer)
                flush();
            m_buffer[m_used++] = s[i];
        }
    }
    void raw(const char* s) { raw(s, std::strlen(s)); }
    // A JSON string body (no quotes) of bytes that may hold anything.
    void escaped(const char* s, size_t limit = 4096)
    {
        static const char hex[] = "0123456789abcdef";
        for (size_t i = 0; s[i] && i < limit; ++i) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '"' || c == '\\') {
                const char pair[2] = {'\\', char(c)};
                raw(pair, 2);
            } else if (c < 0x20) {
                const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                raw(esc, 6);
            } else {
                raw(reinterpret_cast<const char*>(&c), 1);
            }
        }
    }
    void number(unsigned long long v)
    {
        char digits[24];
        raw(digits, SignalFrames::decimal(v, digits));
    }
    void flush()
    {
        size_t done = 0;
        while (!m_failed && done < m_used) {
            const ssize_t w = ::write(m_fd, m_buffer + done, m_used - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                m_failed = true;
            else
                done += size_t(w);
        }
        m_used = 0;
    }
    [[nodiscard]] bool failed() const { return m_failed; }

private:
    int m_fd;
    char m_buffer[4096];
    size_t m_used = 0;
    bool m_failed = false;
};

// Copies `src` to `dst` (size `n`) as a JSON-escaped text; at install time only.
void prepareEscaped(char* dst, size_t n, const QString& text)
{
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\', out += c;
        else if (static_cast<unsigned char>(c) < 0x20)
            out += QByteArray("\\u00") + QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        else
            out += c;
    }
    std::strncpy(dst, out.left(qsizetype(n) - 1).constData(), n - 1);
    dst[n - 1] = 0;
}

const char* lastComponent(const char* path)
{
    if (!path)
        return "?";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void writeReport(int sig, void* context)
{
    // The name: Mivo-<seconds>-<pid>.ips, written under a ".part" name first and renamed when complete, so a
    // reader never sees half a report.
    char path[1200];
    char finalPath[1200];
    {
        char name[96];
        size_t at = 0;
        const auto put = [&](const char* s) {
            while (*s && at + 1 < sizeof name)
                name[at++] = *s++;
        };
        const auto putNumber = [&](unsigned long long v) {
            char d[24];
            const size_t n = SignalFrames::decimal(v, d);
            for (size_t i = 0; i < n && at + 1 < sizeof name; ++i)
                name[at++] = d[i];
        };
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        put(filePrefix);
        putNumber((unsigned long long)now.tv_sec);
        put("-");
        putNumber((unsigned long long)getpid());
        put(".ips");
        name[at] = 0;
        const size_t folderLength = std::strlen(g_prepared.folder);
        if (folderLength + at + 8 >= sizeof path)
            return;
        std::memcpy(finalPath, g_prepared.folder, folderLength);
        finalPath[folderLength] = '/';
        std::memcpy(finalPath + folderLength + 1, name, at + 1);
        std::memcpy(path, finalPath, folderLength + 1 + at);
        std::memcpy(path + folderLength + 1 + at, ".part", 6);
    }
    // The folder is made by the first report (mkdir is safe in a signal handler; one that is there fails harmlessly).
    ::mkdir(g_prepared.folder, 0700);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;

    void* addresses[kMaxFrames];
    int count = backtrace(addresses, kMaxFrames);
    const int first = SignalFrames::firstFrame(addresses, count, SignalFrames::interruptedPc(context));
    const char* imageNames[kMaxImages];
    int imageCount = 0;
    Writer w(fd);
    {
        w.raw("{\"app_name\":\"Mivo\",\"bug_type\":\"309\"");
        w.raw(g_prepared.headerRest);
        w.raw("{\"exception\":{\"type\":\"");
        w.raw(exceptionType(sig));
        w.raw("\",\"signal\":\"");
        w.raw(signalName(sig));
        w.raw("\"},");
        if (g_fatalMessageSet.load()) {
            w.raw("\"asi\":{\"Mivo\":[\"");
            w.escaped(g_fatalMessage, kMessageSize);
            w.raw("\"]},");
        }
        w.raw("\"faultingThread\":0,\"osVersion\":{\"train\":\"");
        w.raw(g_prepared.train);
        w.raw("\"},\"threads\":[{\"triggered\":true,\"frames\":[");
        for (int i = first; i < count; ++i) {
            const uintptr_t address = uintptr_t(addresses[i]);
            // A return address points past its call; look up the call itself so a call at a function's very
            // end names that function.
            const uintptr_t lookup = i == first ? address : address - 1;
            Dl_info info{};
            const bool found = dladdr(reinterpret_cast<void*>(lookup), &info) != 0;
            if (i > first)
                w.raw(",");
            w.raw("{");
            if (found && info.dli_fname) {
                const char* image = info.dli_fbase == g_programBase ? "Mivo" : lastComponent(info.dli_fname);
                int index = -1;
                for (int k = 0; k < imageCount; ++k)
                    if (std::strcmp(imageNames[k], image) == 0)
                        index = k;
                if (index < 0 && imageCount < kMaxImages) {
                    imageNames[imageCount] = image;
                    index = imageCount++;
                }
                if (index >= 0) {
                    w.raw("\"imageIndex\":");
                    w.number((unsigned long long)index);
                    w.raw(",");
                }
                w.raw("\"imageOffset\":");
                w.number((unsigned long long)(address - uintptr_t(info.dli_fbase)));
                if (info.dli_sname && info.dli_saddr) {
                    w.raw(",\"symbol\":\"");
                    w.escaped(info.dli_sname, 1024);
                    w.raw("\",\"symbolLocation\":");
                    w.number((unsigned long long)(address - uintptr_t(info.dli_saddr)));
                }
            } else {
                w.raw("\"imageOffset\":");
                w.number((unsigned long long)address);
            }
            w.raw("}");
        }
        w.raw("]}],\"usedImages\":[");
        for (int k = 0; k < imageCount; ++k) {
            if (k)
                w.raw(",");
            w.raw("{\"name\":\"");
            w.escaped(imageNames[k], 256);
            w.raw("\"}");
        }
        w.raw("]}\n");
    }
    w.flush();
    // Only a whole report takes the final name; a cut one (a full disk) is removed rather than left behind.
    // (A file system without fsync says EINVAL; that is no loss.)
    const bool whole = !w.failed() && (::fsync(fd) == 0 || (errno != EIO && errno != ENOSPC && errno != EDQUOT));
    const bool closed = ::close(fd) == 0 || errno == EINTR;
    if (whole && closed)
        ::rename(path, finalPath);
    else
        ::unlink(path);
}

void onFatalSignal(int sig, siginfo_t*, void* context)
{
    // One report per process: a second fault (in another thread, or in this handler) goes straight to the
    // default action.
    if (!g_inHandler.exchange(true))
        writeReport(sig, context);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);
}

void keepFatalMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        const QByteArray bytes = message.toUtf8().left(kMessageSize - 1);
        std::memcpy(g_fatalMessage, bytes.constData(), size_t(bytes.size()));
        g_fatalMessage[bytes.size()] = 0;
        g_fatalMessageSet = true;
    }
    if (g_previousMessageHandler)
        g_previousMessageHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

} // namespace

Options standardOptions()
{
    Options o;
    o.folder = CrashFiles::folder();
    o.bundle = AppVariant::bundleIdentifier();
    o.version = CrashFacts::version();
    o.build = CrashFacts::build();
    o.system = CrashFacts::macOS();
    return o;
}

void removeLeftParts(const QString& folder)
{
    QDir dir(folder);
    for (const QString& name : dir.entryList({QString::fromLatin1(filePrefix) + QStringLiteral("*.ips.part")}, QDir::Files)) {
        // "Mivo-<seconds>-<pid>.ips.part": a report is being written only while its process runs.
        const QStringList pieces = name.chopped(int(sizeof(".ips.part") - 1)).split(QLatin1Char('-'));
        bool ok = false;
        const pid_t pid = pieces.size() == 3 ? pid_t(pieces[2].toInt(&ok)) : 0;
        if (ok && pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM))
            continue;
        QFile::remove(dir.filePath(name));
    }
}

void install(const Options& options)
{
    // No folder is made here: a run that never crashes leaves none behind. One an earlier version left readable
    // by others is narrowed.
    if (QFileInfo(options.folder).isDir())
        PrivateFiles::makeFolder(options.folder);
    removeLeftParts(options.folder);
    std::strncpy(g_prepared.folder, QFile::encodeName(options.folder).constData(), sizeof g_prepared.folder - 1);
    char bundle[512];
    char version[128];
    char build[128];
    prepareEscaped(bundle, sizeof bundle, options.bundle);
    prepareEscaped(version, sizeof version, options.version);
    prepareEscaped(build, sizeof build, options.build);
    prepareEscaped(g_prepared.train, sizeof g_prepared.train, options.system);
    const QString incident = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray rest = QByteArray(",\"app_version\":\"") + version + "\",\"build_version\":\"" + build +
                            "\",\"bundleID\":\"" + bundle + "\",\"incident_id\":\"" + incident.toLatin1() + "\"}\n";
    std::strncpy(g_prepared.headerRest, rest.constData(), sizeof g_prepared.headerRest - 1);
    if (g_installed)
        return;
    g_installed = true;

    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&writeReport), &self) != 0)
        g_programBase = self.dli_fbase;
    // The unwinder loads on its first use; do that here, never first inside the handler.
    void* warm[2];
    backtrace(warm, 2);

    static char* altStack = new char[kStackSize];
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = kStackSize;
    sigaltstack(&stack, nullptr);
    for (const int sig : kSignals) {
        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    g_previousMessageHandler = qInstallMessageHandler(keepFatalMessage);
}

} // namespace CrashHandler
