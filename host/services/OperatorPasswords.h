#pragma once
// Operators' passwords as the host keeps them in tbzyda.f_kl: an Argon2id hash string
// (libsodium's crypto_pwhash_str form, salt and cost inside), never the typed text. An
// empty f_kl is an operator who has no password yet and must set one at the next sign-on.

#include <QByteArray>
#include <QString>

namespace OperatorPasswords {

/// Longest hash string stored (f_kl's width).
inline constexpr int kHashWidth = 128;

/// The hash string of password, or the empty text with *error set (libsodium could not
/// start, or the memory the hash needs was refused).
QString hash(const QByteArray &password, QString *error);

/// True when password is the one stored hashed in stored. An empty or foreign stored text
/// matches nothing.
bool verify(const QString &stored, const QByteArray &password);

/// True for an operator who has no password yet.
inline bool needsPassword(const QString &stored)
{
    return stored.trimmed().isEmpty();
}

/// Why a new password is refused (empty, too long), or the empty text.
QString refusal(const QByteArray &password);

/// Overwrites a password held in memory once it is used.
void wipe(QByteArray &password);

} // namespace OperatorPasswords
