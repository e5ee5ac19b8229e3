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

// Made once from random bytes that were then dropped, at the limits hashPassword uses, so that
// checking it costs what checking a stored password costs.
constexpr char FixedHash[] =
    "$argon2id$v=19$m=65536,t=2,p=1$xn/iAMZYJ/TSG4CR/HydtA$1Tyt4ILr3qsmcUtgHyaO5H8e+pc/7N5tCSb9NjqUn6g";

bool sodiumCheck(std::string_view typed, const char* hashed)
{
    return crypto_pwhash_str_verify(hashed, typed.data(), typed.size()) == 0;
}

HashCheck& currentHashCheck()
{
    static HashCheck check = sodiumCheck;
    return check;
}

bool checkHash(std::string_view typed, const char* hashed)
{
    return sodiumReady() && currentHashCheck()(typed, hashed);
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
    if (isHashedPassword(stored) && stored.size() < crypto_pwhash_STRBYTES) {
        // libsodium reads the stored form up to its terminating NUL.
        char hashed[crypto_pwhash_STRBYTES] = {};
        std::memcpy(hashed, stored.data(), stored.size());
        return checkHash(typed, hashed);
    }
    spendPasswordCheck(typed);
    if (isHashedPassword(stored))
        return false; // too long to be a hash libsodium wrote: damaged
    return typed.size() == stored.size() && sodium_memcmp(typed.data(), stored.data(), typed.size()) == 0;
}

void spendPasswordCheck(std::string_view typed)
{
    checkHash(typed, FixedHash);
}

HashCheck setHashCheck(HashCheck check)
{
    HashCheck previous = std::move(currentHashCheck());
    currentHashCheck() = check ? std::move(check) : HashCheck(sodiumCheck);
    return previous;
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
