/*
 * Hashes and checks passwords through libsodium and wipes the buffers that held them. Hashing and
 * checking a hashed value first need sodiumReady to succeed; the prefix test then decides which of
 * two comparisons verifyPassword makes.
 */
#include "accounts/PasswordHashing.h"

#include <sodium.h>

#include <cstring>

namespace accounts {

namespace {

bool sodiumReady()
{
    // The local static runs sodium_init once, on first use; it returns 1 when the library is
    // already initialised, so only a negative result is failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::string hashPassword(std::string_view password)
{
    if (!sodiumReady())
        return std::string();
    char hashed[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hashed, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::string();
    return std::string(hashed);
}

bool isHashedPassword(std::string_view stored)
{
    return stored.starts_with("$argon2id$") || stored.starts_with("$argon2i$");
}

bool verifyPassword(std::string_view typed, std::string_view stored)
{
    if (isHashedPassword(stored)) {
        // libsodium reads the stored form up to its terminating NUL.
        if (!sodiumReady() || stored.size() >= crypto_pwhash_STRBYTES)
            return false;
        // The zero fill supplies the terminating NUL: the length check above leaves at least one
        // byte after the copied text.
        char hashed[crypto_pwhash_STRBYTES] = {};
        std::memcpy(hashed, stored.data(), stored.size());
        return crypto_pwhash_str_verify(hashed, typed.data(), typed.size()) == 0;
    }
    return typed.size() == stored.size() && sodium_memcmp(typed.data(), stored.data(), typed.size()) == 0;
}

void wipeSecret(void* data, std::size_t size)
{
    if (data && size > 0)
        sodium_memzero(data, size);
}

void wipeSecret(std::string& secret)
{
    // Growing to the capacity reallocates nothing, and makes the spare bytes ours to overwrite.
    secret.resize(secret.capacity());
    wipeSecret(secret.data(), secret.size());
    secret.clear();
}

} // namespace accounts
