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

extern "C" {
typedef void (*GetDreamFormProc)(QWidget *appWindow, QWidget *notifyControl,
                                 const unsigned char *userCode, QWidget *parentControl,
                                 ICoorDisp *coordinator);
}

inline constexpr const char *kModuleExports[] = {"GetDreamFormInput", "GetDreamFormQr",
                                                 "GetDreamFormSearch", "GetDreamFormBillSearch"};
