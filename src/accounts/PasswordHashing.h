#pragma once

// The password form of tblUser, without Qt, so that the program and the table tool store and
// check passwords alike. A stored password is a libsodium argon2id string
// ("$argon2id$v=19$..."), which carries its own salt and limits; a stored value in any other
// form is a clear password from an older file and is compared unchanged.
//
// Passwords are UTF-8 bytes here. Callers keep them in buffers they wipe (wipeSecret) once used.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace accounts {

// The salted one-way hash of the password (argon2id at the interactive limits), in libsodium's
// self-describing text form; empty when hashing was not possible (out of memory).
std::string hashPassword(std::string_view password);

// True when the stored value is in the hashed form.
bool isHashedPassword(std::string_view stored);

// Checks a typed password against a stored value: a hashed value with libsodium's check, a
// clear one exactly and case-sensitively, without an early exit on the first differing byte.
// Every call costs one argon2id check: a clear (or damaged) stored value is paid for with a
// check against a fixed hash, so that the time of a failed login does not tell what the
// account stores.
bool verifyPassword(std::string_view typed, std::string_view stored);

// The same one argon2id check, against a fixed hash that no password is known for: for a
// login whose name has no account, so that it takes as long as a wrong password for a name
// that has one.
void spendPasswordCheck(std::string_view typed);

// The argon2id check itself (typed password, NUL-terminated hashed form): true when they
// match. Replaceable, so that tests can see which checks a login makes; an empty function
// restores libsodium's. Returns the previous one.
using HashCheck = std::function<bool(std::string_view typed, const char* hashed)>;
HashCheck setHashCheck(HashCheck check);

// Overwrites the bytes with zeros in a way the compiler does not drop.
void wipeSecret(void* data, std::size_t size);
// Overwrites the whole buffer of the string, spare capacity included, then empties it.
void wipeSecret(std::string& secret);

} // namespace accounts
