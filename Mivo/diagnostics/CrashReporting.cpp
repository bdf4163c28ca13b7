#include "diagnostics/CrashReporting.h"

#include "base/Log.h"
#include "diagnostics/CrashPrompt.h"
#include "diagnostics/FreezeWatch.h"

#include <QGuiApplication>
#include <QSet>

namespace CrashPromptText {

QString title(const std::vector<CrashReport>& reports)
{
    const int total = int(reports.size());
    const int crashes = int(std::count_if(reports.begin(), reports.end(),
                                          [](const CrashReport& r) { return r.kind == CrashReport::Kind::crash; }));
    const QString n = QString::number(total);
    if (crashes == 0)
        return total == 1 ? QStringLiteral("Mivo froze for a moment") : QStringLiteral("Mivo froze ") + n + QStringLiteral(" times");
    if (crashes == 1)
        return total == 1 ? QStringLiteral("Mivo quit unexpectedly")
                          : QStringLiteral("Mivo quit unexpectedly or froze ") + n + QStringLiteral(" times");
    if (total == crashes)
        return QStringLiteral("Mivo quit unexpectedly ") + n + QStringLiteral(" times");
    return QStringLiteral("Mivo quit unexpectedly or froze ") + n + QStringLiteral(" times");
}

QString reportView(const std::vector<CrashReport>& reports)
{
    QStringList texts;
    for (const CrashReport& r : reports)
        texts << r.text();
    return texts.join(QStringLiteral("\n\n— — —\n\n"));
}

CrashPromptQuestion question(const std::vector<CrashReport>& reports)
{
    return {title(reports),
            QString::fromUtf8(informative),
            QString::fromUtf8(sendButton),
            QString::fromUtf8(dontSendButton),
            QString::fromUtf8(checkbox),
            reportView(reports)};
}

} // namespace CrashPromptText

CrashReporting::CrashReporting(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_lastAsked(QDateTime::fromMSecsSinceEpoch(0))
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(retrySeconds * 1000);
    connect(&m_retry, &QTimer::timeout, this, &CrashReporting::handleCrashReports);
}

void CrashReporting::log(const QString& line) const
{
    if (m_hooks.log)
        m_hooks.log(line);
    else
        Log::write(line);
}

void CrashReporting::startCrashReports()
{
    if (m_started)
        return;
    m_started = true;
    FreezeWatch& watch = m_hooks.watch ? *m_hooks.watch : FreezeWatch::shared();
    watch.start();
    connect(&watch, &FreezeWatch::recovered, this, [this] { checkCrashReports(2); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                checkCrashReports(1);
        });
    }
    checkCrashReports(6);
}

void CrashReporting::checkCrashReports(double after)
{
    QTimer::singleShot(int(after * 1000), this, &CrashReporting::handleCrashReports);
}

void CrashReporting::handleCrashReports()
{
    if (m_showing)
        return;
    const std::vector<CrashReport> pending = m_hooks.ledger.pending();
    if (pending.empty())
        return;
    const QStringList approvedList = m_hooks.ledger.approved();
    const QSet<QString> approved(approvedList.begin(), approvedList.end());
    switch (m_hooks.choice ? m_hooks.choice() : CrashReportChoice::ask) {
    case CrashReportChoice::always:
        send(pending);
        return;
    case CrashReportChoice::never: {
        QStringList ids;
        for (const CrashReport& r : pending)
            ids << r.id;
        m_hooks.ledger.markSeen(ids);
        return;
    }
    case CrashReportChoice::ask:
        break;
    }
    std::vector<CrashReport> consented, rest;
    for (const CrashReport& r : pending)
        (approved.contains(r.id) ? consented : rest).push_back(r);
    send(consented);
    if (rest.empty())
        return;
    const bool mayAsk = !m_hooks.mayAsk || m_hooks.mayAsk();
    const bool active = !m_hooks.active || m_hooks.active();
    if (mayAsk && active && m_lastAsked.secsTo(QDateTime::currentDateTimeUtc()) > askGapSeconds) {
        askAbout(rest);
        return;
    }
    m_retry.start();
}

void CrashReporting::askAbout(const std::vector<CrashReport>& reports)
{
    m_showing = true;
    m_lastAsked = QDateTime::currentDateTimeUtc();
    FreezeWatch::paused = true;
    QStringList ids;
    for (const CrashReport& r : reports)
        ids << r.id;
    QPointer<CrashReporting> self(this);
    const auto answered = [self, reports, ids](CrashPromptAnswer answer) {
        if (!self)
            return;
        if (!answer.shown) {
            // Nobody was asked: the reports stay pending and the retry timer looks again.
            self->m_showing = false;
            FreezeWatch::paused = false;
            self->m_retry.start();
            return;
        }
        if (answer.send) {
            if (answer.automatic && self->m_hooks.setChoice)
                self->m_hooks.setChoice(CrashReportChoice::always);
            self->m_hooks.ledger.approve(ids);
            self->send(reports);
        } else {
            self->m_hooks.ledger.markSeen(ids);
            self->log(QStringLiteral("crash reports: declined ") + QString::number(ids.size()));
        }
        self->m_showing = false;
        FreezeWatch::paused = false;
    };
    if (m_hooks.ask)
        m_hooks.ask(CrashPromptText::question(reports), answered);
    else
        CrashPrompt::ask(CrashPromptText::question(reports), answered);
}

void CrashReporting::send(const std::vector<CrashReport>& reports)
{
    if (reports.empty())
        return;
    QStringList ids;
    for (const CrashReport& r : reports)
        ids << r.id;
    m_hooks.ledger.approve(ids);
    QPointer<CrashReporting> self(this);
    CrashSender::send(
        reports,
        [self, given = ids.size()](const QStringList& uploaded) {
            if (!self)
                return;
            // Only what one upload carried is settled and counted; the rest stays approved for the next check.
            const bool ok = !uploaded.isEmpty();
            if (ok)
                self->m_hooks.ledger.markSeen(uploaded);
            self->log(QStringLiteral("crash reports: ") +
                      (ok ? QStringLiteral("sent ") + QString::number(uploaded.size())
                          : QStringLiteral("couldn't send, will retry ") + QString::number(given)));
            emit self->uploadFinished(int(uploaded.size()), ok);
        },
        m_hooks.network, m_hooks.defaults);
}
