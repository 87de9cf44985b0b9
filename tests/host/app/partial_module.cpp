// A library that exports only the first entry point of the module: the loader must name the
// three that are missing and refuse it.

class QWidget;
class ICoorDisp;

extern "C" __attribute__((visibility("default"))) void
GetDreamFormInput(QWidget *, QWidget *, const unsigned char *, QWidget *, ICoorDisp *)
{
}
