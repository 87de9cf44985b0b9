#pragma once
// The packet of a result read the plain way, straight from the engine's own interface, a
// record at a time: what the host's streaming packet writers must give byte for byte.

#include "DataPacket.h"

#include <QString>

namespace ReferencePacket {

/// The packet of sql on target (an SQLite file or a postgresql:// address); false with the
/// engine's message when the statement fails.
bool read(const QString &target, const QString &sql, DataPacket *packet, QString *error);

} // namespace ReferencePacket
