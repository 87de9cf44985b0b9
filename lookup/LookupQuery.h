#pragma once
// Running one lookup statement through the coordinator into a dataset.

#include <QString>
#include <QVariant>

class ClientDataSet;
class CoorDisp;

/**
 * Sends sql to OpenDataPacket and loads the answer into ds, whatever the Boolean says.
 * packet receives the coordinator's answer. Throws ModuleError when the answer holds no
 * packet: with the host's own messages when it gave some.
 */
void OpenPacket(CoorDisp &coordinator, const QString &sql, ClientDataSet &ds, QVariant &packet);
