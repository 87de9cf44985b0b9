#pragma once
// The preview window of a prepared report, opening at one whole page. Its tool bar: fit the
// page or its width, zoom, page through or go to a page typed, open and save a prepared
// report, export, print, find a text, page set-up, design (when the screen offers a
// designer) and exit.

#include "ReportPageView.h"
#include "ReportWindows.h"

#include <QDialog>

#include <QPrinter>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolBar;
class TReportEngine;

class ReportPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    /// design: shown as the design button when set. dataExport: offered first by 导出.
    /// relayout: lays the report out again for a new page set-up.
    ReportPreviewDialog(TReportEngine &engine, QWidget *parent = nullptr,
                        ReportDesignHandler design = {}, ReportDataExport dataExport = {},
                        ReportRelayout relayout = {});

    /// A page-wise export writing more files than this asks first.
    static constexpr int kFilesWithoutAsking = 20;
    ~ReportPreviewDialog() override;

    ReportPageView *previewWidget() const { return m_preview; }
    TReportEngine &engine() const { return m_engine; }
    QToolBar *toolBar() const { return m_bar; }
    QAction *action(const QString &objectName) const;
    /// nullptr when the preview was opened without a design handler.
    QAction *designAction() const { return m_design; }
    QLineEdit *findEdit() const { return m_findEdit; }
    QLabel *findStatus() const { return m_findStatus; }
    /// "第 N 页/共 M 页"; "共 ? 页" while the pages are being counted.
    QLabel *pageLabel() const { return m_pageLabel; }
    /// The page number typed to go to (Enter).
    QSpinBox *pageBox() const { return m_pageBox; }
    /// The printer the pages are shown on, set to the report's paper.
    QPrinter *printer() { return &m_printer; }

    /// The report changed (loaded, new page set-up): show it again.
    void refresh();

    /// True when exported files may be opened in the desktop's programs: a display and a
    /// program that opens files.
    static bool desktopAvailable();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QAction *addAction(const QString &caption, const QString &name, const QString &tip = {});
    void addZoomActions();
    void addPageActions();
    void addPageBox();
    void addFileActions();
    void addToolActions();
    void buildFindBar();
    void buildPageView();
    void goToLastPage();
    void openReport();
    void saveReport();
    void exportReport();
    void printReport();
    /// Asks the screen's caution, when it gave one, before what ("打印", "导出").
    bool cautionAccepted(const QString &what);
    void pageSetup();
    void showFind();
    void find(bool forward);
    void updatePageLabel();
    /// Shows page (1-based, kept within the pages) and says so in the counter.
    void goToPage(int page);
    bool showFault();
    /// Counts on a little; the timer calls it until every page is known.
    void countMore();
    /// Runs an action; a report too large for the memory is said so and ends it.
    template<typename F> void guardedAction(const QString &what, F &&action);

    TReportEngine &m_engine;
    ReportDesignHandler m_designHandler;
    ReportDataExport m_dataExport;
    ReportRelayout m_relayout;
    QPrinter m_printer;
    QToolBar *m_bar = nullptr;
    ReportPageView *m_preview = nullptr;
    QTimer *m_counting = nullptr;
    QLabel *m_pageLabel = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_findEdit = nullptr;
    QLabel *m_findStatus = nullptr;
    QAction *m_design = nullptr;
    QAction *m_pageSetup = nullptr;
    QString m_findText;
    int m_findIndex = -1;
};
