/*
 * Runs the bill-line detail query and keeps the grid's shown state in step with it. FormCreate
 * loads the login items and the saved grid layout. btnSearchClick checks the date range, collects
 * the grid's conditions, builds the statement and then either streams it through m_query
 * (queryStarted, then takePart, queryDone or queryFailed, or btnStopQueryClick) or opens the whole
 * answer at once (openWholeResult). The m_shown* members record what the rows on show were queried
 * and filtered by, and showConditions draws them in the condition panel and the filter strip. Keys
 * are caught by previewKey and turned into toolbar clicks.
 */
#include "UnitThBsdBillSearch.h"

#include "AdvDBGridEh.h"
#include "ColourTheme.h"
#include "CommonRoutines.h"
#include "DBGridModel.h"
#include "DetailQuerySql.h"
#include "GroupBar.h"
#include "HostContext.h"
#include "HostMessages.h"
#include "Prompt.h"
#include "QueryStream.h"
#include "RecordSet.h"
#include "UnitDreamClass.h"
#include "UnitHint.h"
#include "UnitThBsdSearch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The text btnHandClick puts in RopHelp.
const QString kHelp = QStringLiteral("快捷键：\n"
                                     "\n"
                                     "    重  查: F2\n"
                                     "    选  项: F3\n"
                                     "    条  件: Ctrl+S(显示查询条件)\n"
                                     "    预  览: Ctrl+V\n"
                                     "    打  印: Ctrl+P\n"
                                     "    退  出: ESC");
} // namespace

QString TFrmWhThBsdBillSearch::layoutSection() const
{
    // For example, QueryMode 2 gives "WhThBsdBill2". FormCreate loads the grid layout and
    // FormClose saves it under this same section, so each mode keeps its own columns.
    return QStringLiteral("WhThBsdBill") + QString::number(QueryMode);
}

QString TFrmWhThBsdBillSearch::DateRangeText() const
{
    // Empty until acceptRange has stored the begin text; both texts use kDateFormat.
    if (RangeBeginText.isEmpty())
        return {};
    return QStringLiteral("入账日期:") + RangeBeginText + QStringLiteral("至") + RangeEndText;
}

void TFrmWhThBsdBillSearch::FormCreate()
{
    // This screen leaves the module's owner window as the entry point set it.
    CloseAtShow = false;
    LookupEngine = std::make_unique<TDreamClass>(HostContext::Coordinator.get(), this);
    LoginInfo.UserCode = HostContext::UserCode;
    QString error;
    const TLoginItems items{LoginItem::StartMonth, LoginItem::YearMonth,
                            LoginItem::DateTime,   LoginItem::Date,
                            LoginItem::UserName,   LoginItem::ChainCode,
                            LoginItem::QtyFormat,  LoginItem::PurchasePriceControl};
    // On failure the message is shown and CloseAtShow is set so the screen closes once shown; the
    // dates, display format and layout are then never set up.
    if (!LookupEngine->LoadLoginInfo(LoginInfo, items, error)) {
        ShowMessageBox(this, error, QStringLiteral("错误"), MsgIcon::Error);
        CloseAtShow = true;
        return;
    }
    // LoginInfo.Date is read as yyyyMMdd; both range ends start on that day.
    const QDate today = QDate::fromString(LoginInfo.Date, QStringLiteral("yyyyMMdd"));
    edtrzrq_b->setDate(today);
    edtrzrq_e->setDate(edtrzrq_b->date());
    // The quantity field f_bssl is displayed in the login's quantity format.
    cdspass->setDisplayFormat(QStringLiteral("f_bssl"), LoginInfo.QtyFormat);
    dgdView->LoadLayout(kIniFileName, layoutSection(), QString());
    MAll->setChecked(true);
    Msum->setChecked(false);
}

void TFrmWhThBsdBillSearch::FormShow()
{
    // Matches the 29-pixel slot that PanelMainResize gives PanelYM.
    PanelYM->setFixedHeight(29);
    PanelMainResize();
}

void TFrmWhThBsdBillSearch::FormClose()
{
    // Nothing of a running query reaches a screen that is going.
    m_query->cancel();
    // The query is cancelled before the record set closes and the layout is saved.
    LookupEngine.reset();
    cdspass->close();
    dgdView->SaveLayout(kIniFileName, layoutSection(), QString());
    // Reset only after SaveLayout, because layoutSection reads QueryMode.
    QueryMode = 0;
    TFrmBase::FormClose();
}

// Stacks the children top to bottom at full width. For example, with a 30-pixel toolbar, the memo
// hidden and the line present: the line sits at 30, PanelYM at 31, and GroupBar at 60. The
// splitter takes the height left over, never less than 0.
void TFrmWhThBsdBillSearch::PanelMainResize()
{
    const int w = PanelMain->width();
    int y = 0;
    ToolBar1->setGeometry(0, y, w, ToolBar1->height());
    y += ToolBar1->height();
    if (MemoCondition->isVisible()) {
        MemoCondition->setGeometry(0, y, w, 80);
        y += 80;
    }
    // The separator is found by object name and skipped when absent.
    if (auto *line = PanelMain->findChild<TShape *>(QStringLiteral("kelShapeLine"))) {
        line->setGeometry(0, y, w, 1);
        y += 1;
    }
    PanelYM->setGeometry(0, y, w, 29);
    y += 29;
    GroupBar->setGeometry(0, y, w, GroupBar->height());
    y += GroupBar->height();
    // The strip's own hidden flag is used, the same test showConditions makes before it toggles
    // the strip.
    if (!PanelFilter->isHidden()) {
        PanelFilter->setGeometry(0, y, w, kFilterStripHeight);
        y += kFilterStripHeight;
        layoutFilterStrip();
    }
    SplitterGrid->setGeometry(0, y, w, std::max(0, PanelMain->height() - y));
}

QToolButton *TFrmWhThBsdBillSearch::keyTarget(const QKeyEvent *k) const
{
    // Only P and V depend on Ctrl; the keys in the switch match whatever the modifiers, so Ctrl+F2
    // also reaches btnSearch.
    if (k->modifiers() & Qt::ControlModifier) {
        if (k->key() == Qt::Key_P)
            return btnPrint;
        if (k->key() == Qt::Key_V)
            return btnPreview;
    }
    switch (k->key()) {
    case Qt::Key_Escape:
        // Esc stops a running query instead of closing the screen.
        return queryRunning() ? btnStopQuery : btnExit;
    case Qt::Key_F2:
        return btnSearch;
    case Qt::Key_F3:
        return btnChoose;
    case Qt::Key_F4:
        return btnShow;
    default:
        return nullptr;
    }
}

bool TFrmWhThBsdBillSearch::previewKey(QObject *watched, QEvent *e)
{
    // Both event kinds are handled: accepting the ShortcutOverride keeps other shortcuts from
    // taking the key, then the KeyPress does the click.
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress)
        return false;
    // Only keys meant for this screen: its own controls, in its own window (a dialog it
    // opened has keys of its own).
    auto *w = qobject_cast<QWidget *>(watched);
    // Only the screen itself or widgets inside it count.
    if (!w || (w != this && !isAncestorOf(w)))
        return false;
    QToolButton *target = keyTarget(static_cast<QKeyEvent *>(e));
    if (!target)
        return false;
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept(); // the key comes to this screen as a key press
        return true;
    }
    // The click goes through the button, so a disabled button does nothing.
    target->click();
    return true;
}

void TFrmWhThBsdBillSearch::btnSearchClick()
{
    dgdView->setFocus();
    cdspass->setFiltered(false);
    cdspass->setFilter(QString());
    // The filter is gone from the grid whatever follows: the panel says so on every way out.
    m_shownFilter.clear();
    m_chartPicks.clear();
    // Its destructor calls showConditions on every return path, including the early ones for a bad
    // range or a declined condition dialog.
    struct Refresh
    {
        TFrmWhThBsdBillSearch *form;
        ~Refresh() { form->showConditions(); }
    } refresh{this};
    // Both ends as yyyyMMdd; acceptRange rejects either one unless it is 8 characters long.
    const QString b = edtrzrq_b->date().toString(QStringLiteral("yyyyMMdd"));
    const QString e = edtrzrq_e->date().toString(QStringLiteral("yyyyMMdd"));
    if (!acceptRange(b, e))
        return;

    QString condition;
    // A false answer ends the search with no query run; on true, condition holds the grid's
    // condition text.
    if (!dgdView->QueryCondition(condition, QStringLiteral("退货报损单查询条件设置："),
                                 QStringLiteral(" zb,cb,spda,yy"),
                                 QStringLiteral("确认状态: 0 未确认;1 已确认"), QString()))
        return;
    const QString sql = DetailQuerySql::statement(LoginInfo.DatabaseType, b, e, condition);

    // The host is told before the query only when a host handle is set.
    if (QWidget *app = HostContext::HostAppHandle) {
        HostMessageEvent before(HostMessage::BeforeQuery, 0, 0);
        QCoreApplication::sendEvent(app, &before);
    }
    repaint();

    // A host that delivers the rows in parts keeps the screen live meanwhile; another
    // query still running is stopped: its rows would mix with these.
    if (queryRunning())
        btnStopQueryClick();
    QVariant messages;
    // Started: the rows arrive in parts later. Refused: the host's messages are shown and nothing
    // is opened. Unsupported: falls through to openWholeResult.
    switch (m_query->start(HostContext::Coordinator, sql, messages)) {
    case CoorDisp::Begun::Started:
        queryStarted();
        return;
    case CoorDisp::Begun::Refused: {
        QString shown;
        ShowHostError(this, messages, QString(), shown);
        return;
    }
    case CoorDisp::Begun::Unsupported:
        break;
    }
    openWholeResult(sql);
}

bool TFrmWhThBsdBillSearch::acceptRange(const QString &b, const QString &e)
{
    // The length check comes before the range check against the start month and the login date.
    if (b.size() != 8 || e.size() != 8) {
        ShowMessageBox(this, QStringLiteral("录入的数据有误!"), QStringLiteral("错误"),
                       MsgIcon::Error);
        return false;
    }
    const QString rangeError =
            DetailQuerySql::rangeError(b, e, LoginInfo.StartMonth, LoginInfo.Date);
    if (!rangeError.isEmpty()) {
        ShowMessageBox(this, rangeError, QStringLiteral("警告"), MsgIcon::Warning);
        return false;
    }
    // The range texts change only once both checks pass, so DateRangeText always names the last
    // accepted range.
    RangeBeginText = edtrzrq_b->date().toString(kDateFormat);
    RangeEndText = edtrzrq_e->date().toString(kDateFormat);
    return true;
}

void TFrmWhThBsdBillSearch::queryStarted()
{
    // The range and conditions are only noted here; takePart copies them to the shown ones when
    // the first part arrives, so a query stopped before any rows leaves the earlier result's
    // conditions on show.
    m_queryOpened = false;
    m_queryRange = DateRangeText();
    m_queryConditions = dgdView->QueryConditions;
    // Sorting stays refused until endQuery clears this text.
    dgdView->setSortRefusal(QStringLiteral("正在查询,请等查询完成或取消后再排序!"));
    lblRead->setText(QStringLiteral("正在查询..."));
    lblRead->show();
    btnStopQuery->show();
}

void TFrmWhThBsdBillSearch::openWholeResult(const QString &sql)
{
    // The guard deletes the hint on every exit; the QPointer turns null once the hint is deleted,
    // so the guard's delete after the failure branch is harmless.
    QPointer<TFrmHint> hint = new TFrmHint(this);
    struct HintGuard
    {
        QPointer<TFrmHint> &h;
        ~HintGuard() { delete h.data(); }
    } guard{hint};
    hint->show();
    hint->repaint();

    QVariant result;
    if (HostContext::Coordinator.OpenRecordset(sql, result)) {
        // Decoded straight into columns; the bytes go as soon as they are read.
        ColumnPacket packet = ColumnPacket::fromVariant(result);
        result = QVariant();
        cdspass->open(std::move(packet));
        // A whole answer is never incomplete, so any earlier count note is cleared.
        m_incomplete = false;
        dgdView->setCountNote(QString());
        lblRead->hide();
        dgdView->UpdateCountFooter();
        m_shownRange = DateRangeText();
        m_shownQuery = dgdView->QueryConditions;
    } else {
        // The hint goes before the error box, so the box is not left under it.
        delete hint.data();
        QString shown;
        ShowHostError(this, result, QString(), shown);
    }
}

bool TFrmWhThBsdBillSearch::queryRunning() const
{
    return m_query->running();
}

void TFrmWhThBsdBillSearch::takePart(ColumnPacket &&part)
{
    // m_queryOpened tells the first part of a query apart from the parts that follow it.
    if (!m_queryOpened) {
        // The first rows replace the result on show.
        m_queryOpened = true;
        cdspass->open(std::move(part));
        m_incomplete = false;
        m_shownRange = m_queryRange;
        m_shownQuery = m_queryConditions;
        showConditions();
        dgdView->setCountNote(QStringLiteral(" (正在查询...)"));
    } else {
        cdspass->append(std::move(part));
    }
    dgdView->UpdateCountFooter();
    // cdspass->totalCount() counts every row read so far.
    lblRead->setText(QStringLiteral("已读取 %1 条").arg(cdspass->totalCount()));
}

void TFrmWhThBsdBillSearch::endQuery(const QString &note)
{
    // When grouping is active the groups are refreshed; otherwise the chart is.
    cdspass->endAppend();
    // Groups and the chart counted the rows as they came; now they count them all.
    if (dgdView->gridModel()->grouping().active())
        dgdView->gridModel()->refreshGroups();
    else
        refreshChart();
    dgdView->setSortRefusal(QString());
    dgdView->setCountNote(note);
    btnStopQuery->hide();
    // The footer is updated only while the record set is open; queryFailed may have closed it.
    if (cdspass->active())
        dgdView->UpdateCountFooter();
}

void TFrmWhThBsdBillSearch::queryDone()
{
    if (!m_queryOpened) {
        m_queryOpened = true;
        takePart(ColumnPacket()); // no part at all: a result without rows
    }
    endQuery(QString());
    lblRead->hide();
}

void TFrmWhThBsdBillSearch::queryFailed(const QVariant &messages)
{
    // Half a result is no result: what arrived goes, the host says why.
    if (m_queryOpened) {
        cdspass->close();
        m_shownRange.clear();
        m_shownQuery.clear();
        showConditions();
    }
    // endQuery runs before the error box, so sorting and the stop button are reset first.
    endQuery(QString());
    lblRead->hide();
    QString shown;
    ShowHostError(this, messages, QString(), shown);
}

void TFrmWhThBsdBillSearch::btnStopQueryClick()
{
    // Does nothing when no query is running.
    if (!queryRunning())
        return;
    m_query->cancel();
    if (m_queryOpened) {
        // m_incomplete makes confirmIncomplete ask before any print or export.
        m_incomplete = true;
        endQuery(QStringLiteral(" (查询已取消, 结果不完整)"));
        lblRead->setText(
                QStringLiteral("查询已取消, 已读取 %1 条, 结果不完整").arg(cdspass->totalCount()));
    } else {
        // Nothing arrived: the earlier result stays as it was.
        endQuery(QString());
        lblRead->setText(QStringLiteral("查询已取消"));
    }
}

bool TFrmWhThBsdBillSearch::refuseWhileQuerying()
{
    // Answers true after telling the user; the callers then return without acting.
    if (!queryRunning())
        return false;
    ShowMessageBox(this, QStringLiteral("正在查询,结果还不完整,请等查询完成或取消后再试!"),
                   QStringLiteral("提示"), MsgIcon::Information);
    return true;
}

QString TFrmWhThBsdBillSearch::shownConditionText() const
{
    return TAdvCustomDBGridEh::ConditionText(m_shownRange, m_shownQuery, m_shownFilter);
}

void TFrmWhThBsdBillSearch::showConditions()
{
    MemoCondition->clear();
    MemoCondition->appendPlainText(shownConditionText());
    // The strip over the grid says what the filter keeps, on one line.
    QString line;
    // For example, rows "A" ">" "5", relation "并且", "B" "=" "1" give "A:>5 并且 B:=1".
    for (int i = 0; i < m_shownFilter.size(); ++i) {
        const ConditionRow &row = m_shownFilter.at(i);
        line += row.isRelation() ? u' ' + row.relation + u' '
                                 : row.caption + u':' + row.condition + row.value;
    }
    const bool show = !line.isEmpty();
    lblFilter->setToolTip(line.isEmpty() ? QString() : QStringLiteral("过滤条件: ") + line);
    // The panel is toggled and relaid only when its visibility really changes.
    if (show != !PanelFilter->isHidden()) {
        PanelFilter->setVisible(show);
        PanelMainResize();
    }
    // Relaid on every call, because the text may have changed even when the visibility did not.
    layoutFilterStrip();
}

void TFrmWhThBsdBillSearch::layoutFilterStrip()
{
    // The condition as far as it fits, the button right after it.
    const QString text = lblFilter->toolTip();
    const int w = PanelFilter->width();
    const int button = btnClearFilter->sizeHint().width();
    // For example, a width of 400 and a button of 60 give 400 - 60 - 18 = 322; room is never below
    // 40.
    const int room = std::max(40, w - button - 3 * kFilterStripGap);
    const QFontMetrics metrics(lblFilter->font());
    const QString shown = metrics.elidedText(text, Qt::ElideRight, room);
    lblFilter->setText(shown);
    // Four pixels of margin, capped at room; the button then sits one gap after the text.
    const int textWidth = std::min(room, metrics.horizontalAdvance(shown) + 4);
    lblFilter->setGeometry(kFilterStripGap, 0, textWidth, kFilterStripHeight);
    btnClearFilter->setGeometry(2 * kFilterStripGap + textWidth, 2, button, kFilterStripHeight - 4);
}

void TFrmWhThBsdBillSearch::btnClearFilterClick()
{
    if (refuseWhileQuerying())
        return;
    // As 过滤 → 清空 → 过滤 would: no filter, and none remembered for the next dialog.
    dgdView->FilterConditions.clear();
    m_chartPicks.clear();
    m_shownFilter.clear();
    cdspass->setFiltered(false);
    cdspass->setFilter(QString());
    dgdView->UpdateCountFooter();
    showConditions();
}

bool TFrmWhThBsdBillSearch::confirmIncomplete(QWidget *owner, const QString &what)
{
    // A whole result goes ahead without asking.
    if (!m_incomplete)
        return true;
    return ShowMessageBox(owner, QStringLiteral("查询已取消，结果不完整，仍要%1吗？").arg(what),
                          QStringLiteral("提问"), MsgIcon::Question,
                          mbYes | mbNo) == ModalResult::Yes;
}

void TFrmWhThBsdBillSearch::ButFilterClick()
{
    if (refuseWhileQuerying())
        return;
    // On success, the shown filter copies the grid's filter conditions.
    if (dgdView->FilterData(QStringLiteral("退货报损单过滤"), QString(), false)) {
        dgdView->UpdateCountFooter();
        m_shownFilter = dgdView->FilterConditions;
        showConditions();
    } else if (!cdspass->filtered() && !m_shownFilter.isEmpty()) {
        // A filter that failed half-way left the rows unfiltered.
        m_shownFilter.clear();
        dgdView->UpdateCountFooter();
        showConditions();
    }
}

void TFrmWhThBsdBillSearch::btnChooseClick()
{
    dgdView->ChooseColumns();
}

void TFrmWhThBsdBillSearch::btnShowClick()
{
    MemoCondition->setVisible(btnShow->isChecked());
    PanelMainResize();
}

void TFrmWhThBsdBillSearch::btnHandClick()
{
    RopHelp->setPlainText(kHelp);
    RopHelp->show();
}

void TFrmWhThBsdBillSearch::btnExitClick()
{
    close();
}

void TFrmWhThBsdBillSearch::dgdViewDblClick()
{
    // Does nothing with no open result or no rows.
    if (!cdspass->active() || cdspass->recordCount() == 0)
        return;
    // A group's line opens no bill; a record's row is found under the group lines.
    const int row = dgdView->gridModel()->recordRow(std::max(0, dgdView->currentIndex().row()));
    if (row < 0)
        return;
    // Moving to the record lets fieldText read its date f_zdrq and bill number f_djh.
    cdspass->setRecNo(row);
    const QString date = cdspass->fieldText(QStringLiteral("f_zdrq"));
    const QString bill = cdspass->fieldText(QStringLiteral("f_djh"));

    // The browsing screen opened on this bill, in a modal window of its own.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgBill"));
    dialog.setWindowTitle(QStringLiteral("退货报损单查询"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The wait cursor is restored on an exception before rethrowing, and also after success.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TfrmWhThBsdSearch *form = nullptr;
    try {
        form = TfrmWhThBsdSearch::CreateForBill(&dialog, date, bill, HostContext::UserCode);
        // As a plain widget, the form sits inside the dialog's layout.
        form->setWindowFlags(Qt::Widget);
        layout->addWidget(form);
        ApplyColourTheme(form);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    dialog.resize(744, 470);
    // Closing the browsing screen (its exit button) ends the modal window.
    QPointer<TfrmWhThBsdSearch> alive(form);
    // When the form is destroyed, the dialog is accepted. After ExecModal a form still alive is
    // disconnected, so its deletion along with the stack dialog does not call accept on a dialog
    // being destroyed.
    connect(form, &QObject::destroyed, &dialog, &QDialog::accept);
    ExecModal(&dialog);
    if (alive)
        disconnect(alive, &QObject::destroyed, &dialog, nullptr);
}
