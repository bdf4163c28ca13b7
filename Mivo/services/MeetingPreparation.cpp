/*
 * Gathers a meeting's material, has a research prompt written from it, and files an assistant's
 * talking points in the script. prepareForMeeting marks the key as running and starts run, which
 * awaits preparationInput, awaits the prompt hook, then stores and saves the text. The work spans
 * suspensions during which a meeting can be deleted, so it travels as a key and is fetched again.
 * Listeners read the running keys and error texts, which are updated before preparationChanged is
 * emitted. Talking points take a separate, synchronous path from the clipboard through the
 * addToTeleprompter hook.
 */
#include "services/MeetingPreparation.h"

#include "base/LogCategories.h"
#include "base/MivoError.h"
#include "platform/Clipboard.h"
#include "preferences/DesktopTexts.h"
#include "prep/TalkingPoints.h"
#include "prep/WebsitePeek.h"

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

namespace {

QString lastDomainPiece(const QString& email)
{
    const QStringList pieces = email.split(QLatin1Char('@'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.last();
}

// Repeated spaces yield no empty words, so the first and last entries that isMe compares are real
// words. A blank name gives an empty list.
QStringList lowerWords(const QString& name)
{
    QStringList words;
    for (const QString& w : name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words << w.toLower();
    return words;
}

QString withoutWww(QString host)
{
    host = host.toLower();
    host.remove(QStringLiteral("www."));
    return host;
}

} // namespace

MeetingPreparation::MeetingPreparation(Hooks hooks, QObject* parent) : QObject(parent), m_hooks(std::move(hooks))
{
    // A hook given by the owner replaces addToScript on the clipboard path. The fallback captures
    // this and is held in a member, so it ends with the object.
    if (!m_hooks.addToTeleprompter)
        m_hooks.addToTeleprompter = [this](const QString& text, Meeting* meeting) { return addToScript(text, meeting); };
}

const QSet<QString>& MeetingPreparation::genericEmailDomains()
{
    // Built once, on first use, so the returned reference stays valid. Entries are whole
    // lower-case domains: "mail.yahoo.com" is not covered by "yahoo.com".
    static const QSet<QString> domains = {
        QStringLiteral("gmail.com"),   QStringLiteral("googlemail.com"), QStringLiteral("icloud.com"),
        QStringLiteral("me.com"),      QStringLiteral("outlook.com"),    QStringLiteral("hotmail.com"),
        QStringLiteral("live.com"),    QStringLiteral("yahoo.com"),      QStringLiteral("proton.me"),
        QStringLiteral("protonmail.com"),
    };
    return domains;
}

QString MeetingPreparation::attendeeLine(const Person& person)
{
    const std::optional<QString>& name = person.name();
    const QString namePart = !name || name->isEmpty() || name->contains(QLatin1Char('@')) ? QStringLiteral("(name not given) ")
                                                                                        : person.displayName() + QLatin1Char(' ');
    const QString domain = person.email().contains(QLatin1Char('@')) ? lastDomainPiece(person.email()) : person.email();
    const QString company = genericEmailDomains().contains(domain) ? QString() : QStringLiteral(" — company domain: ") + domain;
    return QStringLiteral("- ") + namePart + QLatin1Char('<') + person.email() + QLatin1Char('>') + company;
}

bool MeetingPreparation::isMe(const Person& person) const
{
    // Without an account nobody is taken for the user, and preparationInput then lists everyone as
    // an attendee.
    const std::optional<GoogleAccount> account = m_hooks.account ? m_hooks.account() : std::nullopt;
    if (!account)
        return false;
    if (person.email().toLower() == account->email.toLower())
        return true;
    if (!account->name)
        return false;
    // The address did not match, so names decide, as people also join from a second address. The
    // first words must be equal in any case.
    const QStringList mine = lowerWords(*account->name);
    const QStringList theirs = lowerWords(person.displayName());
    if (mine.isEmpty() || theirs.isEmpty() || mine.first() != theirs.first())
        return false;
    // Middle names are ignored: "Ana Maria Ruiz" matches "Ana Ruiz" but not "Ana Costa". When
    // either side has a single word there is no surname to compare, so "Ana" matches "Ana Ruiz".
    if (mine.size() >= 2 && theirs.size() >= 2)
        return mine.last() == theirs.last();
    return true;
}

void MeetingPreparation::prepareForMeeting(Meeting* meeting)
{
    // A request for a meeting already being prepared is dropped silently. The key must be in the
    // set before run starts, because run removes it at its end and may get there without
    // suspending.
    if (!meeting || m_preparing.contains(meeting->key()))
        return;
    m_preparing.insert(meeting->key());
    m_errors.erase(meeting->key());
    emit preparationChanged();
    m_hooks.setStatus(StatusMessage::neutral(QStringLiteral("Preparing on ") + DesktopTexts::thisComputer() + QStringLiteral("…")));
    run(meeting->key());
}

// The key is a by-value parameter so that the coroutine frame owns it; a reference could dangle
// after the first suspension.
QCoro::Task<> MeetingPreparation::run(QString key)
{
    QPointer<MeetingPreparation> self(this);
    // Arguments of awaited calls are built first: g++ 12 destroys temporaries of a co_await expression twice.
    QCoro::Task<std::optional<PreparationInput>> gathering = preparationInput(key);
    std::optional<PreparationInput> input = co_await std::move(gathering);
    if (!self)
        co_return;
    // Stays null when there was no input, which run treats as a deleted meeting and not as a
    // failure: no error text is stored.
    std::exception_ptr error;
    QString prompt;
    if (input) {
        try {
            QCoro::Task<QString> writing = m_hooks.prompt(*input);
            prompt = co_await std::move(writing);
        } catch (...) {
            error = std::current_exception();
        }
    }
    // The object may have been destroyed during the await, so this check must come before m_hooks
    // or any other member is used.
    if (!self)
        co_return;
    // The meeting may have been deleted while the sites were read or the model wrote: look it up again.
    Meeting* meeting = input ? m_hooks.fetch(key) : nullptr;
    if (!meeting) {
        qCInfo(lcPrepPrompt).noquote() << QStringLiteral("meeting gone, nothing stored");
    } else if (!error) {
        // A copy, not a reference, because the setter on the next line overwrites the value that a
        // failed save has to bring back.
        const std::optional<QString> before = meeting->preparationPrompt();
        meeting->setPreparationPrompt(prompt.trimmed());
        if (!m_hooks.save()) {
            // Never announced as ready: the earlier prompt (or none) stays, and the card offers to try again.
            meeting->setPreparationPrompt(before);
            const QString text = QStringLiteral("Couldn't save the preparation prompt. Try again.");
            m_errors[key] = text;
            m_hooks.setStatus(StatusMessage::error(text));
            qCInfo(lcPrepPrompt).noquote() << QStringLiteral("failed — the library did not save the prompt");
            m_preparing.remove(key);
            emit preparationChanged();
            co_return;
        }
        m_hooks.setStatus(StatusMessage::ok(QStringLiteral("Meeting preparation is ready")));
        qCInfo(lcPrepPrompt).noquote() << QStringLiteral("ready for ") + meeting->title() + QStringLiteral(" (") +
                                              QString::number(input->websites.size()) + QStringLiteral(" site(s) read)");
    } else {
        const QString text = friendly(error);
        m_errors[key] = text;
        m_hooks.setStatus(StatusMessage::error(text));
        QString description;
        // Rethrown to reach what(): the log gets the technical text while the user saw the
        // friendly one. An exception of another type has no what(), so the friendly text is
        // logged.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            description = QString::fromUtf8(e.what());
        } catch (...) {
            description = text;
        }
        qCInfo(lcPrepPrompt).noquote() << QStringLiteral("failed — ") + description;
    }
    // Removed before the signal, so a listener that reads preparingPromptKeys no longer finds this
    // meeting.
    m_preparing.remove(key);
    emit preparationChanged();
}

QCoro::Task<std::optional<PreparationInput>> MeetingPreparation::preparationInput(QString key)
{
    Meeting* meeting = m_hooks.fetch(key);
    if (!meeting)
        co_return std::nullopt;
    const QLocale locale;
    // The user is kept out of the attendee lines and the company domains, but the user's own
    // entries still supply the domains in `own`.
    std::vector<Person*> others, mine;
    for (Person* p : meeting->people())
        (isMe(*p) ? mine : others).push_back(p);

    PreparationInput input;
    for (Person* p : others)
        input.attendees << attendeeLine(*p);
    input.notes = PreparationInput::cleanedNotes(meeting->notes());

    QStringList linkLocations;
    std::vector<std::pair<QString, QString>> links; // name, location
    for (Resource* r : meeting->resources()) {
        if (r->kindRaw() == QLatin1String("link")) {
            links.emplace_back(r->name(), r->location());
            linkLocations << r->location();
        }
    }
    // Lower-cased domains of the user, from the invite and from the signed-in account; both are
    // needed because the user may be invited under another address.
    QSet<QString> own;
    for (Person* p : mine)
        own.insert(lastDomainPiece(p->email()).toLower());
    if (const std::optional<GoogleAccount> account = m_hooks.account ? m_hooks.account() : std::nullopt)
        own.insert(lastDomainPiece(account->email).toLower());
    QStringList companyDomains;
    for (Person* p : others) {
        const QString domain = lastDomainPiece(p->email());
        if (!genericEmailDomains().contains(domain.toLower()))
            companyDomains << domain;
    }
    const QList<QUrl> candidates = WebsitePeek::candidates(linkLocations, meeting->notes(), companyDomains, own, 2);
    if (!candidates.isEmpty())
        m_hooks.setStatus(StatusMessage::neutral(candidates.size() == 1 ? QStringLiteral("Reading their website…")
                                                                        : QStringLiteral("Reading their websites…")));
    // Everything still needed from the meeting is copied before the await, because the pointer may
    // dangle once the site reads return.
    const QString title = meeting->title();
    const std::optional<QDateTime> start = meeting->startDate();
    const std::optional<Brief> brief = m_hooks.brief ? m_hooks.brief(meeting) : std::nullopt;

    QPointer<MeetingPreparation> self(this);
    const FetchPolicy policy = m_hooks.policy;
    QCoro::Task<std::vector<WebsiteDigest>> reading = WebsitePeek::digests(candidates, policy);
    input.websites = co_await std::move(reading);
    // The meeting may be gone after the reads: nothing of it is used from here on but what was copied above.
    if (!self || !m_hooks.fetch(key))
        co_return std::nullopt;

    for (const QUrl& c : candidates) {
        const bool read = std::any_of(input.websites.begin(), input.websites.end(),
                                      [&](const WebsiteDigest& d) { return d.url.host() == c.host() || d.url == c; });
        if (!read)
            input.unreadSites << c;
    }
    QSet<QString> candidateHosts;
    for (const QUrl& c : candidates)
        if (!c.host().isEmpty())
            candidateHosts.insert(withoutWww(c.host()));
    for (const auto& [name, location] : links) {
        if (WebsitePeek::isMeetingPlatform(location))
            continue;
        const QUrl url(location, QUrl::StrictMode);
        if (url.isValid() && !url.host().isEmpty() && candidateHosts.contains(withoutWww(url.host())))
            continue;
        input.links << QStringLiteral("- ") + name + QStringLiteral(": ") + location;
    }
    if (brief) {
        QStringList lines;
        if (brief->headline)
            lines << *brief->headline;
        for (const QString& task : brief->pending)
            lines << QStringLiteral("Still pending: ") + task;
        input.previous = lines.join(QLatin1Char('\n'));
    }
    input.title = title;
    input.when = start ? locale.toString(*start, locale.dateFormat(QLocale::LongFormat) + QLatin1Char(' ') +
                                                     locale.timeFormat(QLocale::ShortFormat))
                       : QString();
    co_return input;
}

void MeetingPreparation::copyPreparationPrompt(Meeting* meeting)
{
    if (!meeting)
        return;
    // Without a prompt or a clipboard this starts a preparation instead. That run stores its
    // prompt but does not copy it, so copying takes a second call.
    const std::optional<QString>& prompt = meeting->preparationPrompt();
    if (prompt && !prompt->isEmpty() && m_hooks.clipboard) {
        m_hooks.clipboard->setText(*prompt);
        m_hooks.setStatus(StatusMessage::ok(QStringLiteral("Preparation prompt copied")));
        return;
    }
    prepareForMeeting(meeting);
}

bool MeetingPreparation::addTalkingPointsFromClipboard(Meeting* meeting)
{
    const QString text = m_hooks.clipboard ? m_hooks.clipboard->text() : QString();
    if (text.isEmpty()) {
        m_hooks.setStatus(StatusMessage::neutral(QStringLiteral("Copy the assistant's talking points first")));
        return false;
    }
    // Tested again after cleaning, because a non-empty clipboard can hold nothing usable; the two
    // cases give the user different messages.
    const QString cleaned = TalkingPoints::cleaned(text);
    if (cleaned.isEmpty()) {
        m_hooks.setStatus(StatusMessage::neutral(QStringLiteral("Nothing to add — copy the talking points first")));
        return false;
    }
    return m_hooks.addToTeleprompter(cleaned, meeting);
}

bool MeetingPreparation::addToScript(const QString& raw, Meeting* meeting)
{
    if (!meeting)
        return false;
    // Matches a stamp such as "9:05 AM — " at the very start of the text; stamps further down
    // stay.
    static const QRegularExpression stamp(QStringLiteral("^\\d{1,2}:\\d{2} (AM|PM) — "));
    QString text = raw;
    text.remove(stamp);
    // Compared after the stamp is gone, so the same text copied at another time is recognised.
    // This is a substring test: text inside a longer paragraph counts as present, and so does an
    // empty text.
    if (meeting->script().contains(text)) {
        m_hooks.setStatus(StatusMessage::neutral(QStringLiteral("Already in the teleprompter")));
        return false;
    }
    const QString script = meeting->script().trimmed();
    // The old script is trimmed first, so exactly one blank line separates the paragraphs.
    meeting->setScript(script.isEmpty() ? text : script + QStringLiteral("\n\n") + text);
    m_hooks.save();
    m_hooks.setStatus(StatusMessage::ok(QStringLiteral("Added to the teleprompter")));
    return true;
}
