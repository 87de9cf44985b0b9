/*
 * Defines the module-wide host context; reset clears each value, and assigning an empty CoorDisp
 * releases the held coordinator reference.
 */
#include "HostContext.h"

#include <QWidget>

namespace HostContext {
QPointer<QWidget> HostAppHandle;
QPointer<QWidget> HostNotifyControl;
CoorDisp Coordinator;
QString UserCode;
QPointer<QWidget> OwnerWindow;

void reset()
{
    HostAppHandle = nullptr;
    HostNotifyControl = nullptr;
    Coordinator = CoorDisp();
    UserCode.clear();
    OwnerWindow = nullptr;
}
} // namespace HostContext
