// The module's four entry points.

#include "ModuleExports.h"
#include "ScreenFactory.h"
#include "UnitThBsdBillSearch.h"
#include "UnitThBsdInput.h"
#include "UnitThBsdQr.h"
#include "UnitThBsdSearch.h"

#include <QtGlobal>
#include <exception>

// Gives each entry point C linkage and default visibility, so the host can look it up by its
// unmangled name even when other symbols are hidden.
#define WHTHBSD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// No exception may cross into the host: screens handle their own errors, and anything
// left (out of memory) ends here rather than unwinding through foreign frames.
template<typename Form>
void openGuarded(QWidget *app, QWidget *notify, const unsigned char *user, QWidget *parent,
                 ICoorDisp *coordinator) noexcept
{
    // Any exception thrown while the form is created or shown is caught here and logged with
    // qWarning; the entry point then returns normally, and the host sees no failure.
    try {
        OpenScreen<Form>(app, notify, user, parent, coordinator);
    } catch (const std::exception &e) {
        qWarning("DllWhThBsd: the screen could not be opened: %s", e.what());
    } catch (...) {
        qWarning("DllWhThBsd: the screen could not be opened");
    }
}
} // namespace

// The four entry points differ only in the form type they pass on; all five arguments go through
// unchanged.
WHTHBSD_EXPORT void GetDreamFormInput(QWidget *app, QWidget *notify, const unsigned char *user,
                                      QWidget *parent, ICoorDisp *coordinator)
{
    openGuarded<TfrmWhThBsdInput>(app, notify, user, parent, coordinator);
}

WHTHBSD_EXPORT void GetDreamFormQr(QWidget *app, QWidget *notify, const unsigned char *user,
                                   QWidget *parent, ICoorDisp *coordinator)
{
    openGuarded<TfrmWhThBsdQr>(app, notify, user, parent, coordinator);
}

WHTHBSD_EXPORT void GetDreamFormSearch(QWidget *app, QWidget *notify, const unsigned char *user,
                                       QWidget *parent, ICoorDisp *coordinator)
{
    openGuarded<TfrmWhThBsdSearch>(app, notify, user, parent, coordinator);
}

WHTHBSD_EXPORT void GetDreamFormBillSearch(QWidget *app, QWidget *notify, const unsigned char *user,
                                           QWidget *parent, ICoorDisp *coordinator)
{
    openGuarded<TFrmWhThBsdBillSearch>(app, notify, user, parent, coordinator);
}
