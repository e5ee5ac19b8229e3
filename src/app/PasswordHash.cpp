#include "app/PasswordHash.h"

#include <QByteArray>

#include <sodium.h>

namespace app {

namespace {

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The UTF-8 form of a secret, wiped when it goes out of scope.
class SecretUtf8 {
public:
    explicit SecretUtf8(const QString& text) : m_bytes(text.toUtf8()) {}
    ~SecretUtf8() { sodium_memzero(m_bytes.data(), static_cast<size_t>(m_bytes.size())); }
    SecretUtf8(const SecretUtf8&) = delete;
    SecretUtf8& operator=(const SecretUtf8&) = delete;

    const char* data() const { return m_bytes.constData(); }
    size_t size() const { return static_cast<size_t>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

} // namespace

QString hashPassword(const QString& password)
{
    if (!sodiumReady())
        return QString();
    const SecretUtf8 secret(password);
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QString();
    return QString::fromLatin1(hashed);
}

bool isHashedPassword(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool verifyPassword(const QString& typed, const QString& stored)
{
    const SecretUtf8 secret(typed);
    if (isHashedPassword(stored)) {
        const QByteArray hashed = stored.toUtf8();
        if (!sodiumReady() || hashed.size() >= qsizetype(crypto_pwhash_STRBYTES))
            return false;
        return crypto_pwhash_str_verify(hashed.constData(), secret.data(), secret.size()) == 0;
    }
    // A clear password from an older file: compared exactly, without an early exit on the
    // first differing byte.
    const SecretUtf8 clear(stored);
    return secret.size() == clear.size() && sodium_memcmp(secret.data(), clear.data(), secret.size()) == 0;
}

} // namespace app
