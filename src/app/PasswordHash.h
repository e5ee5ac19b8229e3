#pragma once

// Passwords are stored as libsodium argon2id strings ("$argon2id$v=19$..."); a stored value
// in any other form is a clear password from an older file and is compared unchanged.

#include <QString>

namespace app {

// The salted one-way hash of the password, in libsodium's self-describing text form (argon2id
// at the interactive limits); empty when hashing was not possible (out of memory).
QString hashPassword(const QString& password);

// True when the stored value is in the hashed form.
bool isHashedPassword(const QString& stored);

// Checks a typed password against a stored value: a hashed value with libsodium's check, a
// clear one exactly and case-sensitively.
bool verifyPassword(const QString& typed, const QString& stored);

} // namespace app
