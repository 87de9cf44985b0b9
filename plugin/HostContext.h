#pragma once
// The host context: module-wide, overwritten by every entry point call.

#include "CoorDisp.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace HostContext {
/// The host's application window: owner of the module's windows, receiver of 1027.
extern QPointer<QWidget> HostAppHandle;
/// The host control told by message 1028 when a screen closes.
extern QPointer<QWidget> HostNotifyControl;
/// The coordinator; the context holds one counted reference.
extern CoorDisp Coordinator;
/// The signed-on operator's code.
extern QString UserCode;
/// The module's application-level owner window (none until a base form sets it).
extern QPointer<QWidget> OwnerWindow;

/// Releases the context's values (library unload, tests).
void reset();
} // namespace HostContext
