#pragma once
#include "platform/Updater.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <openssl/evp.h>

// A throwaway Ed25519 key pair: signs test archives the way the release process signs real ones.
struct TestSigningKey {
    TestSigningKey()
    {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &key);
        EVP_PKEY_CTX_free(ctx);
    }
    ~TestSigningKey() { EVP_PKEY_free(key); }
    QByteArray publicBase64() const
    {
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &len);
        return QByteArray(reinterpret_cast<const char*>(raw), static_cast<int>(len)).toBase64();
    }
    QByteArray sign(const QByteArray& data) const
    {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key);
        unsigned char sig[64];
        size_t len = sizeof sig;
        EVP_DigestSign(md, sig, &len, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
        EVP_MD_CTX_free(md);
        return QByteArray(reinterpret_cast<const char*>(sig), static_cast<int>(len));
    }
    // The feed's signature of an update: its version and build together with the archive's bytes.
    QByteArray signUpdate(const QString& version, qint64 build, const QByteArray& archive) const
    {
        return sign(UpdateSignature::signedMessage(version, build, QCryptographicHash::hash(archive, QCryptographicHash::Sha256)));
    }
    TestSigningKey(const TestSigningKey&) = delete;
    TestSigningKey& operator=(const TestSigningKey&) = delete;
    EVP_PKEY* key = nullptr;
};
