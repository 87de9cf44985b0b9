// The four screens and the bill opened from the detail query, laid out at their design
// sizes and after a resize: every control whole and inside the window, every tool button's
// caption whole.

#include "AdvDBGridEh.h"
#include "ColumnGrid.h"
#include "EntryFixture.h"
#include "HostCoordinator.h"
#include "HostMessages.h"
#include "RecordSet.h"
#include "UnitThBsdBillSearch.h"
#include "UnitThBsdInput.h"
#include "UnitThBsdQr.h"
#include "UnitThBsdSearch.h"

#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {
// Controls lying (partly) outside top, or cut by a parent, named for the failure message.
QStringList outside(QWidget *top)
{
    // Reports each failure in the form "name x,y wxh", "name cut by parent" or "name not shown".
    QStringList bad;
    const QRect area = top->rect();
    // Searches all descendants, not only direct children, so controls inside panels and tool bars
    // are checked against top's rectangle.
    const auto controls = top->findChildren<QWidget *>();
    for (QWidget *w : controls) {
        // Separate windows, hidden controls, unnamed ones and Qt's own "qt_" children are skipped,
        // since they could not be named in the message.
        if (w->isWindow() || !w->isVisibleTo(top) || w->objectName().isEmpty() ||
            w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Only edits, labels, tool buttons, column grids, combo boxes and check boxes are checked;
        // panels and other containers may extend past the window without failing.
        if (!qobject_cast<TFlatEdit *>(w) && !qobject_cast<TLabel *>(w) &&
            !qobject_cast<QToolButton *>(w) && !qobject_cast<TAdvColumnGrid *>(w) &&
            !qobject_cast<TFlatComboBox *>(w) && !qobject_cast<TFlatCheckBox *>(w))
            continue;
        // The control's rectangle in top's coordinates; for example, a button at 10,5 inside a bar
        // at 0,30 gives 10,35.
        const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
        // The whole rectangle must lie inside; an edit at x 880 and 40 wide in a 900-wide screen
        // ends at 919 and is reported.
        if (!area.contains(r))
            bad.append(QStringLiteral("%1 %2,%3 %4x%5")
                               .arg(w->objectName())
                               .arg(r.x())
                               .arg(r.y())
                               .arg(r.width())
                               .arg(r.height()));
        // Inside its parent as well, or the parent cuts it.
        if (QWidget *p = w->parentWidget(); p && !p->rect().contains(w->geometry()))
            bad.append(QStringLiteral("%1 cut by %2").arg(w->objectName(), p->objectName()));
    }
    // A tool bar too narrow moves buttons into its extension menu.
    for (QToolBar *bar : top->findChildren<QToolBar *>()) {
        for (QAction *a : bar->actions()) {
            QWidget *w = bar->widgetForAction(a);
            // The action is meant to show, yet its button is hidden; this is how an overflowed
            // button appears.
            if (a->isVisible() && w && !w->isVisibleTo(top))
                bad.append(QStringLiteral("%1 not shown").arg(w->objectName()));
        }
    }
    return bad;
}

// Tool buttons whose caption does not show whole.
QStringList clippedCaptions(QWidget *top)
{
    QStringList bad;
    for (QToolButton *b : top->findChildren<QToolButton *>()) {
        if (!b->isVisibleTo(top) || b->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Only TToolButton exposes captionRect, so any plain QToolButton is reported as a failure,
        // not skipped.
        auto *t = qobject_cast<TToolButton *>(b);
        if (!t) {
            bad.append(b->objectName() + QStringLiteral(" (style's own caption)"));
            continue;
        }
        const QRect caption = t->captionRect();
        // The caption needs at least one full text line of the button's font.
        const int needed = t->fontMetrics().height();
        const QWidget *bar = t->parentWidget();
        // There are three ways to fail: the caption is too short, it spills outside the button, or
        // the button spills outside its bar.
        if (caption.height() < needed || !t->rect().contains(caption) ||
            !bar->rect().contains(t->geometry()))
            bad.append(QStringLiteral("%1: %2 px for %3")
                               .arg(t->objectName())
                               .arg(caption.height())
                               .arg(needed));
    }
    return bad;
}

// A macro rather than a function because QVERIFY2 returns from the test function that uses it; the
// list is evaluated once, and on failure its entries are joined with "; " into the message.
#define expectNone(list)                                                                           \
    do {                                                                                           \
        const QStringList found = (list);                                                          \
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));                   \
    } while (false)

void snapshot(QWidget *w, const QString &name)
{
    // Images are written only when this variable names a directory; otherwise nothing is saved.
    const QString dir = qEnvironmentVariable("WHTHBSD_SNAPSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
} // namespace

class TestScreenLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screensFitTheHostWindow_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Each of the four screens is tried at 900 x 600 and at 744 x 470, giving eight rows.
        for (const QSize &size : {QSize(900, 600), QSize(744, 470)}) {
            const int w = size.width(), h = size.height();
            // These screen numbers 0 to 3 select the form in the switch of the test below.
            QTest::addRow("entry %d", w) << 0 << w << h;
            QTest::addRow("confirmation %d", w) << 1 << w << h;
            QTest::addRow("browsing %d", w) << 2 << w << h;
            QTest::addRow("detail query %d", w) << 3 << w << h;
        }
    }
    void screensFitTheHostWindow()
    {
        QFETCH(int, screen);
        QFETCH(int, width);
        QFETCH(int, height);
        EntryFixture f;
        TFrmBase *s = nullptr;
        switch (screen) {
        case 0:
            s = f.openAs<TfrmWhThBsdInput>();
            break;
        case 1:
            s = f.openAs<TfrmWhThBsdQr>();
            break;
        case 2:
            s = f.openAs<TfrmWhThBsdSearch>();
            break;
        default:
            s = f.openAs<TFrmWhThBsdBillSearch>();
            break;
        }
        // The screen must have opened and must not ask to close on show, or there is nothing to
        // lay out.
        QVERIFY(s && !s->closeAtShow());
        QWidget *host = s->parentWidget();
        host->resize(width, height);
        // Posted events are flushed so the host's resize is delivered before the screen is told
        // the size.
        QCoreApplication::sendPostedEvents();
        // The host tells the new size by its message; the screen follows.
        HostMessageEvent msg(HostMessage::Resize, height, width);
        QCoreApplication::sendEvent(s, &msg);
        // The main panel must fill exactly the size given in the message.
        QCOMPARE(s->PanelMain->size(), QSize(width, height));
        snapshot(s, QStringLiteral("screen%1-%2").arg(screen).arg(width));
        expectNone(outside(s));
        expectNone(clippedCaptions(s));
    }

    // The bill the detail query opens is a dialog of 744 x 470: all of it shows, and it lays
    // itself out again when enlarged.
    void billOpenedOnItsOwnFitsAndFollowsResize()
    {
        EntryFixture f;
        QWidget owner;
        // Host context is set before CreateForBill.
        HostContext::Coordinator = CoorDisp(f.coordinator());
        HostContext::UserCode = QStringLiteral("001");
        auto *s = TfrmWhThBsdSearch::CreateForBill(&owner, QStringLiteral("20240105"),
                                                   QStringLiteral("202401050002"),
                                                   QStringLiteral("001"));
        QVERIFY(!s->closeAtShow());
        s->show();
        // The dialog opens at its design size with no resize call.
        QCOMPARE(s->size(), QSize(744, 470));
        QCOMPARE(s->PanelMain->size(), QSize(744, 470));
        snapshot(s, QStringLiteral("bill-744"));
        expectNone(outside(s));
        expectNone(clippedCaptions(s));
        QVERIFY(s->EdtQrr_->isVisibleTo(s));
        // The field must be shown and hold the value the test expects for this bill.
        QCOMPARE(s->EdtQrr_->text(), QStringLiteral("李四"));

        const int gridBefore = s->sgdInput->height();
        s->resize(1000, 650);
        QCOMPARE(s->PanelMain->size(), QSize(1000, 650));
        // After the resize the grid must take up extra height and span the width less 10 px, so
        // 990 at 1000.
        QVERIFY(s->sgdInput->height() > gridBefore);
        QCOMPARE(s->sgdInput->width(), 1000 - 10);
        expectNone(outside(s));
        snapshot(s, QStringLiteral("bill-1000"));
        // Deleted here, while owner is still alive.
        delete s;
    }

    // Double-clicked in the detail query: the dialog that holds the bill.
    void billFromTheDetailQuery()
    {
        EntryFixture f;
        auto *q = f.openAs<TFrmWhThBsdBillSearch>();
        q->edtrzrq_b->setDate(QDate(2024, 1, 1));
        // During the search, any prompt is answered by clicking its btnOK if it has one; the
        // dialog's own result is returned.
        f.prompts().answerWith([](const PromptRequest &r) {
            if (auto *ok = r.dialog->findChild<QPushButton *>(QStringLiteral("btnOK")))
                ok->click();
            return PromptAnswer{r.dialog->result(), {}};
        });
        QTest::mouseClick(q->btnSearch, Qt::LeftButton);
        // Rows arrive in parts, so the test waits up to 30 s for the query to finish before
        // touching the grid.
        QTRY_VERIFY_WITH_TIMEOUT(!q->queryRunning(), 30000); // rows arrive in parts
        QStringList bad;
        bool seen = false;
        // This handler replaces the first one. It runs while the bill dialog is open, so the
        // layout is checked then; bad and seen are captured by reference to report afterwards.
        f.prompts().answerWith([&](const PromptRequest &r) {
            auto *form = r.dialog->findChild<TfrmWhThBsdSearch *>();
            if (form) {
                seen = true;
                r.dialog->show();
                QCoreApplication::sendPostedEvents();
                snapshot(r.dialog, QStringLiteral("bill-from-query"));
                // The form inside the dialog is checked, not the dialog frame.
                bad = outside(form) + clippedCaptions(form);
                if (form->PanelMain->size() != form->size())
                    bad.append(QStringLiteral("PanelMain does not fill the form"));
            }
            // Accepted is always returned so the double-click path finishes.
            return PromptAnswer{QDialog::Accepted, {}};
        });
        q->window()->show();
        // The window must be exposed before visualRect and the mouse clicks refer to painted
        // cells.
        QVERIFY(QTest::qWaitForWindowExposed(q->window()));
        // Row 2 is the third row, so the search must have returned at least three rows.
        const QModelIndex cell = q->dgdView->model()->index(2, 0);
        q->dgdView->setCurrentIndex(cell);
        const QRect at = q->dgdView->visualRect(cell);
        // The cell is selected with a single click before the double click opens the bill.
        QTest::mouseClick(q->dgdView->viewport(), Qt::LeftButton, {}, at.center());
        QTest::mouseDClick(q->dgdView->viewport(), Qt::LeftButton, {}, at.center());
        // If no bill dialog was seen, the message gives how many prompts were raised instead.
        QVERIFY2(seen, qPrintable(QString::number(f.prompts().count())));
        expectNone(bad);
    }
};

QTEST_MAIN(TestScreenLayout)
#include "tst_screenlayout.moc"
