#pragma once
// The statements of the reason lookup and of the bundle check (one text for every dialect).

#include <QString>

namespace ReasonSql {

/// Reasons below "9000" whose mnemonic (mode 1) or code (any other mode) begins with text.
QString Reasons(int mode, const QString &text);
/// The bundle rows of one goods item.
QString Bundle(const QString &goodsCode);

} // namespace ReasonSql
