// The bill preview's design button on the entry screen, against the reference host: the
// designer edits the template in use, stores it through service 35 under a new name, and the
// next bill prints with it; operators without the right, and hosts without the service,
// store nothing and are told so.

#include "BillTemplateDesign.h"
#include "EntryFixture.h"
#include "HostContext.h"
#include "HostCoordinator.h"
#include "ReportDesignCanvas.h"
#include "ReportDesigner.h"
#include "ReportHex.h"
#include "ReportPreviewDialog.h"
#include "UnitThBsdInput.h"

#include "TestPrinter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// Return in a pick list takes its current row, which is the first row when the list has just
// opened.
void pickFirstRow(QWidget *list)
{
    QTest::keyClick(list, Qt::Key_Return);
}

void typeLine(EntryFixture &f, const QString &code, const QString &loose)
{
    // The new-line row sits below the existing lines, so with two lines on the bill it is grid row
    // 3.
    const int row = f.screen()->Lines.Count() + 1;
    f.clickCell(0, row);
    f.type(code);
    // Enter is given pickFirstRow to press Return in whatever list opens for the code, so the
    // first match is taken before the loose quantity is typed.
    f.enter(pickFirstRow);
    f.type(loose);
}

/// Where each word of a PDF's first page starts, in points from the top left.
QHash<QString, QPointF> pdfWords(const QString &pdf)
{
    QHash<QString, QPointF> words;
    QProcess p;
    // With -bbox, pdftotext writes each word as an HTML word element with its box; "-" sends that
    // to standard output instead of a file.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // If the tool cannot start or does not finish within 30 seconds, the empty hash makes the
    // callers' contains checks fail and list no keys.
    if (!p.waitForFinished(30000))
        return words;
    static const QRegularExpression word(
            QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re"));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    for (auto m = word.globalMatch(html); m.hasNext();) {
        const auto hit = m.next();
        // A word that appears twice keeps the position of its last occurrence, because insert
        // replaces the earlier value.
        words.insert(hit.captured(3),
                     QPointF(hit.captured(1).toDouble(), hit.captured(2).toDouble()));
    }
    return words;
}

/// Clicks the tool bar button of one of the designer's actions.
void clickAction(ReportDesigner *d, const char *name)
{
    auto *action = d->findChild<QAction *>(QLatin1String(name));
    auto *bar = d->findChild<QToolBar *>(QStringLiteral("tbDesigner"));
    // If no tool bar button shows the action, the cast gives null and the check fails with the
    // action's name.
    auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

/// A host from before service 35: everything else answered by the real one.
class HostWithoutTemplateService : public ICoorDisp
{
public:
    explicit HostWithoutTemplateService(ICoorDisp *inner)
        : m_inner(inner)
    {
    }
    // Reference counting does nothing here, because the wrapper lives on the test's stack and does
    // not own the inner coordinator.
    void addRef() override {}
    void release() override {}
    QVariant invoke(int dispId, QVariantList &args) override
    {
        // Only service 35 is refused: args[2] gets the reason list and false is returned, which
        // the caller reports as a failed store with that reason. Every other call goes to the real
        // coordinator.
        if (dispId == DispId::CallService && args.value(0).toInt() == 35) {
            args[2] = QVariantList{QStringLiteral("没有业务服务 35")};
            return false;
        }
        return m_inner->invoke(dispId, args);
    }

private:
    ICoorDisp *m_inner;
};

/// What was shown or asked, leaving out the modal windows themselves.
QStringList shownTexts(const ScriptedPrompter &prompts)
{
    QStringList texts;
    // Modal entries are the dialogs handed to answerWith callbacks, so dropping them leaves just
    // the messages and questions shown.
    for (const PromptRequest &r : prompts.requests())
        if (r.kind != PromptRequest::Kind::Modal)
            texts << r.text;
    return texts;
}

// Extra SQL for the fixture that adds a row to tbzyqx; without it, the designer refuses saving
// with kNoRightText.
const QString kGrant = QStringLiteral("insert into tbzyqx values ('001','9010')");
const QString kBillNo = QStringLiteral("202401150001");
// This is how the first bill's number appears as one word in the printed PDF.
const QString kNumberText = QStringLiteral("单据号：202401150001");
const QString kSecondNo = QStringLiteral("202401150002");
} // namespace

class TestBillTemplateDesign : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void designsSavesUnderANewNameAndPrintsWithIt()
    {
        // Without a printer that writes PDFs there is nothing to measure, so the test is skipped
        // instead of failed.
        if (!TestPrinter::available())
            QSKIP("no test printer (scripts/cups-test-server.sh needs root)");
        EntryFixture f(kGrant);
        TfrmWhThBsdInput *s = f.open();
        typeLine(f, QStringLiteral("010101"), QStringLiteral("3"));

        // A first bill, printed with the default template: where the number stands.
        f.prompts().answer(ModalResult::Yes);
        // TestPrinter captures output while it exists, and printed() is checked for being
        // non-empty before its file is read.
        TestPrinter firstPrint;
        s->btnSaveBill->click();
        const QString firstPdf = firstPrint.printed();
        QVERIFY2(!firstPdf.isEmpty(), qPrintable(f.prompts().texts().join('|')));
        const QHash<QString, QPointF> first = pdfWords(firstPdf);
        QVERIFY2(first.contains(kNumberText), qPrintable(QStringList(first.keys()).join(' ')));
        // Position of the number in points, from the top left; the second print is measured
        // against it.
        const QPointF before = first.value(kNumberText);
        // Clearing the recorded prompts lets the later shownTexts check see only what the design
        // step asks.
        f.prompts().clear();

        // The next bill in the preview; its design button.
        typeLine(f, QStringLiteral("010104"), QStringLiteral("2"));
        QRectF movedTo;
        bool designed = false;
        // The scripted answers are used in order. Here the preview is answered by triggering its
        // design action, and then rejected so that nothing prints from it.
        f.prompts().answerWith([&](const PromptRequest &r) {
            auto *preview = qobject_cast<ReportPreviewDialog *>(r.dialog);
            if (preview && preview->designAction())
                preview->designAction()->trigger();
            return PromptAnswer{QDialog::Rejected, {}};
        });
        // drive runs inside the designer's answer below, so a failing QCOMPARE only returns from
        // the lambda; designed then stays false and the QVERIFY after PrintBill catches it.
        auto drive = [&](ReportDesigner *d) {
            ReportDesignModel *m = d->model();
            // The default template, with the bill on show in the live preview.
            QCOMPARE(d->windowTitle(), QStringLiteral("报表设计 - 标准格式"));
            // Item 3 of band 0 is the bill number field in the default template, and every later
            // check follows that same item.
            QCOMPARE(m->reportTemplate().bands.at(0).items.at(3).text,
                     QStringLiteral("单据号：[djh]"));
            QVERIFY(!d->livePreview().isNull());
            const QImage untouched = d->livePreview();

            // Select the bill number with the mouse; five steps right and one down.
            const QRectF box = m->reportTemplate().bands.at(0).items.at(3).rect;
            // toPixels maps the item's rectangle in band 0 to canvas pixels, and a click at its
            // centre selects the item.
            QTest::mouseClick(d->canvas(), Qt::LeftButton, Qt::NoModifier,
                              d->canvas()->toPixels(0, box).center().toPoint());
            QCOMPARE(m->selectedItem(), 3);
            // Each arrow press moves the selection by one unit. The rectangle reads back
            // translated by (5, 1), and the print later shows a shift of 5 mm and 1 mm.
            for (int i = 0; i < 5; ++i)
                QTest::keyClick(d->canvas(), Qt::Key_Right);
            QTest::keyClick(d->canvas(), Qt::Key_Down);
            movedTo = m->reportTemplate().bands.at(0).items.at(3).rect;
            QCOMPARE(movedTo, box.translated(5, 1));
            // The live preview is redrawn after an edit, so it must differ from the image taken
            // before the move.
            QVERIFY(d->livePreview() != untouched);

            // The variable "djh" from the list, into the band of the selection.
            auto *list = d->findChild<QTreeWidget *>(QStringLiteral("lstFields"));
            const auto found = list->findItems(QStringLiteral("单据号 (djh)"),
                                               Qt::MatchExactly | Qt::MatchRecursive);
            QVERIFY(!found.isEmpty());
            list->setFocus();
            list->setCurrentItem(found.first());
            // Return in the field list adds a field for the chosen variable to the selected item's
            // band, as that band's last item.
            QTest::keyClick(list, Qt::Key_Return);
            // The count after the add is kept, so undo must give one fewer and redo the same
            // number again.
            const int items = int(m->reportTemplate().bands.at(0).items.size());
            QCOMPARE(m->reportTemplate().bands.at(0).items.last().text, QStringLiteral("[djh]"));

            // Undo takes it away, redo brings it back.
            clickAction(d, "actUndo");
            QCOMPARE(m->reportTemplate().bands.at(0).items.size(), items - 1);
            clickAction(d, "actRedo");
            QCOMPARE(m->reportTemplate().bands.at(0).items.size(), items);
            QCOMPARE(m->reportTemplate().bands.at(0).items.last().text, QStringLiteral("[djh]"));

            clickAction(d, "actSaveAs"); // the name is answered below
            // wasSaved reports that the store went through, and the title then carries the name
            // supplied by the scripted answer.
            QVERIFY(d->wasSaved());
            QCOMPARE(d->windowTitle(), QStringLiteral("报表设计 - 宽版格式"));
            designed = true;
        };
        f.prompts().answerWith([&](const PromptRequest &r) {
            auto *d = qobject_cast<ReportDesigner *>(r.dialog);
            if (d) {
                d->show();
                QApplication::setActiveWindow(d);
                drive(d);
                // After a save, rejecting closes the designer without a question; its result is
                // what the prompter returns.
                d->reject(); // saved: nothing to ask
            }
            return PromptAnswer{d ? d->result() : int(QDialog::Rejected), {}};
        });
        // Answers the name question that Save As raises, with the new template's name.
        f.prompts().answer(ModalResult::OK, QStringLiteral("宽版格式"));
        s->PrintBill(false);
        QVERIFY(designed);
        // The name question is the only non-modal prompt, so no error or other message appeared.
        QCOMPARE(shownTexts(f.prompts()), QStringList{QStringLiteral("报表模板名称：")});

        // The host keeps it; the entry screen lists it and has it chosen.
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from tbreport where f_bbmc='退货报损单' "
                                         "and f_reportname='宽版格式'"))
                         .toInt(),
                 1);
        QStringList listed;
        for (int i = 0; i < s->cmbprint->count(); ++i)
            listed << s->cmbprint->itemText(i);
        QCOMPARE(listed, (QStringList{QStringLiteral("标准格式"), QStringLiteral("宽版格式")}));
        QCOMPARE(s->cmbprint->currentText(), QStringLiteral("宽版格式"));
        // The stored info is hex text; decoding it and parsing the JSON must give back the moved
        // item's rectangle.
        const std::optional<ReportTemplate> stored = ReportTemplate::fromJson(
                decodeHexReport(f.scalar(QStringLiteral("select f_reportinfo from tbreport "
                                                        "where f_reportname='宽版格式'"))
                                        .toString()),
                nullptr);
        QVERIFY(stored);
        QCOMPARE(stored->bands.at(0).items.at(3).rect, movedTo);

        // Saved and printed with the new template: the number moved 5 mm right, 1 mm down.
        f.prompts().answer(ModalResult::Yes);
        TestPrinter secondPrint;
        s->btnSaveBill->click();
        QCOMPARE(f.prompts().texts().last(), QStringLiteral("是否打印该单据？"));
        const QString pdf = secondPrint.printed();
        QVERIFY(!pdf.isEmpty());
        // Kept for a person to look at when WHTHBSD_SNAPSHOT_DIR names a folder.
        const QString snapshots = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
        if (!snapshots.isEmpty()) {
            QFile::remove(QDir(snapshots).filePath(QStringLiteral("bill-designed.pdf")));
            QFile::copy(pdf, QDir(snapshots).filePath(QStringLiteral("bill-designed.pdf")));
        }
        const QHash<QString, QPointF> words = pdfWords(pdf);
        const QString numberText = QStringLiteral("单据号：") + kSecondNo;
        QVERIFY2(words.contains(numberText), qPrintable(QStringList(words.keys()).join(' ')));
        // The shift is in PDF points. At 72 points to 25.4 mm, 5 mm is about 14.17 points and 1 mm
        // about 2.83, and each axis may be off by half a point.
        const QPointF shift = words.value(numberText) - before;
        const double mm = 72 / 25.4;
        QVERIFY2(qAbs(shift.x() - 5 * mm) < 0.5 && qAbs(shift.y() - 1 * mm) < 0.5,
                 qPrintable(QStringLiteral("moved %1, %2 pt").arg(shift.x()).arg(shift.y())));
        QVERIFY(words.contains(kSecondNo)); // the added [djh]
        // Every prompt met a scripted answer.
        QCOMPARE(f.prompts().unscriptedCount(), 0);
    }

    void refusesToStoreWithoutRightOrService_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QStringList>("messages");
        // Without the right, the notice appears twice: once when the designer opens and once when
        // save is asked for anyway.
        QTest::newRow("operator without the right")
                << false
                << QStringList{BillTemplateDesign::kNoRightText, BillTemplateDesign::kNoRightText};
        // With the right but a host lacking the service, the name is asked, and the refusal
        // carries the reason from HostWithoutTemplateService after CR LF.
        QTest::newRow("host without service 35")
                << true
                << QStringList{QStringLiteral("报表模板名称："),
                               QStringLiteral("报表模板未能保存：\r\n没有业务服务 35")};
    }
    void refusesToStoreWithoutRightOrService()
    {
        QFETCH(bool, granted);
        QFETCH(QStringList, messages);
        EntryFixture f(granted ? kGrant : QString());
        TfrmWhThBsdInput *s = f.open();
        HostWithoutTemplateService oldHost(f.coordinator());
        // Only the granted case swaps the coordinator, so in the refused case the refusal comes
        // from the missing right alone.
        if (granted)
            HostContext::Coordinator = CoorDisp(&oldHost);
        typeLine(f, QStringLiteral("010101"), QStringLiteral("3"));

        bool designed = false;
        f.prompts().answerWith([&](const PromptRequest &r) {
            auto *preview = qobject_cast<ReportPreviewDialog *>(r.dialog);
            if (preview && preview->designAction())
                preview->designAction()->trigger();
            return PromptAnswer{QDialog::Rejected, {}};
        });
        if (!granted)
            f.prompts().answer(ModalResult::OK); // the notice on opening
        auto drive = [&](ReportDesigner *d) {
            auto *save = d->findChild<QAction *>(QStringLiteral("actSave"));
            auto *saveAs = d->findChild<QAction *>(QStringLiteral("actSaveAs"));
            // Selects item 3 of band 0 and moves it three units, so there is an unsaved change for
            // a save to store.
            d->model()->select(0, 3);
            d->model()->nudgeSelected(3, 0);
            if (!granted) {
                // Saving is not offered; asked anyway, it is refused with the reason.
                QVERIFY(!save->isEnabled() && !saveAs->isEnabled());
                QTest::keyClick(d->canvas(), Qt::Key_S, Qt::ControlModifier);
                // Even when called directly, save must return false without the right.
                QVERIFY(!d->save());
            } else {
                clickAction(d, "actSaveAs");
            }
            QVERIFY(!d->wasSaved());
            designed = true;
        };
        f.prompts().answerWith([&](const PromptRequest &r) {
            auto *d = qobject_cast<ReportDesigner *>(r.dialog);
            if (d) {
                d->show();
                QApplication::setActiveWindow(d);
                drive(d);
                d->model()->undoStack()->setClean(); // close without the question
                d->reject();
            }
            return PromptAnswer{d ? d->result() : int(QDialog::Rejected), {}};
        });
        if (granted)
            f.prompts().answer(ModalResult::OK, QStringLiteral("宽版格式"));
        f.prompts().answer(ModalResult::OK); // the refusal
        s->PrintBill(false);
        // The real coordinator is restored before any check, because a failing check returns at
        // once and oldHost, on the stack, then goes out of scope.
        HostContext::Coordinator = CoorDisp(f.coordinator());
        QVERIFY(designed);
        QCOMPARE(shownTexts(f.prompts()), messages);
        QCOMPARE(f.prompts().unscriptedCount(), 0);
        // tbreport still holds one row, and the print list one entry, so nothing new was stored or
        // listed.
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from tbreport")).toInt(), 1);
        QCOMPARE(s->cmbprint->count(), 1);
        QCOMPARE(s->cmbprint->currentText(), QStringLiteral("标准格式"));
    }
};

QTEST_MAIN(TestBillTemplateDesign)
#include "tst_billtemplatedesign.moc"
