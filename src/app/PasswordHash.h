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
// Costs one argon2id check whatever the stored form, so that a failed login's time does not
// tell what the account stores (accounts::verifyPassword).
bool verifyPassword(const QString& typed, const QString& stored);

// The cost of that check for a name that has no account: an unknown name then takes as long
// as a known one with a wrong password.
void spendPasswordCheck(const QString& typed);

} // namespace app
