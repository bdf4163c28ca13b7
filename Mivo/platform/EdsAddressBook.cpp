// Evolution Data Server and GLib first: their headers use a name (signals) that Qt defines as a macro, which is set
// aside around them too, for a batch of sources compiled together may have read Qt's headers already.
#pragma push_macro("signals")
#undef signals
#include <libebook/libebook.h>
#include <libedataserver/libedataserver.h>
#pragma pop_macro("signals")

#include "platform/EdsAddressBook.h"

#include "base/LogCategories.h"

#include <QFile>
#include <QUrl>
#include <vector>

namespace {
// A picture larger than this is not read from a file a contact points at.
constexpr qint64 maxPictureBytes = 5 * 1024 * 1024;
} // namespace

struct EdsAddressBook::Private {
    ESourceRegistry* registry = nullptr;
    std::vector<EBookClient*> clients;
    bool opened = false;
    ~Private()
    {
        for (EBookClient* c : clients)
            g_object_unref(c);
        if (registry)
            g_object_unref(registry);
    }
};

EdsAddressBook::EdsAddressBook() : d(std::make_unique<Private>()) { m_authorized = connect(); }

EdsAddressBook::~EdsAddressBook() = default;

bool EdsAddressBook::connect()
{
    if (!d->registry) {
        GError* error = nullptr;
        d->registry = e_source_registry_new_sync(nullptr, &error);
        if (!d->registry) {
            qCInfo(lcPhoto).noquote() << QStringLiteral("the address books do not answer — ") +
                                                QString::fromUtf8(error ? error->message : "no registry");
            if (error)
                g_error_free(error);
            return false;
        }
    }
    for (EBookClient* c : d->clients)
        g_object_unref(c);
    d->clients.clear();
    d->opened = false;
    GList* sources = e_source_registry_list_enabled(d->registry, E_SOURCE_EXTENSION_ADDRESS_BOOK);
    const bool any = sources != nullptr;
    g_list_free_full(sources, g_object_unref);
    return any;
}

void EdsAddressBook::openBooks()
{
    // Opened at the first look-up, not at launch: an address book whose account is offline waits up to a second.
    if (d->opened || !d->registry)
        return;
    d->opened = true;
    GList* sources = e_source_registry_list_enabled(d->registry, E_SOURCE_EXTENSION_ADDRESS_BOOK);
    for (GList* l = sources; l; l = l->next) {
        GError* error = nullptr;
        EClient* client = e_book_client_connect_sync(E_SOURCE(l->data), 1, nullptr, &error);
        if (client)
            d->clients.push_back(E_BOOK_CLIENT(client));
        else if (error)
            g_error_free(error);
    }
    g_list_free_full(sources, g_object_unref);
}

QCoro::Task<bool> EdsAddressBook::requestAccess()
{
    m_authorized = connect();
    co_return m_authorized;
}

std::optional<QByteArray> EdsAddressBook::photoNow(const QString& email)
{
    if (!m_authorized || email.isEmpty())
        return std::nullopt;
    openBooks();
    const QByteArray address = email.toLower().toUtf8();
    EBookQuery* query = e_book_query_field_test(E_CONTACT_EMAIL, E_BOOK_QUERY_IS, address.constData());
    gchar* sexp = e_book_query_to_string(query);
    e_book_query_unref(query);
    std::optional<QByteArray> found;
    for (EBookClient* client : d->clients) {
        GSList* contacts = nullptr;
        if (!e_book_client_get_contacts_sync(client, sexp, &contacts, nullptr, nullptr))
            continue;
        for (GSList* l = contacts; l && !found; l = l->next) {
            auto* photo = static_cast<EContactPhoto*>(e_contact_get(E_CONTACT(l->data), E_CONTACT_PHOTO));
            if (!photo)
                continue;
            if (photo->type == E_CONTACT_PHOTO_TYPE_INLINED) {
                gsize length = 0;
                const guchar* data = e_contact_photo_get_inlined(photo, &length);
                if (data && length > 0)
                    found = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
            } else if (const gchar* uri = e_contact_photo_get_uri(photo)) {
                // Only a picture on this computer; a web address is never fetched from here.
                const QUrl url(QString::fromUtf8(uri));
                QFile file(url.toLocalFile());
                if (url.isLocalFile() && file.size() <= maxPictureBytes && file.open(QIODevice::ReadOnly))
                    found = file.readAll();
            }
            e_contact_photo_free(photo);
        }
        g_slist_free_full(contacts, g_object_unref);
        if (found)
            break;
    }
    g_free(sexp);
    return found;
}

QCoro::Task<std::optional<QByteArray>> EdsAddressBook::photoData(QString email) { co_return photoNow(email); }
