// The module's four entry points.

#include "ModuleExports.h"
#include "ScreenFactory.h"
#include "UnitThBsdBillSearch.h"
#include "UnitThBsdInput.h"
#include "UnitThBsdQr.h"
#include "UnitThBsdSearch.h"

#include <QtGlobal>
#include <exception>

#define WHTHBSD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// No exception may cross into the host: screens handle their own errors, and anything
// left (out of memory) ends here rather than unwinding through foreign frames.
template<typename Form>
void openGuarded(QWidget *app, QWidget *notify, const unsigned char *user, QWidget *parent,
                 ICoorDisp *coordinator) noexcept
{
    try {
        OpenScreen<Form>(app, notify, user, parent, coordinator);
    } catch (const std::exception &e) {
        qWarning("DllWhThBsd: the screen could not be opened: %s", e.what());
    } catch (...) {
        qWarning("DllWhThBsd: the screen could not be opened");
    }
}
} // namespace

// Each entry point opens its screen; the names and the signature are those of ModuleExports.h.
#define WHTHBSD_ENTRY(name, Form)                                                                  \
    WHTHBSD_EXPORT void name(QWidget *app, QWidget *notify, const unsigned char *user,             \
                             QWidget *parent, ICoorDisp *coordinator)                              \
    {                                                                                              \
        openGuarded<Form>(app, notify, user, parent, coordinator);                                 \
    }

WHTHBSD_ENTRY(GetDreamFormInput, TfrmWhThBsdInput)
WHTHBSD_ENTRY(GetDreamFormQr, TfrmWhThBsdQr)
WHTHBSD_ENTRY(GetDreamFormSearch, TfrmWhThBsdSearch)
WHTHBSD_ENTRY(GetDreamFormBillSearch, TFrmWhThBsdBillSearch)
