// The meeting page's Summary tab in its six states, and the follow-up card.
#include "workspace/WorkspacePage.h"

#include "base/LogCategories.h"
#include "platform/Clipboard.h"
#include "preferences/DesktopTexts.h"
#include "preferences/DisplayLabels.h"
#include "services/CaptureServicing.h"
#include "services/ModelSetup.h"
#include "services/SummaryServicing.h"

#include <QVariantMap>

// Turns the services' answers and the values cached by recompute() into the Summary tab's state
// and texts and the follow-up card. summaryState() picks one state by testing the cases in a fixed
// order, and the other getters supply the texts, asking the services again on each call. The
// cached summary, spoken words and mail are only read here; copyRecap() has them rebuilt first
// through recompute(). summarise() and downloadSpeechModel() hand the work to a service and keep
// no result, so progress and errors are seen on later reads.
QString WorkspacePage::summaryState() const
{
    const SummaryServicing* summaries = m_workspace.inputs().summaries;
    // Running work comes before a stored summary, so summarising again shows the progress and not
    // the old text.
    if (summaries && summaries->isSummarizing(m_key))
        return QStringLiteral("summarising");
    if (hasSummary())
        return QStringLiteral("summary");
    // Comes after the summary: a meeting that already has one keeps showing it while it is
    // recorded again.
    if (inCall())
        return QStringLiteral("inCall");
    if (!live() || !m_meeting->transcriptFilename())
        return QStringLiteral("none");
    // The second value is the word count. With the threshold at 40, 12 words give "tooShort" and
    // 41 give "waiting"; when no spoken words were read, the state is "waiting" too.
    if (m_spoken && m_spoken->second <= summaryWordThreshold)
        return QStringLiteral("tooShort");
    return QStringLiteral("waiting");
}

QString WorkspacePage::skeletonLabel() const
{
    const SummaryServicing* summaries = m_workspace.inputs().summaries;
    // The reason for a pause goes before a progress label, which is asked for only when the work
    // is not held back by a call.
    if (summaries && summaries->waitsForCall(m_key))
        return QStringLiteral("Waiting until your call ends, so the recording stays smooth");
    if (summaries)
        if (const std::optional<QString> label = summaries->progressLabel(m_key))
            return *label;
    // Used when the service has no label of its own, and when there is no service.
    return QStringLiteral("Summarising on ") + DesktopTexts::thisComputer() + QStringLiteral("…");
}

QVariantList WorkspacePage::actionItems() const
{
    QVariantList out;
    if (!hasSummary())
        return out;
    const std::optional<MailAccount> account = m_workspace.account();
    // The meeting is not null here: a summary is set only for a live meeting, and forgetMeeting()
    // clears both together.
    const std::optional<QString> other = ActionOwners::otherName(*m_meeting, account);
    // An item without an owner keeps an empty one and is not passed to ActionOwners::label().
    for (const MeetingSummary::ActionItem& item : m_summary->actionItems)
        out << QVariantMap{{QStringLiteral("task"), item.task},
                           {QStringLiteral("owner"), item.owner.isEmpty() ? QString() : ActionOwners::label(item.owner, other, account)}};
    return out;
}

QStringList WorkspacePage::keyPoints() const { return hasSummary() ? m_summary->keyPoints : QStringList(); }

bool WorkspacePage::canSummariseAgain() const { return availability().kind == SummaryAvailability::Kind::ready; }

QString WorkspacePage::tooShortLine()
{
    // The number comes from the constant that summaryState() compares with, so the text follows
    // when it changes.
    return QStringLiteral("Summaries start at %1 words. Here's what was said.").arg(summaryWordThreshold);
}

// A count of zero gives an empty text, even if a string was stored with it.
QString WorkspacePage::spokenText() const { return m_spoken && m_spoken->second >= 1 ? m_spoken->first : QString(); }

QString WorkspacePage::summaryError() const
{
    const SummaryServicing* summaries = m_workspace.inputs().summaries;
    return summaries ? summaries->summaryError(m_key).value_or(QString()) : QString();
}

QString WorkspacePage::summaryAction() const
{
    switch (availability().kind) {
    case SummaryAvailability::Kind::downloading: return QStringLiteral("downloading");
    case SummaryAvailability::Kind::ready: return QStringLiteral("ready");
    default: break;
    }
    // Reached for every kind other than downloading and ready.
    const ModelSetup* setup = m_workspace.modelSetup();
    const bool requested = setup && setup->requestedModels().count(OnDeviceModel::summaries) > 0;
    const bool waits = setup && setup->modelWait().has_value();
    // Both are needed: a wait alone may concern another model, and a request alone does not mean
    // that something is being waited for. In either case the model's row is shown, as it is
    // without a setup.
    return requested && waits ? QStringLiteral("waiting") : QStringLiteral("modelRow");
}

QString WorkspacePage::summaryDownloadLine() const
{
    const SummaryAvailability a = availability();
    // The fraction is read only while downloading; any other kind shows 0%.
    const double fraction = a.kind == SummaryAvailability::Kind::downloading ? a.fraction : 0.0;
    // The percentage is cut, not rounded: 0.999 shows 99%, and 100% appears only at 1.0.
    return QStringLiteral("Getting summaries ready") + Labels::separator + QString::number(int(fraction * 100)) + QLatin1Char('%');
}

QString WorkspacePage::summaryWaitLine() const
{
    const ModelSetup* setup = m_workspace.modelSetup();
    QString line = setup && setup->modelWait() ? setup->modelWait()->line() : QString();
    // Must come before the change of the first letter, since an empty string has no character at
    // index 0.
    if (line.isEmpty())
        return {};
    // The line follows a separator in the middle of the text, so its first letter is lowered:
    // "Paused" would read "paused".
    line[0] = line[0].toLower();
    return QStringLiteral("Getting summaries ready") + Labels::separator + line;
}

QString WorkspacePage::summariseTitle() const
{
    // An error left by the last attempt turns the button into a retry; summarise() does the same
    // in both cases.
    return summaryError().isEmpty() ? QStringLiteral("Summarise") : QStringLiteral("Try again");
}

QString WorkspacePage::summaryScrollTarget() const
{
    // Set only at the tour's "recap" stop; at other stops and outside the tour it is empty.
    return touring() && m_workspace.tourStop() == QLatin1String("recap") ? QStringLiteral("follow-up") : QString();
}

void WorkspacePage::summarise()
{
    // Availability is not tested here; the views learn it from canSummariseAgain() and
    // summaryAction().
    if (live() && m_workspace.inputs().summaries)
        m_workspace.inputs().summaries->summarize(m_meeting, true, false);
}

void WorkspacePage::refreshAvailability()
{
    if (SummaryServicing* summaries = m_workspace.inputs().summaries)
        summaries->refreshAvailability([] {});
}

// --- A transcript that waits for the speech model ---------------------------------------------------------------

std::optional<TranscriptWait> WorkspacePage::waitingTranscript() const
{
    const CaptureServicing* capture = m_workspace.inputs().capture;
    // A transcript on file or a recording still running means there is nothing to wait for.
    if (!live() || !capture || m_meeting->transcriptFilename() || capture->isRecordingNow(m_meeting))
        return std::nullopt;
    const ModelSetup* setup = m_workspace.modelSetup();
    // Without a setup a default row state is passed, so the capture service's answer still counts.
    return transcriptWait(capture->transcriptWaits(m_meeting), setup ? setup->rowState(OnDeviceModel::whisper) : ModelRowState{});
}

QString WorkspacePage::transcriptWaitTitle() const
{
    const std::optional<TranscriptWait> w = waitingTranscript();
    return w ? w->title : QString();
}

QString WorkspacePage::transcriptWaitDetail() const
{
    const std::optional<TranscriptWait> w = waitingTranscript();
    return w ? w->detail : QString();
}

QString WorkspacePage::transcriptWaitAction() const
{
    const std::optional<TranscriptWait> w = waitingTranscript();
    return w ? w->action : QString();
}

QString WorkspacePage::summaryNoneDetail() const
{
    // The added sentence starts with a space because it is joined straight onto the wait's detail.
    if (const std::optional<TranscriptWait> w = waitingTranscript())
        return w->detail + QStringLiteral(" The summary follows the transcript.");
    return QStringLiteral("A saved transcript is needed to summarise this meeting.");
}

void WorkspacePage::downloadSpeechModel()
{
    // Does nothing without a setup. The same call serves the first download and a retry.
    if (ModelSetup* setup = m_workspace.modelSetup())
        setup->download(OnDeviceModel::whisper);
}

// --- Follow-up card ----------------------------------------------------------------------------------------------

QString WorkspacePage::followUpSubject() const { return m_followUp ? m_followUp->subject : QString(); }
QString WorkspacePage::followUpBody() const { return m_followUp ? m_followUp->body : QString(); }

QVariantList WorkspacePage::recipientFaces() const
{
    // Same keys as in faces(), so both lists have the same shape for the views.
    QVariantList out;
    if (m_followUp)
        for (const Person* p : m_followUp->recipients)
            out << QVariantMap{{QStringLiteral("email"), p->email()}, {QStringLiteral("name"), p->displayName()}};
    return out;
}

QString WorkspacePage::recipientLine() const
{
    if (!m_followUp)
        return {};
    // A mail without recipients still has a card, so this hint takes the place of the names; only
    // a missing mail gives an empty line.
    if (m_followUp->recipients.empty())
        return QStringLiteral("No attendees on record — add them when it opens");
    QStringList names;
    for (const Person* p : m_followUp->recipients)
        names << p->displayName();
    // Two recipients Ann and Ben read "To Ann, Ben".
    return QStringLiteral("To ") + names.join(QStringLiteral(", "));
}

QString WorkspacePage::followUpButtonTitle() const
{
    SummaryServicing* summaries = m_workspace.inputs().summaries;
    // The service names the button when there is one; the fixed text is the fallback.
    return summaries ? summaries->followUpButtonTitle() : QStringLiteral("Open in Mail");
}

std::optional<QString> WorkspacePage::recapText() const
{
    if (!m_followUp)
        return std::nullopt;
    return QStringLiteral("Subject: ") + m_followUp->subject + QStringLiteral("\n\n") + m_followUp->body;
}

void WorkspacePage::copyRecap()
{
    // The mail is built again now, so the copy is the text of this moment.
    recompute();
    // Read after the rebuild, which may have dropped the mail, for example when the summary is
    // gone. Nothing is copied then, and no status is set.
    const std::optional<QString> text = recapText();
    if (!text)
        return;
    Clipboard* clipboard = m_workspace.inputs().clipboard;
    // A missing clipboard and a failed write share one message, and the return keeps the success
    // status from replacing it.
    if (!clipboard || !clipboard->setText(*text)) {
        m_workspace.setStatus(QStringLiteral("Couldn't copy the recap — the clipboard is not available."), Workspace::StatusKind::error);
        return;
    }
    m_workspace.setStatus(QStringLiteral("Recap copied"), Workspace::StatusKind::ok);
}
