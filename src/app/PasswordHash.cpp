#include "app/PasswordHash.h"

#include "accounts/PasswordHashing.h"

#include <QByteArray>

#include <string_view>

namespace app {

namespace {

// The UTF-8 form of a secret, wiped when it goes out of scope.
class SecretUtf8 {
public:
    explicit SecretUtf8(const QString& text) : m_bytes(text.toUtf8()) {}
    ~SecretUtf8() { accounts::wipeSecret(m_bytes.data(), static_cast<size_t>(m_bytes.size())); }
    SecretUtf8(const SecretUtf8&) = delete;
    SecretUtf8& operator=(const SecretUtf8&) = delete;

    std::string_view bytes() const { return std::string_view(m_bytes.constData(), size_t(m_bytes.size())); }

private:
    QByteArray m_bytes;
};

} // namespace

// The hashing itself is shared with the table tool (accounts/PasswordHashing.h); this side
// only turns the window's text into UTF-8 and wipes that copy again.
QString hashPassword(const QString& password)
{
    const SecretUtf8 secret(password);
    return QString::fromStdString(accounts::hashPassword(secret.bytes()));
}

bool isHashedPassword(const QString& stored)
{
    return accounts::isHashedPassword(stored.toStdString());
}

bool verifyPassword(const QString& typed, const QString& stored)
{
    const SecretUtf8 secret(typed);
    // A stored clear password is a secret too.
    const SecretUtf8 storedBytes(stored);
    return accounts::verifyPassword(secret.bytes(), storedBytes.bytes());
}

void spendPasswordCheck(const QString& typed)
{
    const SecretUtf8 secret(typed);
    accounts::spendPasswordCheck(secret.bytes());
}

} // namespace app
