#pragma once
// The crash-report flow: starts the freeze watch, looks for pending reports after launch, after each activation
// and after each freeze that ended, and follows the user's choice: send without asking, settle silently, or ask
// (never during a recording, only in front, at most every ten minutes).
//
// Thread rule: main thread only; every timer, answer and upload result arrives on the main thread.
#include "core/Services.h"
#include "preferences/Settings.h"
#include "diagnostics/CrashLedger.h"
#include "diagnostics/CrashReport.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class FreezeWatch;

// What the consent prompt shows, all as plain text.
struct CrashPromptQuestion {
    QString title;
    QString informative;
    QString sendButton;
    QString dontSendButton;
    QString checkbox;
    QString report; // the readable reports, the accessory view's text
};
struct CrashPromptAnswer {
    bool send = false;
    bool automatic = false; // the checkbox; looked at only with send
    bool shown = true;      // false: the prompt could not be shown, so nothing was answered
};

namespace CrashPromptText {
inline constexpr const char* informative =
    "Send a short report so it can be fixed? It has the error, your Mivo version and your computer's model. Never "
    "your meetings, transcripts or names.";
inline constexpr const char* sendButton = "Send Report";
inline constexpr const char* dontSendButton = "Don't Send";
inline constexpr const char* checkbox = "Send automatically from now on";
// The alert's title for these reports.
[[nodiscard]] QString title(const std::vector<CrashReport>& reports);
// The readable texts, separated by a blank line, "— — —" and another blank line.
[[nodiscard]] QString reportView(const std::vector<CrashReport>& reports);
[[nodiscard]] CrashPromptQuestion question(const std::vector<CrashReport>& reports);
} // namespace CrashPromptText

class CrashReporting final : public QObject, public DiagnosticsServicing {
    Q_OBJECT
public:
    using Ask = std::function<void(const CrashPromptQuestion&, std::function<void(CrashPromptAnswer)>)>;
    struct Hooks {
        std::function<CrashReportChoice()> choice;
        std::function<void(CrashReportChoice)> setChoice; // through the model, so it is stored
        std::function<bool()> mayAsk;                       // the capture is idle or failed
        std::function<bool()> active;                       // the application is in front
        Ask ask;
        std::function<void(const QString&)> log;
        CrashLedger ledger;
        FreezeWatch* watch = nullptr; // the shared watch when none
        QNetworkAccessManager* network = nullptr;
        UserDefaults* defaults = nullptr;
    };
    explicit CrashReporting(Hooks hooks, QObject* parent = nullptr);

    void startCrashReports() override;
    // One check `after` seconds from now.
    void checkCrashReports(double after);
    // One check now.
    void handleCrashReports();

    [[nodiscard]] bool showing() const { return m_showing; }
    [[nodiscard]] bool retryPending() const { return m_retry.isActive(); }
    static constexpr int retrySeconds = 60;
    static constexpr int askGapSeconds = 600;

signals:
    // An upload finished (tests wait for it); `sent` counts the reports that were uploaded.
    void uploadFinished(int sent, bool ok);

private:
    void askAbout(const std::vector<CrashReport>& reports);
    void send(const std::vector<CrashReport>& reports);
    void log(const QString& line) const;

    Hooks m_hooks;
    bool m_started = false;
    bool m_showing = false;
    QDateTime m_lastAsked;
    QTimer m_retry;
};
