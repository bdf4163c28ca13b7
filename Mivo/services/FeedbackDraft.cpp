/*
 * Composes a feedback mail and hands it to the mail composer, leaving the sending to the user. The
 * open method puts the questions first and appends the text from facts, which is gathered afresh
 * on each call from the system, the account and the Whisper check. A fact that can't be read gets
 * a fallback, so the draft opens regardless.
 */
#include "services/FeedbackDraft.h"

#include "services/GoogleAccountState.h"
#include "services/ProductService.h"
#include "services/StatusLine.h"
#include "services/SummaryServicing.h"

#include <QFile>
#include <QSysInfo>
#include <unistd.h>

void FeedbackDraft::open()
{
    const QString version = m_in.version.isEmpty() ? QStringLiteral("Unknown") : m_in.version;
    const QString body = QStringLiteral("What happened?\n\n\nWhat did you expect?\n\n\nSteps to reproduce (if you know "
                                        "them):\n\n\n---\n") +
                         facts(version);
    m_in.mail.openMailComposer(ProductService::supportEmail(m_in.defaults), QStringLiteral("Mivo feedback"), body);
    m_in.status.setStatus(StatusMessage::ok(QStringLiteral("Feedback draft opened")));
}

QString FeedbackDraft::facts(const QString& version) const
{
    const QString build = m_in.build.isEmpty() ? QStringLiteral("?") : m_in.build;
    QStringList lines;
    lines << QStringLiteral("Mivo ") + version + QStringLiteral(" (") + build + QLatin1Char(')');
    // This build runs on Linux: the system line names the distribution and kernel, the computer line the
    // board's product name and the installed memory.
    lines << QStringLiteral("System: ") + QSysInfo::prettyProductName() + QStringLiteral(", kernel ") +
                 QSysInfo::kernelVersion();
    QString product;
    {
        QFile f(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
        // When the file can't be read, as on machines without DMI data, product stays empty and
        // the processor architecture stands in.
        if (f.open(QIODevice::ReadOnly))
            product = QString::fromUtf8(f.readAll()).trimmed();
    }
    if (product.isEmpty())
        product = QSysInfo::currentCpuArchitecture();
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for an unknown value, which ends as 0 here. The shift divides by 2^30 and
    // rounds down: 4,000,000 pages of 4096 bytes are 15.26 GiB and show as 15. The cast comes
    // first so that the product is computed in 64 bits.
    const qint64 gib = (pages > 0 && pageSize > 0) ? (static_cast<qint64>(pages) * pageSize) >> 30 : 0;
    lines << QStringLiteral("Computer: ") + product + QStringLiteral(", ") + QString::number(gib) + QStringLiteral(" GB");
    const bool whisper = m_in.whisperPrepared && m_in.whisperPrepared();
    lines << QStringLiteral("Transcripts: ") + (whisper ? QStringLiteral("Whisper") : QStringLiteral("no model yet"));
    lines << QStringLiteral("Google: ") + (m_in.account.isSignedIn() ? QStringLiteral("signed in") : QStringLiteral("not signed in"));
    return lines.join(QLatin1Char('\n'));
}
