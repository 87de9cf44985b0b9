// The preview and the designer opened on small and middling screens: each fits the screen it
// opens on, frame and all, and the designer's property panel stays whole.

#include "OffscreenScreens.h"
#include "ReportDesigner.h"
#include "ReportEngine.h"
#include "ReportPreviewDialog.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"

#include <QPrintPreviewWidget>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {
// Finds a screen by name and returns nullptr when none matches, which the test reports through
// QVERIFY2.
QScreen *screenNamed(const QString &name)
{
    for (QScreen *s : QGuiApplication::screens())
        if (s->name() == name)
            return s;
    return nullptr;
}

/// A visible window standing for the host's main window on that screen.
std::unique_ptr<QWidget> ownerOn(QScreen *screen)
{
    auto owner = std::make_unique<QWidget>();
    owner->setScreen(screen);
    // The owner covers the available area minus a margin, so the windows it owns open from a
    // window already placed on the target screen.
    owner->setGeometry(screen->availableGeometry().adjusted(20, 40, -20, -20));
    owner->show();
    return owner;
}

// Returns an empty string when w's rectangle, mapped to global coordinates, lies wholly inside
// area; otherwise returns a description naming w and its rectangle, for the failure message.
QString outside(const QWidget *w, const QRect &area)
{
    const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
    return area.contains(r) ? QString()
                            : QStringLiteral("%1 at %2,%3 %4×%5")
                                      .arg(w->objectName())
                                      .arg(r.x())
                                      .arg(r.y())
                                      .arg(r.width())
                                      .arg(r.height());
}
} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowsFitTheirScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("window");
        // This gives four rows, one for each window on each screen, with the window named first.
        for (const char *screen : {"small", "middling"})
            for (const char *window : {"preview", "designer"})
                QTest::addRow("%s %s", window, screen)
                        << QString::fromLatin1(screen) << QString::fromLatin1(window);
    }
    void windowsFitTheirScreen()
    {
        QFETCH(QString, screen);
        QFETCH(QString, window);
        QScreen *target = screenNamed(screen);
        QVERIFY2(target, "the offscreen platform did not take the two screens");
        const QRect area = target->availableGeometry();
        const std::unique_ptr<QWidget> owner = ownerOn(target);

        QStringList faults;
        QScreen *shownOn = nullptr;
        // check shows the window and waits until it is exposed, so that its frame and screen are
        // final. It then collects every fault instead of stopping at the first, so one run reports
        // all misfits. A part counts as cut when it is hidden or narrower than its minimum size
        // hint; otherwise it must also lie inside the area.
        auto check = [&](QWidget *w, const QList<QWidget *> &parts) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            // shownOn keeps the screen the window actually ended on, and it is compared with the
            // target after either branch.
            shownOn = w->screen();
            if (!area.contains(w->frameGeometry()))
                faults << QStringLiteral("frame %1,%2 %3×%4")
                                  .arg(w->frameGeometry().x())
                                  .arg(w->frameGeometry().y())
                                  .arg(w->frameGeometry().width())
                                  .arg(w->frameGeometry().height());
            for (QWidget *part : parts) {
                QVERIFY(part);
                if (!part->isVisible() || part->width() < part->minimumSizeHint().width())
                    faults << part->objectName() + QStringLiteral(" cut");
                else if (const QString why = outside(part, area); !why.isEmpty())
                    faults << why;
            }
        };
        // The preview is modal, so its checks run inside the prompter callback while the dialog is
        // up, and the callback rejects the dialog to close it.
        if (window == QLatin1String("preview")) {
            // A template with one page-header band holding one text item gives the engine a page
            // to render.
            ReportTemplate page;
            ReportBand header;
            header.type = ReportBandType::PageHeader;
            header.height = 20;
            ReportItem title;
            title.rect = QRectF(0, 0, 100, 10);
            title.text = QStringLiteral("标题");
            header.items << title;
            page.bands << header;
            TReportEngine engine;
            engine.loadTemplate(page);
            ScriptedPrompter prompter;
            prompter.answerWith([&](const PromptRequest &r) {
                auto *d = qobject_cast<ReportPreviewDialog *>(r.dialog);
                // Any modal that is not the preview is answered with None and left unchecked.
                if (!d)
                    return PromptAnswer{ModalResult::None, {}};
                check(d, QList<QWidget *>{d->toolBar(), d->previewWidget()});
                return PromptAnswer{QDialog::Rejected, {}};
            });
            // A false return means the engine failed, and its errorText becomes the failure
            // message.
            QVERIFY2(showReportPreview(engine, owner.get()), qPrintable(engine.errorText()));
            // An unscripted count of 0 shows that every prompt during the preview went through the
            // callback.
            QCOMPARE(prompter.unscriptedCount(), 0);
        } else {
            // The designer is checked directly, without the prompter. Its parts are found by
            // object name, and a missing one fails QVERIFY(part).
            ReportDesigner designer(owner.get());
            check(&designer,
                  QList<QWidget *>{designer.findChild<QWidget *>(QStringLiteral("pnlProperties")),
                                   designer.findChild<QWidget *>(QStringLiteral("tbDesigner")),
                                   designer.findChild<QWidget *>(QStringLiteral("lblStatus"))});
        }
        QCOMPARE(shownOn, target);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
    }
};

int main(int argc, char **argv)
{
    return runOnTwoScreens<TestWindowFit>(argc, argv);
}

#include "tst_windowfit.moc"
