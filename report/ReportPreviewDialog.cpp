/*
 * The print preview window has a tool bar for zoom, paging, files and tools, a hidden find bar,
 * and a ReportPageView over a shared TReportEngine. Pages are counted in the background: refresh
 * starts a zero-interval timer whose countMore asks the engine for 30 ms of counting per turn.
 * Until counting finishes, the page label shows "?" for the total and the page box accepts large
 * numbers. Commands that may run out of memory go through guardedAction, which turns
 * std::bad_alloc into a message. Open, page set-up and find reset the search and call refresh
 * again.
 */
#include "ReportPreviewDialog.h"

#include "Prompt.h"
#include "ReportEngine.h"
#include "ReportExport.h"
#include "ReportPageSetupDialog.h"
#include "ReportPageView.h"
#include "ReportWindows.h"
#include "SafeFileDialog.h"
#include "WindowFit.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <new>

namespace {
const QString kReportFilter = QStringLiteral("报表文件 (*.wrp)");
const QString kReportSuffix = QStringLiteral("wrp");
// Counting while the preview is open: a slice of this many milliseconds per turn of the
// event loop, so the window stays live.
constexpr int kCountingSliceMs = 30;
// The page box takes numbers up to this while the pages are still being counted.
constexpr int kMostPagesTyped = 9999999;
} // namespace

// Only std::bad_alloc is caught here. Any other exception passes on to the caller. what names the
// operation in the message.
template<typename F> void ReportPreviewDialog::guardedAction(const QString &what, F &&action)
{
    try {
        action();
    } catch (const std::bad_alloc &) {
        showReportTooLarge(this, what);
    }
}

ReportPreviewDialog::ReportPreviewDialog(TReportEngine &engine, QWidget *parent,
                                         ReportDesignHandler design, ReportDataExport dataExport,
                                         ReportRelayout relayout)
    : QDialog(parent)
    , m_engine(engine)
    , m_designHandler(std::move(design))
    , m_dataExport(std::move(dataExport))
    , m_relayout(std::move(relayout))
    , m_printer(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    m_engine.configurePrinter(&m_printer);

    m_bar = new QToolBar(this);
    m_bar->setObjectName(QStringLiteral("tbPreview"));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_bar->setMovable(false);
    addZoomActions();
    m_bar->addSeparator();
    addPageActions();
    m_bar->addSeparator();
    addFileActions();
    m_bar->addSeparator();
    addToolActions();
    // These run after the tool bar, but the actions' lambdas reach m_preview only when triggered.
    buildFindBar();
    buildPageView();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_findBar);
    layout->addWidget(m_preview, 1);

    fitToScreen(this, QSize(1000, 760));
    // refresh uses m_pageSetup, m_preview and m_counting, so it must come after all of them are
    // built.
    refresh();
}

// The view's zoom; m_preview is made after the tool bar, before any action can fire.
void ReportPreviewDialog::addZoomActions()
{
    connect(addAction(QStringLiteral("整页"), QStringLiteral("actFitPage")), &QAction::triggered,
            this, [this] { m_preview->fitInView(); });
    connect(addAction(QStringLiteral("页宽"), QStringLiteral("actFitWidth")), &QAction::triggered,
            this, [this] { m_preview->fitToWidth(); });
    connect(addAction(QStringLiteral("放大"), QStringLiteral("actZoomIn")), &QAction::triggered,
            this, [this] { m_preview->zoomIn(); });
    connect(addAction(QStringLiteral("缩小"), QStringLiteral("actZoomOut")), &QAction::triggered,
            this, [this] { m_preview->zoomOut(); });
}

// First, previous, the page counter, next, last and the page to go to.
void ReportPreviewDialog::addPageActions()
{
    // Names the operation shown in the out-of-memory message for every page command.
    const QString show = QStringLiteral("预览");
    QAction *first = addAction(QStringLiteral("首页"), QStringLiteral("actFirstPage"));
    connect(first, &QAction::triggered, this,
            [this, show] { guardedAction(show, [this] { goToPage(1); }); });
    QAction *prev = addAction(QStringLiteral("上页"), QStringLiteral("actPrevPage"));
    connect(prev, &QAction::triggered, this, [this, show] {
        // On page 1 this asks for page 0, which goToPage raises to 1.
        guardedAction(show, [this] { goToPage(m_preview->currentPage() - 1); });
    });
    m_pageLabel = new QLabel(m_bar);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    m_pageLabel->setContentsMargins(6, 0, 6, 0);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    // As wide as a long report's numbers need from the start: a counter that grew while the
    // pages are counted would move the buttons after it under the pointer.
    m_pageLabel->setFixedWidth(m_pageLabel->fontMetrics().horizontalAdvance(
                                       QStringLiteral("第 000000 页/共 000000 页")) +
                               12);
    m_bar->addWidget(m_pageLabel);
    QAction *next = addAction(QStringLiteral("下页"), QStringLiteral("actNextPage"));
    connect(next, &QAction::triggered, this, [this, show] {
        // Past the pages known so far, the view counts on to the next page before showing it.
        guardedAction(show, [this] { goToPage(m_preview->currentPage() + 1); });
    });
    QAction *last = addAction(QStringLiteral("末页"), QStringLiteral("actLastPage"));
    connect(last, &QAction::triggered, this,
            [this, show] { guardedAction(show, [this] { goToLastPage(); }); });
    addPageBox();
}

// WaitCursor restores the cursor on any exit, including the bad_alloc that guardedAction catches
// outside.
void ReportPreviewDialog::goToLastPage()
{
    // The last page needs every page counted; the rest of the counting is done now.
    struct WaitCursor
    {
        WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    } wait;
    m_engine.countPages();
    // countMore stops the background timer and redraws, since the total is now known.
    countMore();
    goToPage(m_engine.pageCount());
}

void ReportPreviewDialog::addPageBox()
{
    auto *gotoLabel = new QLabel(QStringLiteral("转到"), m_bar);
    gotoLabel->setContentsMargins(6, 0, 2, 0);
    m_bar->addWidget(gotoLabel);
    m_pageBox = new QSpinBox(m_bar);
    m_pageBox->setObjectName(QStringLiteral("spnPage"));
    m_pageBox->setToolTip(QStringLiteral("输入页号，按回车转到该页"));
    // With keyboard tracking off, the value is applied only when editing finishes, on Enter or
    // focus loss, not on each digit typed.
    m_pageBox->setKeyboardTracking(false);
    m_pageBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pageBox->setMinimumWidth(60);
    gotoLabel->setBuddy(m_pageBox);
    m_bar->addWidget(m_pageBox);
    const QString show = QStringLiteral("预览");
    connect(m_pageBox, &QSpinBox::editingFinished, this,
            [this, show] { guardedAction(show, [this] { goToPage(m_pageBox->value()); }); });
}

void ReportPreviewDialog::addFileActions()
{
    QAction *open = addAction(QStringLiteral("打开"), QStringLiteral("actOpen"),
                              QStringLiteral("打开保存的报表"));
    connect(open, &QAction::triggered, this,
            [this] { guardedAction(QStringLiteral("预览"), [this] { openReport(); }); });
    QAction *save = addAction(QStringLiteral("保存"), QStringLiteral("actSave"),
                              QStringLiteral("保存报表，以后可再打开"));
    connect(save, &QAction::triggered, this,
            [this] { guardedAction(QStringLiteral("保存"), [this] { saveReport(); }); });
    QAction *exportAct = addAction(QStringLiteral("导出"), QStringLiteral("actExport"),
                                   QStringLiteral("导出为文本、表格、文档、图片等文件"));
    connect(exportAct, &QAction::triggered, this,
            [this] { guardedAction(QStringLiteral("导出"), [this] { exportReport(); }); });
    QAction *print = addAction(QStringLiteral("打印"), QStringLiteral("actPrint"));
    // Printing is not wrapped in guardedAction.
    connect(print, &QAction::triggered, this, &ReportPreviewDialog::printReport);
}

// Find, page set-up, the designer when there is one, and leaving.
void ReportPreviewDialog::addToolActions()
{
    QAction *findAct = addAction(QStringLiteral("查找"), QStringLiteral("actFind"));
    findAct->setShortcut(QKeySequence::Find);
    connect(findAct, &QAction::triggered, this, &ReportPreviewDialog::showFind);
    m_pageSetup = addAction(QStringLiteral("页面设置"), QStringLiteral("actPageSetup"));
    connect(m_pageSetup, &QAction::triggered, this,
            [this] { guardedAction(QStringLiteral("预览"), [this] { pageSetup(); }); });
    // The designer action exists only when a design handler was given, so m_design may stay unset.
    if (m_designHandler) {
        m_design = addAction(QStringLiteral("设计"), QStringLiteral("actDesign"));
        connect(m_design, &QAction::triggered, this, [this] { m_designHandler(this); });
    }
    m_bar->addSeparator();
    QAction *exitAct = addAction(QStringLiteral("退出"), QStringLiteral("actExit"));
    connect(exitAct, &QAction::triggered, this, &QDialog::reject);
}

void ReportPreviewDialog::buildFindBar()
{
    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("findBar"));
    auto *findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(6, 2, 6, 2);
    findLayout->addWidget(new QLabel(QStringLiteral("查找:"), m_findBar));
    m_findEdit = new QLineEdit(m_findBar);
    m_findEdit->setObjectName(QStringLiteral("edtFind"));
    findLayout->addWidget(m_findEdit, 1);
    auto *findNextButton = new QPushButton(QStringLiteral("下一个"), m_findBar);
    findNextButton->setObjectName(QStringLiteral("btnFindNext"));
    auto *findPrevButton = new QPushButton(QStringLiteral("上一个"), m_findBar);
    findPrevButton->setObjectName(QStringLiteral("btnFindPrev"));
    findNextButton->setAutoDefault(false);
    findPrevButton->setAutoDefault(false);
    findLayout->addWidget(findNextButton);
    findLayout->addWidget(findPrevButton);
    m_findStatus = new QLabel(m_findBar);
    m_findStatus->setObjectName(QStringLiteral("lblFindStatus"));
    m_findStatus->setMinimumWidth(160);
    findLayout->addWidget(m_findStatus);
    m_findBar->hide();
    const QString search = QStringLiteral("查找");
    connect(findNextButton, &QPushButton::clicked, this,
            [this, search] { guardedAction(search, [this] { find(true); }); });
    connect(findPrevButton, &QPushButton::clicked, this,
            [this, search] { guardedAction(search, [this] { find(false); }); });
    connect(m_findEdit, &QLineEdit::returnPressed, this,
            [this, search] { guardedAction(search, [this] { find(true); }); });
}

void ReportPreviewDialog::buildPageView()
{
    m_preview = new ReportPageView(m_engine, this);
    m_preview->setObjectName(QStringLiteral("pvwPages"));
    connect(m_preview, &ReportPageView::previewChanged, this,
            &ReportPreviewDialog::updatePageLabel);
    m_preview->fitInView();
    // An interval of 0 fires on each turn of the event loop, so counting proceeds between user
    // events.
    m_counting = new QTimer(this);
    m_counting->setInterval(0);
    connect(m_counting, &QTimer::timeout, this, &ReportPreviewDialog::countMore);
}

ReportPreviewDialog::~ReportPreviewDialog()
{
    // The page box loses its focus while the base class takes the children down; its
    // editingFinished must not reach this dialog, which is gone by then.
    m_pageBox->disconnect(this);
    // The highlight lives in the shared engine, so it is removed before the dialog goes.
    m_engine.setHighlight(std::nullopt);
}

QAction *ReportPreviewDialog::addAction(const QString &caption, const QString &name,
                                        const QString &tip)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(name);
    if (!tip.isEmpty())
        a->setToolTip(tip);
    m_bar->addAction(a);
    if (QWidget *button = m_bar->widgetForAction(a))
        button->setObjectName(QStringLiteral("btn") + name.mid(3));
    return a;
}

QAction *ReportPreviewDialog::action(const QString &objectName) const
{
    // Returns nullptr when no child action has that object name.
    return findChild<QAction *>(objectName);
}

// Returns true only when a file can be handed to the desktop. Offscreen and minimal platforms, or
// no X or Wayland display, give false. Flatpak and Snap give true, and otherwise one of the listed
// launchers must be on the path.
bool ReportPreviewDialog::desktopAvailable()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    // Qt opens a file through the sandbox's portal or one of these programs; without any it
    // only warns "Unable to detect a launcher" (a bare X server, as under Xvfb).
    if (QFileInfo::exists(QStringLiteral("/.flatpak-info")) || !qEnvironmentVariableIsEmpty("SNAP"))
        return true;
    for (const char *launcher : {"xdg-open", "kfmclient", "gnome-open"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(launcher)).isEmpty())
            return true;
    return false;
}

// Called after construction, opening and page set-up. It re-reads the report name, printer
// settings and frozen state, then restarts counting if pages remain uncounted.
void ReportPreviewDialog::refresh()
{
    const QString name = m_engine.reportTemplate().name;
    setWindowTitle(name.isEmpty() ? QStringLiteral("打印预览")
                                  : name + QStringLiteral(" - 打印预览"));
    // Page set-up is disabled for a frozen engine, and pageSetup checks the same condition again.
    m_engine.configurePrinter(&m_printer);
    m_pageSetup->setEnabled(!m_engine.isFrozen());
    m_preview->updatePreview();
    updatePageLabel();
    if (!m_engine.pagesCounted())
        m_counting->start();
}

// Timer slot, also called directly after commands that may have counted. A false result from
// countPages leaves the timer running for the next slice. Running out of memory stops counting and
// closes the preview.
void ReportPreviewDialog::countMore()
{
    try {
        if (!m_engine.countPages(kCountingSliceMs)) {
            updatePageLabel();
            return;
        }
    } catch (const std::bad_alloc &) {
        m_counting->stop();
        showReportTooLarge(this, QStringLiteral("预览"));
        reject();
        return;
    }
    m_counting->stop();
    // The pages drawn so far showed "?" for the total.
    m_preview->updatePreview();
    updatePageLabel();
}

void ReportPreviewDialog::updatePageLabel()
{
    // An engine that is not prepared also shows a plain total rather than "?".
    const bool counted = m_engine.pagesCounted() || !m_engine.isPrepared();
    // An empty report still shows page 1 of 1.
    const int pages = qMax(1, m_engine.pageCount());
    const int current = qBound(1, m_preview->currentPage(), pages);
    m_pageLabel->setText(counted ? QStringLiteral("第 %1 页/共 %2 页").arg(current).arg(pages)
                                 : QStringLiteral("第 %1 页/共 ? 页").arg(current));
    // Past a million pages the counter widens once, and never narrows again.
    const int needed = m_pageLabel->fontMetrics().horizontalAdvance(m_pageLabel->text()) + 12;
    if (needed > m_pageLabel->width())
        m_pageLabel->setFixedWidth(needed);
    // Signals from the page box are blocked while its range and value are updated.
    const QSignalBlocker quiet(m_pageBox);
    // While counting, the upper limit is kMostPagesTyped so a page past those known can be typed.
    // setCurrentPage then counts on to it.
    m_pageBox->setRange(1, counted ? pages : kMostPagesTyped);
    m_pageBox->setValue(current);
}

void ReportPreviewDialog::goToPage(int page)
{
    // Page numbers below 1, as from "previous" on page 1, become 1.
    m_preview->setCurrentPage(qMax(1, page));
    updatePageLabel();
}

void ReportPreviewDialog::keyPressEvent(QKeyEvent *event)
{
    // Esc in the find bar closes the find bar, not the preview.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
        m_findBar->isVisible() && m_findBar->isAncestorOf(focusWidget())) {
        m_findBar->hide();
        m_preview->setFocus();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Shows the engine's last error text. The false return is ignored by every caller shown.
bool ReportPreviewDialog::showFault()
{
    ShowMessageBox(this, m_engine.errorText(), QStringLiteral("错误"), MsgIcon::Error);
    return false;
}

void ReportPreviewDialog::openReport()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("打开报表");
    request.filter = kReportFilter;
    request.objectName = QStringLiteral("OpenReportDialog");
    const QString path = AskOpenFileName(this, request).path;
    if (path.isEmpty())
        return;
    // On failure the current report and view stay as they were.
    if (!m_engine.loadPrepared(path)) {
        showFault();
        return;
    }
    // A new report invalidates the previous search position.
    m_findIndex = -1;
    refresh();
    goToPage(1);
    m_preview->fitInView();
}

void ReportPreviewDialog::saveReport()
{
    FileDialogRequest request;
    request.caption = QStringLiteral("保存报表");
    request.filter = kReportFilter;
    const QString path = AskSaveFileName(this, request).path;
    if (path.isEmpty())
        return;
    // A name already ending in .wrp, in any case, is kept. Otherwise the suffix is appended, so
    // "a.txt" becomes "a.txt.wrp".
    const QString file = QFileInfo(path).suffix().compare(kReportSuffix, Qt::CaseInsensitive) == 0
                                 ? path
                                 : path + QLatin1Char('.') + kReportSuffix;
    if (!m_engine.savePrepared(file))
        showFault();
}

// Returns true when no caution text is set. Otherwise it asks, with what replacing %1, and returns
// true only for Yes.
bool ReportPreviewDialog::cautionAccepted(const QString &what)
{
    if (m_dataExport.caution.isEmpty())
        return true;
    return ShowMessageBox(this, m_dataExport.caution.arg(what), QStringLiteral("提问"),
                          MsgIcon::Question, mbYes | mbNo) == ModalResult::Yes;
}

void ReportPreviewDialog::exportReport()
{
    if (!cautionAccepted(QStringLiteral("导出")))
        return;
    // Data formats are offered only when both a writer and its filters exist. They are listed
    // before the report formats, and the first is preselected. Otherwise Xlsx is preselected.
    const bool withData = m_dataExport.write && !m_dataExport.filters.isEmpty();
    FileDialogRequest request;
    request.caption = QStringLiteral("导出");
    request.filter = withData ? m_dataExport.filters.join(QLatin1String(";;")) +
                                        QLatin1String(";;") + ReportExport::dialogFilter()
                              : ReportExport::dialogFilter();
    request.selectedFilter = withData ? m_dataExport.filters.first()
                                      : ReportExport::info(ReportExport::Format::Xlsx).filter;
    const FileDialogResult answer = AskSaveFileName(this, request);
    if (answer.path.isEmpty())
        return;
    // A data filter hands the whole export to the data writer. None of the report export steps
    // below run.
    if (withData && m_dataExport.filters.contains(answer.selectedFilter)) {
        m_dataExport.write(this, answer.selectedFilter, answer.path);
        return;
    }
    // The type chosen in the dialog decides the format and brings its extension.
    std::optional<ReportExport::Format> format =
            ReportExport::formatForFilter(answer.selectedFilter);
    if (!format)
        format = ReportExport::formatForSuffix(QFileInfo(answer.path).suffix());
    if (!format)
        format = ReportExport::Format::Xlsx;
    const QString path = ReportExport::withSuffix(answer.path, *format);
    // A per-page format writes one file per page, so all pages are counted first to know how many
    // files there will be. Above kFilesWithoutAsking files, the user is asked first.
    if (ReportExport::info(*format).perPage)
        m_engine.countPages();
    const int files = ReportExport::info(*format).perPage ? m_engine.pageCount() : 1;
    if (files > kFilesWithoutAsking &&
        ShowMessageBox(this, QStringLiteral("每页一个文件，将写出 %1 个文件。继续吗？").arg(files),
                       QStringLiteral("导出"), MsgIcon::Question, mbYes | mbNo) != ModalResult::Yes)
        return;
    QString error;
    QStringList written;
    bool ok = false;
    {
        // The braces end the progress object before any message box appears.
        ReportProgress progress(m_engine, this, QStringLiteral("正在导出"));
        ok = ReportExport::write(m_engine, *format, path, &written, &error);
    }
    // Export may have counted pages, so the label and background timer are brought up to date.
    countMore();
    if (!ok) {
        // A user cancel is reported as information, and any other failure as an error.
        if (m_engine.wasCancelled())
            ShowMessageBox(this, error, QStringLiteral("提示"), MsgIcon::Information);
        else
            ShowMessageBox(this, error, QStringLiteral("错误"), MsgIcon::Error);
        return;
    }
    // Only an Xlsx export is opened afterwards, and only when desktopAvailable finds a way to open
    // it.
    if (*format == ReportExport::Format::Xlsx && desktopAvailable())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void ReportPreviewDialog::printReport()
{
    if (!cautionAccepted(QStringLiteral("打印")))
        return;
    ::printReport(m_engine, this, true);
    // Printing counted every page.
    countMore();
}

void ReportPreviewDialog::pageSetup()
{
    // Also guarded here because the action's enabled state only changes on refresh.
    if (m_engine.isFrozen())
        return;
    const std::optional<ReportPageSetup> setup =
            ReportPageSetupDialog::ask(this, m_engine.pageSetup());
    if (!setup)
        return;
    // The chosen setup is stored under the report's name. With a relayout callback, the template
    // it builds is loaded. Otherwise the setup is applied to the current template, and either way
    // the report is prepared again.
    TReportEngine::keepPageSetup(m_engine.reportTemplate().name, *setup);
    if (m_relayout)
        m_engine.loadTemplate(m_relayout(*setup));
    else
        m_engine.applyPageSetup(*setup);
    if (!prepareForPreview(m_engine)) {
        showFault();
        return;
    }
    m_findIndex = -1;
    refresh();
    m_preview->fitInView();
}

void ReportPreviewDialog::showFind()
{
    m_findBar->show();
    m_findEdit->setFocus();
    m_findEdit->selectAll();
}

void ReportPreviewDialog::find(bool forward)
{
    const QString text = m_findEdit->text();
    // New search text restarts from the first hit, or from the last when searching backward.
    if (text != m_findText) {
        m_findText = text;
        m_findIndex = -1;
    }
    // Hits are fetched anew on each search, so a changed report is searched as it is now.
    const QList<ReportHit> hits = m_engine.find(text);
    if (hits.isEmpty()) {
        m_engine.setHighlight(std::nullopt);
        m_findStatus->setText(text.isEmpty() ? QString() : QStringLiteral("找不到“%1”").arg(text));
        m_preview->updatePreview();
        return;
    }
    if (m_findIndex < 0)
        m_findIndex = forward ? 0 : int(hits.size()) - 1;
    else
        m_findIndex = (m_findIndex + (forward ? 1 : -1) + int(hits.size())) % int(hits.size());
    const ReportHit &hit = hits.at(m_findIndex);
    m_engine.setHighlight(hit);
    // The redraw comes before goToPage because setCurrentPage does nothing when the hit is on the
    // current page, and the new highlight must still be drawn.
    m_preview->updatePreview();
    goToPage(hit.page + 1);
    m_findStatus->setText(QStringLiteral("第 %1/%2 处，在第 %3 页")
                                  .arg(m_findIndex + 1)
                                  .arg(hits.size())
                                  .arg(hit.page + 1));
}
