#pragma once
// The prompt seam: every message box, input, choice, confirmation and modal dialog of the
// module goes through the current Prompter. The default one shows real dialogs; tests
// install a scripted one that records what was asked and answers it.

#include <QChar>
#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;
class QDialog;

enum class MsgIcon { None, Error, Warning, Information, Question };

/// Modal results, as the dialogs and message boxes answer them.
namespace ModalResult {
inline constexpr int None = 0;
inline constexpr int OK = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
inline constexpr int All = 8;
inline constexpr int NoToAll = 9;
inline constexpr int YesToAll = 10;
inline constexpr int Help = 11;
} // namespace ModalResult

/// Message dialog buttons; bit n stands for row n of the button table.
enum MsgDlgBtn : int {
    mbYes = 1 << 0,
    mbNo = 1 << 1,
    mbOK = 1 << 2,
    mbCancel = 1 << 3,
    mbAbort = 1 << 4,
    mbRetry = 1 << 5,
    mbIgnore = 1 << 6,
    mbAll = 1 << 7,
    mbNoToAll = 1 << 8,
    mbYesToAll = 1 << 9,
    mbHelp = 1 << 10,
};
using MsgDlgButtons = int;

enum class MsgDlgType { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

struct PromptRequest
{
    enum class Kind {
        MessageBox,  ///< a system message box: caption, text, icon, buttons
        FlatMessage, ///< the themed message dialog: text, dlgType, buttons, pos
        Input,       ///< the themed input dialog: caption, prompt, value, passwordChar
        Choose,      ///< the themed choice dialog: caption, prompt, items, value, style
        Modal,       ///< any other modal dialog of the module: dialog
    };
    Kind kind = Kind::MessageBox;
    QWidget *owner = nullptr;
    QString caption;
    QString text; ///< message text, or the prompt of an input or choice
    MsgIcon icon = MsgIcon::None;
    MsgDlgButtons buttons = mbOK;
    MsgDlgType dlgType = MsgDlgType::Information;
    QPoint pos{-1, -1};
    QString value; ///< default text of an input, current choice of a choice dialog
    QChar passwordChar;
    QStringList items;
    int style = 0;
    QDialog *dialog = nullptr;
};

struct PromptAnswer
{
    int result = ModalResult::None;
    QString value; ///< the text typed or chosen, when result is OK
};

class Prompter
{
public:
    virtual ~Prompter() = default;
    virtual PromptAnswer ask(const PromptRequest &request) = 0;
};

/// The prompter in force: the installed one, or the default that shows real dialogs.
Prompter &prompter();
/// Installs a prompter (nullptr restores the default). The caller keeps ownership.
void setPrompter(Prompter *p);

/// A system-style message box; answers the modal result of the button pressed.
int ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, MsgIcon icon,
                   MsgDlgButtons buttons = mbOK);
/// Shows a modal dialog of the module through the seam; answers its result code.
int ExecModal(QDialog *dialog);

/// Runs an event handler body; an error that escapes it is shown with the caption "错误"
/// and ends the action there, so that no exception reaches Qt's event loop.
template<typename F>
void guarded(QWidget *owner, F &&body);
void showHandlerError(QWidget *owner, const QString &message);
QString unknownErrorText();

#include <exception>
#include "ModuleError.h"
template<typename F>
void guarded(QWidget *owner, F &&body)
{
    try {
        body();
    } catch (const std::exception &e) {
        showHandlerError(owner, errorText(e));
    } catch (...) {
        showHandlerError(owner, unknownErrorText());
    }
}
