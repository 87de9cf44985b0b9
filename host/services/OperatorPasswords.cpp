/*
 * Hashes operator passwords in libsodium's Argon2id string form, checks a typed password against a
 * stored hash, vets new passwords and clears them from memory. libsodium is initialised once, on
 * first use, before any hash or check.
 */
#include "OperatorPasswords.h"

#include <sodium.h>

namespace OperatorPasswords {

namespace {

// Three passes over 32 MiB: 0.1-0.15 s a check on a busy build machine, slow enough to make
// guessing from a copy of tbzyda costly, fast enough that a sign-on does not wait.
constexpr unsigned long long kOps = 3;
constexpr size_t kMem = 32u * 1024u * 1024u;
constexpr qsizetype kMaxPassword = 128;

bool ready()
{
    // A static local runs sodium_init() once, thread-safely, and keeps the outcome; a failure is
    // never retried.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

QString hash(const QByteArray &password, QString *error)
{
    // The hash text, which is STRBYTES less its terminating null, must fit in kHashWidth
    // characters.
    static_assert(crypto_pwhash_STRBYTES <= kHashWidth + 1);
    if (!ready()) {
        *error = QStringLiteral("密码库无法初始化");
        return QString();
    }
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.constData(),
                              static_cast<unsigned long long>(password.size()), kOps, kMem,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        *error = QStringLiteral("计算密码摘要时内存不足");
        return QString();
    }
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QByteArray &password)
{
    const QByteArray s = stored.trimmed().toLatin1();
    // A stored text of STRBYTES or more would leave no room for the null the verifier needs, so it
    // matches nothing; the zero-filled buffer supplies that null.
    if (s.isEmpty() || s.size() >= crypto_pwhash_STRBYTES || !ready())
        return false;
    char text[crypto_pwhash_STRBYTES] = {};
    std::copy(s.begin(), s.end(), text);
    return crypto_pwhash_str_verify(text, password.constData(),
                                    static_cast<unsigned long long>(password.size())) == 0;
}

QString refusal(const QByteArray &password)
{
    if (password.isEmpty())
        return QStringLiteral("密码不能为空");
    if (password.size() > kMaxPassword)
        return QStringLiteral("密码不能超过 %1 个字节").arg(kMaxPassword);
    return QString();
}

void wipe(QByteArray &password)
{
    if (!password.isEmpty())
        sodium_memzero(password.data(), static_cast<size_t>(password.size()));
    password.clear();
}

} // namespace OperatorPasswords
