#pragma once
// Rights the host checks itself before a service changes anything, held in tbzyqx (f_zybm,
// f_qxbm) by the operator signed on at the host. The module asks HasRight for its own
// rights (9001, 9002); these are the host's.

#include <QString>
#include <optional>

class HostDb;

namespace HostRights {

/// Service 32, saving a bill (entry screen, browsing's re-save).
inline const QString kBillEntry = QStringLiteral("9020");
/// Service 34, confirming a bill.
inline const QString kBillConfirm = QStringLiteral("9021");
// Service 35, storing a report template, needs 9010 (TemplateStore::kRight).
/// Host administration: setting another operator's password (whthbsd-host --set-password).
inline const QString kAdministration = QStringLiteral("9030");

/// True when operatorCode holds right; false with *error empty when not.
bool holds(HostDb &db, const QString &operatorCode, const QString &right, QString *error);

/// Why operatorCode may not call service, or nothing (a service that needs no right here).
/// A coordinator with no operator signed on (tools, tests) checks nothing.
std::optional<QString> refusal(HostDb &db, const QString &operatorCode, int service);

} // namespace HostRights
