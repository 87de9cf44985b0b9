/*
 * Builds the statements of the reason lookup and of the bundle check as plain SQL text, passing
 * typed text through SqlEscape so that it stays inside its quoted literal.
 */
#include "ReasonSql.h"

#include "LookupSqlText.h"

namespace ReasonSql {

QString Reasons(int mode, const QString &text)
{
    // Mode 1 matches the mnemonic f_zjf as a prefix, and every other mode matches the code f_yybm.
    if (mode == 1)
        return QStringLiteral("Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and  "
                              "f_zjf Like '") +
               SqlEscape(text) + QStringLiteral("%'");
    return QStringLiteral("Select f_yybm,f_zjf,f_yymc from tbYyda where f_yybm<'9000' and "
                          "f_yybm Like '") +
           SqlEscape(text) + QStringLiteral("%'");
}

QString Bundle(const QString &goodsCode)
{
    return QStringLiteral("Select f_spbm from tbkbsp Where f_spbm='") + SqlEscape(goodsCode) +
           QStringLiteral("'");
}

} // namespace ReasonSql
