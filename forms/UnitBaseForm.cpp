#include "UnitBaseForm.h"

#include "ColorRef.h"
#include "HostContext.h"
#include "HostMessages.h"
#include "Prompt.h"
#include "QtTranslations.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMetaObject>

TFrmBase::TFrmBase(QWidget *owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("FrmBase"));
    setWindowTitle(QStringLiteral("FrmBase"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(moduleFont());
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorRef::toQColor(ColorRef::BtnFace));
    setPalette(pal);

    PanelMain = new TPanel(this, QStringLiteral("PanelMain"));
    PanelMain->setFrameShape(QFrame::NoFrame);
    PanelMain->setGeometry(0, 0, 688, 450);
    PanelMain->installEventFilter(this);
    // Standard buttons and file dialogs read in Chinese, as the screens do, unless the host
    // has chosen Qt's texts itself.
    LoadQtTranslations();
}

void TFrmBase::setPanelFollowsForm(bool on)
{
    m_panelFollowsForm = on;
    if (on)
        PanelMain->setGeometry(rect());
}

void TFrmBase::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    if (m_panelFollowsForm)
        PanelMain->setGeometry(rect());
}

TFrmBase::~TFrmBase() = default;

void TFrmBase::create()
{
    try {
        FormCreate();
    } catch (const std::exception &e) {
        CloseAtShow = true;
        showHandlerError(this, errorText(e));
    } catch (...) {
        CloseAtShow = true;
        showHandlerError(this, unknownErrorText());
    }
}

void TFrmBase::embedIn(QWidget *parentControl)
{
    if (!parentControl)
        return;
    setParent(parentControl);
    setGeometry(parentControl->rect());
    parentControl->installEventFilter(this);
}

void TFrmBase::FormCreate()
{
    HostContext::OwnerWindow = HostContext::HostAppHandle;
}

void TFrmBase::FormClose()
{
    m_notified = true;
    if (QWidget *notify = HostContext::HostNotifyControl) {
        HostMessageEvent msg(HostMessage::ScreenClosing, 0, 0);
        QCoreApplication::sendEvent(notify, &msg);
    }
}

bool TFrmBase::event(QEvent *e)
{
    if (const auto *m = HostMessageEvent::from(e, HostMessage::Resize)) {
        // Height first, then width: the layout handler runs for each change.
        PanelMain->resize(PanelMain->width(), int(m->wParam()));
        PanelMain->resize(int(m->lParam()), PanelMain->height());
        return true;
    }
    return QWidget::event(e);
}

void TFrmBase::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    if (CloseAtShow) {
        // Closing from inside the show would leave the host mid-call; do it right after.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    guarded(this, [this] { FormShow(); });
}

void TFrmBase::closeEvent(QCloseEvent *e)
{
    // A screen whose creation failed has nothing to keep.
    if (!CloseAtShow && !m_notified) {
        bool canClose = false;
        guarded(this, [&] { canClose = FormCloseQuery(); });
        if (!canClose) {
            e->ignore();
            return;
        }
    }
    // Once allowed, the close completes: an error in a screen's own close work must not
    // keep the host waiting for its 1028.
    guarded(this, [this] { FormClose(); });
    if (!m_notified)
        TFrmBase::FormClose();
    e->accept();
}

bool TFrmBase::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::Resize) {
        if (watched == PanelMain)
            guarded(this, [this] { PanelMainResize(); });
        else if (watched == parentWidget())
            setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, e);
}
