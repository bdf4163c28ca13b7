/*
 * Turns the meeting keys and encoded attachment texts that views pass in into live meetings and
 * parsed attachments, then hands the work to the script commands, the meeting store or the
 * desktop's opener. The keyed calls share one lookup, so an empty key, an unknown one and a
 * deleted meeting all end as a null meeting; a link still opens then, whereas a file does not.
 * Notices raised by the commands leave again as this object's own signal.
 */
#include "prompter/Prompter.h"

#include "base/LogCategories.h"
#include "library/MeetingStore.h"

#include <QDesktopServices>
#include <QRegularExpression>

Prompter::Prompter(Inputs inputs, QObject* parent)
    : QObject(parent), m_in(std::move(inputs)), m_commands({.status = m_in.status, .library = m_in.library})
{
    connect(&m_commands, &PrompterCommands::noticeWanted, this, &Prompter::noticeWanted);
    // Filling in a default here lets open() call the opener without a check; calling an empty
    // std::function would throw.
    if (!m_in.openAddress)
        m_in.openAddress = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

Meeting* Prompter::meeting(const QString& key) const
{
    if (!m_in.store || key.isEmpty())
        return nullptr;
    Meeting* m = m_in.store->fetch(key);
    // A meeting marked deleted counts as missing, so no keyed command edits or shows it.
    return m && !m->isDeleted() ? m : nullptr;
}

bool Prompter::addToTeleprompter(const QString& text, const QString& meetingKey)
{
    return m_commands.addToTeleprompter(text, meeting(meetingKey));
}

void Prompter::showInNotch(const QString& meetingKey)
{
    if (Meeting* m = meeting(meetingKey))
        emit islandArmWanted(m);
}

void Prompter::openAttachment(const QString& encoded, const QString& meetingKey)
{
    if (const auto attachment = ScriptSpan::Attachment::parse(encoded))
        open(*attachment, meeting(meetingKey));
}

void Prompter::open(const ScriptSpan::Attachment& attachment, Meeting* meeting)
{
    QUrl address;
    if (attachment.kind == ScriptSpan::Kind::link) {
        // Strict mode leaves a malformed address invalid instead of repairing it, so the validity
        // check below can refuse it.
        const QUrl url(attachment.target, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        const bool web = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
        const bool mail = scheme == QLatin1String("mailto") && !url.path().isEmpty();
        if (!url.isValid() || !(web || mail)) {
            qCInfo(lcPrompter).noquote() << QStringLiteral("not opening a link of scheme \"") + scheme + QStringLiteral("\"");
            return;
        }
        address = url;
    } else if (attachment.kind == ScriptSpan::Kind::file) {
        const Resource* r = PrompterCommands::resource(attachment, meeting);
        // A missing resource and a missing store both end in nullopt, so past the next check `r`
        // is known to be non-null.
        const std::optional<QUrl> url = r && m_in.store ? m_in.store->fileURL(r) : std::nullopt;
        if (!url)
            return;
        // A link resource opens only as a web address; a file only as a file in the library's folders.
        if (r->isLink() ? !(url->scheme() == QLatin1String("http") || url->scheme() == QLatin1String("https")) : !url->isLocalFile())
            return;
        address = *url;
    } else {
        return;
    }
    if (!m_in.openAddress(address))
        qCWarning(lcPrompter).noquote() << QStringLiteral("could not open ") +
                                               (address.isLocalFile() ? address.fileName() : address.host());
}

QString Prompter::symbol(const QString& encoded, const QString& meetingKey) const
{
    const auto attachment = ScriptSpan::Attachment::parse(encoded);
    // Text that does not parse gets the same symbol as a file whose resource is not found.
    return attachment ? PrompterCommands::symbol(*attachment, meeting(meetingKey)) : QStringLiteral("doc.fill");
}

QString Prompter::addFile(const QUrl& file, const QString& meetingKey)
{
    Meeting* m = meeting(meetingKey);
    if (!m || !m_in.store)
        return {};
    const QString scheme = file.scheme().toLower();
    // A web address becomes a link resource; any other address goes to the store as a file. A null
    // result from either is returned as "".
    Resource* r = (scheme == QLatin1String("http") || scheme == QLatin1String("https")) ? m_in.store->addLink(file, std::nullopt, m)
                                                                                           : m_in.store->addFile(file, m);
    return r ? r->idText() : QString();
}

void Prompter::ensureLinkResource(const QString& address, const QString& meetingKey)
{
    Meeting* m = meeting(meetingKey);
    const QUrl url(address);
    // The host test keeps out addresses without one, such as a mail address or a bare word.
    if (!m || !m_in.store || !url.isValid() || url.host().isEmpty())
        return;
    // "/Docs/" and "docs" both become "docs", so two addresses that differ in case or end slashes
    // count as one link.
    const auto keyOf = [](const QString& text) {
        QString k = text.toLower();
        while (k.startsWith(QLatin1Char('/')))
            k.remove(0, 1);
        while (k.endsWith(QLatin1Char('/')))
            k.chop(1);
        return k;
    };
    const QString wanted = keyOf(url.toString(QUrl::FullyEncoded));
    for (const Resource* r : m->resources())
        if (r->isLink() && keyOf(r->location()) == wanted)
            return;
    m_in.store->addLink(url, std::nullopt, m);
}

QString Prompter::normalisedLink(const QString& typed)
{
    static const QRegularExpression edges(QStringLiteral("^[\\h]+|[\\h]+$"));
    QString out = QString(typed).remove(edges);
    if (!out.contains(QStringLiteral("://")))
        out.prepend(QStringLiteral("https://"));
    return out;
}

bool Prompter::linkAttachable(const QString& typed)
{
    static const QRegularExpression edges(QStringLiteral("^[\\h]+|[\\h]+$"));
    return !QString(typed).remove(edges).isEmpty();
}
