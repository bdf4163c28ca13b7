// The desktop's address books through Evolution Data Server on the test session's private bus: a contact added
// to the built-in local address book gives its photo by e-mail.
// GLib's headers use a name (signals) that Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libebook/libebook.h>
#pragma pop_macro("signals")

#include "platform/EdsAddressBook.h"

#include <gtest/gtest.h>

namespace {

// Adds a contact with an inline picture to the session's default address book; false when none opens.
bool addContact(const char* email, const QByteArray& picture)
{
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
    if (!registry)
        return false;
    ESource* source = e_source_registry_ref_default_address_book(registry);
    EClient* client = source ? e_book_client_connect_sync(source, 1, nullptr, nullptr) : nullptr;
    bool ok = false;
    if (client) {
        EContact* contact = e_contact_new();
        e_contact_set(contact, E_CONTACT_FULL_NAME, "Zoe Park");
        e_contact_set(contact, E_CONTACT_EMAIL_1, email);
        EContactPhoto* photo = e_contact_photo_new();
        photo->type = E_CONTACT_PHOTO_TYPE_INLINED;
        e_contact_photo_set_inlined(photo, reinterpret_cast<const guchar*>(picture.constData()), picture.size());
        e_contact_photo_set_mime_type(photo, "image/png");
        e_contact_set(contact, E_CONTACT_PHOTO, photo);
        e_contact_photo_free(photo);
        ok = e_book_client_add_contact_sync(E_BOOK_CLIENT(client), contact, E_BOOK_OPERATION_FLAG_NONE, nullptr,
                                            nullptr, nullptr);
        g_object_unref(contact);
        g_object_unref(client);
    }
    if (source)
        g_object_unref(source);
    g_object_unref(registry);
    return ok;
}

} // namespace

TEST(EdsAddressBookTest, PhotoOfAContactByEmail)
{
    if (qEnvironmentVariableIsEmpty("MIVO_TEST_EDS"))
        GTEST_SKIP() << "needs the address-book services of scripts/test-session";
    const QByteArray picture("\x89PNG\r\n\x1a\n-not-really-a-picture", 29);
    ASSERT_TRUE(addContact("zoe.park@example.com", picture));
    EdsAddressBook book;
    ASSERT_TRUE(book.authorized());
    // The look-up ignores the address's case; an unknown address has no photo.
    EXPECT_EQ(book.photoNow(QStringLiteral("Zoe.Park@Example.com")).value_or(QByteArray()), picture);
    EXPECT_FALSE(book.photoNow(QStringLiteral("nobody@example.com")).has_value());
}
