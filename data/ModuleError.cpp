/*
 * Turns any caught exception into text for the user, preferring a ModuleError's own QString
 * message.
 */
#include "ModuleError.h"

QString errorText(const std::exception &e)
{
    if (const auto *m = dynamic_cast<const ModuleError *>(&e))
        return m->message();
    // Other exceptions give their what() bytes, read as UTF-8.
    return QString::fromUtf8(e.what());
}
