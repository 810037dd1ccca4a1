/*
 * Turns a login password into a salted text and checks a password against one. Hash draws a salt,
 * derives a key with it and joins tag, salt and key; Matches takes salt and key out again, repeats
 * the derivation with the count the tag implies and compares. The process-wide test count decides
 * which tag Hash writes and whether the test tag is recognised.
 */
#include "PasswordHash.h"

#include "platform/base/NukError.h"

#include <QByteArray>
#include <QRegularExpression>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

const QString kTag = QStringLiteral("P1$");
// The count is not stored in the text, so changing it under the same tag would make every existing
// hash fail to match.
constexpr int kIterations = 210000;
const QString kTestTag = QStringLiteral("T1$");
// Zero unless the test harness asked for quick hashes.
int g_testIterations = 0;
// Both sizes are multiples of three, so their Base64 has no padding, which the pattern in IsHash
// would refuse.
constexpr int kSaltBytes = 12;
constexpr int kKeyBytes = 21;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        throw NukError(QStringLiteral("Password hashing failed"));
    return key;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace

namespace PasswordHash {

QString Hash(const QString &password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), kSaltBytes) != 1)
        throw NukError(QStringLiteral("No random bytes for a password salt"));
    const bool quick = g_testIterations > 0;
    return (quick ? kTestTag : kTag) + QString::fromLatin1(salt.toBase64()) + QLatin1Char('$')
        + QString::fromLatin1(derive(password, salt, quick ? g_testIterations : kIterations).toBase64());
}

bool IsHash(const QString &stored)
{
    static const QRegularExpression form(QStringLiteral("^[PT]1\\$[A-Za-z0-9+/]{16}\\$[A-Za-z0-9+/]{28}$"));
    return form.match(stored).hasMatch() && (stored.startsWith(kTag) || g_testIterations > 0);
}

void SetTestIterations(int iterations)
{
    // At least 1, because zero means that quick hashing is off.
    g_testIterations = qMax(1, iterations);
}

bool Matches(const QString &password, const QString &stored)
{
    if (!IsHash(stored))
        return sameBytes(password.toUtf8(), stored.toUtf8());
    // Positions 0 to 2 hold the tag, 3 to 18 the salt and 19 the dollar sign, so the key starts at
    // 20.
    const QByteArray salt = QByteArray::fromBase64(stored.mid(3, 16).toLatin1());
    const QByteArray key = QByteArray::fromBase64(stored.mid(20).toLatin1());
    return sameBytes(derive(password, salt, stored.startsWith(kTag) ? kIterations : g_testIterations), key);
}

} // namespace PasswordHash
