/*
 * Runs one statement through the coordinator into a dataset and loads the answer whatever
 * OpenDataPacket returns, unless a failed call brings back host messages instead of a byte array,
 * which are thrown together as one ModuleError.
 */
#include "LookupQuery.h"

#include "ClientDataSet.h"
#include "CoorDisp.h"
#include "ModuleError.h"

#include <QStringList>

void OpenPacket(CoorDisp &coordinator, const QString &sql, ClientDataSet &ds, QVariant &packet)
{
    packet = QVariant();
    const bool ok = coordinator.OpenDataPacket(sql, packet);
    if (!ok && packet.typeId() != QMetaType::QByteArray) {
        // A refused statement comes back as the host's messages rather than a packet.
        QStringList messages;
        for (const QVariant &m : packet.toList())
            messages << m.toString();
        if (packet.typeId() == QMetaType::QString)
            messages << packet.toString();
        // When every message is empty, no error is thrown and the answer is loaded as it came.
        messages.removeAll(QString());
        if (!messages.isEmpty())
            throw ModuleError(messages.join(QLatin1Char('\n')));
    }
    ds.close();
    ds.loadFromVariant(packet);
    ds.first();
}
