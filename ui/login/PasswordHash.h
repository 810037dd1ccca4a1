#pragma once

#include <QString>

// Login passwords as they are kept in the users table: a salted
// PBKDF2-HMAC-SHA256 hash, never the password itself. The stored form fits
// the table's 50-character column:
//   "P1$" + 16 characters of salt (12 bytes, Base64) + "$" + 28 characters of
//   derived key (21 bytes, Base64)
// The tag "P1" fixes the iteration count, so a later tag can raise it.
namespace PasswordHash {

// A new stored form of the password, with a fresh random salt.
QString Hash(const QString &password);
// True when the stored text has the form of a hash (anything else is a
// password kept in clear by an older installation).
bool IsHash(const QString &stored);
// True when the password gives the stored hash. A stored text that is not a
// hash is compared as it stands, exactly (such a row is rewritten as a hash
// at its next successful login). Comparison takes the same time wherever the
// texts differ.
bool Matches(const QString &password, const QString &stored);

// For the test harness only, never called by a program: later hashes of this
// process use the given (low) iteration count and carry the tag "T1" instead
// of "P1", so a test can make and check many users quickly while a real "P1"
// hash (the shipped superuser's) is still checked at its full count. Without
// this call a "T1" text is no hash (compared as clear text, as any other).
void SetTestIterations(int iterations);

} // namespace PasswordHash
