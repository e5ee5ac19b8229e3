#pragma once

// The password form of tblUser, without Qt, so that the program and the table tool store and
// check passwords alike. A stored password is a libsodium argon2id string
// ("$argon2id$v=19$..."), which carries its own salt and limits; a stored value in any other
// form is a clear password from an older file and is compared unchanged.
//
// Passwords are UTF-8 bytes here. Callers keep them in buffers they wipe (wipeSecret) once used.

#include <cstddef>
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
bool verifyPassword(std::string_view typed, std::string_view stored);

// Overwrites the bytes with zeros in a way the compiler does not drop.
void wipeSecret(void* data, std::size_t size);
// Overwrites the whole buffer of the string, spare capacity included, then empties it.
void wipeSecret(std::string& secret);

} // namespace accounts
