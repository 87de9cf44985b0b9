#pragma once
// The detail query screen as a clerk runs it in the tests: the condition dialog confirmed as
// it comes, and the query waited for.

#include "EntryFixture.h"
#include "UnitThBsdBillSearch.h"

#include <QDate>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>

/// Answers the condition dialog with 确定.
inline PromptAnswer confirmBuilder(const PromptRequest &r)
{
    if (auto *ok = r.dialog->findChild<QPushButton *>(QStringLiteral("btnOK")))
        ok->click();
    return PromptAnswer{r.dialog->result(), {}};
}

/// The screen with the lines made from begin (to end, when given) listed. The rows arrive
/// in parts; a query still running would fail the caller's checks, so it is waited for.
inline TFrmWhThBsdBillSearch *searched(EntryFixture &f, const QDate &begin = QDate(2023, 12, 1),
                                       const QDate &end = QDate())
{
    auto *s = f.openAs<TFrmWhThBsdBillSearch>();
    s->edtrzrq_b->setDate(begin);
    if (end.isValid())
        s->edtrzrq_e->setDate(end);
    f.prompts().answerWith(confirmBuilder);
    QTest::mouseClick(s->btnSearch, Qt::LeftButton);
    if (!QTest::qWaitFor([s] { return !s->queryRunning(); }, 30000))
        qWarning("the detail query did not end");
    return s;
}
