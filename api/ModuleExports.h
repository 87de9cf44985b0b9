#pragma once
// The four entry points of libDllWhThBsd.so, as the host sees them.
//
// Every entry point stores the host context, creates its screen inside parentControl,
// sizes it to parentControl and shows it, then returns at once.
//  @param appWindow      the host's application window; owner of the module's windows
//                        and receiver of message 1027
//  @param notifyControl  the host control told by message 1028 when a screen closes
//  @param userCode       the operator's code as a length-prefixed short string: one
//                        length byte followed by up to 255 GBK bytes (copied at once)
//  @param parentControl  the host control the screen is embedded in and sized to
//  @param coordinator    the host coordinator; the module takes its own reference

class QWidget;
class ICoorDisp;

// The one list of the entry points: the module defines, the host resolves and the linker
// exports these names, and the declarations below make a definition that drifted from the
// host's signature fail to compile.
#define WHTHBSD_MODULE_EXPORTS(X)                                                                  \
    X(GetDreamFormInput)                                                                           \
    X(GetDreamFormQr)                                                                              \
    X(GetDreamFormSearch)                                                                          \
    X(GetDreamFormBillSearch)

extern "C" {
typedef void (*GetDreamFormProc)(QWidget *appWindow, QWidget *notifyControl,
                                 const unsigned char *userCode, QWidget *parentControl,
                                 ICoorDisp *coordinator);

#define WHTHBSD_DECLARE_EXPORT(name)                                                               \
    void name(QWidget *appWindow, QWidget *notifyControl, const unsigned char *userCode,           \
              QWidget *parentControl, ICoorDisp *coordinator);
WHTHBSD_MODULE_EXPORTS(WHTHBSD_DECLARE_EXPORT)
#undef WHTHBSD_DECLARE_EXPORT
}

#define WHTHBSD_EXPORT_NAME(name) #name,
inline constexpr const char *kModuleExports[] = {WHTHBSD_MODULE_EXPORTS(WHTHBSD_EXPORT_NAME)};
#undef WHTHBSD_EXPORT_NAME
