#pragma once
// The entry screen opened inside a host control, on a reference-host coordinator over a
// fixture database: the host tests' rows plus goods packed by 12, stock for them, and the
// default print template.
//
// Clock 2024-01-15 10:20:30, open month 202401, operator "001" 张三, chain code "0101"
// (its level-1 department "01" holds the business-control rows).
// Goods: 010101 可乐 (list by code prefix "0101", stock 10 at RQC), 010102 雪碧 (state
// forbids returns), 010104 纸巾 (main barcode 6905 is a box of 12, stock 100),
// 010105 零价 (no retail price), 0201 牙刷 (a bundle), 010106 散装 (whole numbers only, own
// unit barcode 6907, stock 50).

#include "HostContext.h"
#include "ScreenFactory.h"
#include "ScriptedPrompter.h"
#include "UnitBillForm.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>

class HostCoordinator;
class TfrmWhThBsdInput;
class TAdvColumnGrid;

class EntryFixture
{
public:
    /// extraSql runs after the fixture rows, to shape a case; dialect is the database type
    /// the coordinator reports.
    explicit EntryFixture(const QString &extraSql = {},
                          const QString &dialect = QStringLiteral("SQLSERVER"));
    ~EntryFixture();

    QString dbPath() const { return m_dir.filePath(QStringLiteral("host.sqlite3")); }
    HostCoordinator *coordinator() const { return m_coord; }
    ScriptedPrompter &prompts() { return m_prompts; }

    /// Opens the entry screen the way the entry point does, in a 900 x 600 host control.
    TfrmWhThBsdInput *open();
    /// Opens any bill screen the same way.
    template<typename Form> Form *openAs()
    {
        static const QByteArray user("\x03"
                                     "001");
        m_screen = OpenScreen<Form>(&m_app, &m_notify,
                                    reinterpret_cast<const uchar *>(user.constData()), m_parent,
                                    m_iface);
        QCoreApplication::processEvents();
        return static_cast<Form *>(m_screen.data());
    }
    TfrmWhThBsdInput *screen() const;
    TBillForm *form() const { return qobject_cast<TBillForm *>(m_screen.data()); }
    /// Whether the screen opened last is still there.
    bool screenAlive() const { return !m_screen.isNull(); }
    TAdvColumnGrid *grid() const;

    /// Clicks a cell of the grid.
    void clickCell(int col, int row);
    /// Types text into the current cell's editor.
    void type(const QString &text);
    void key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    /// Sends Enter; when a lookup list drops, onList runs on it (sending its keys) while
    /// the screen waits.
    void enter(const std::function<void(QWidget *list)> &onList = {});

    QVariant scalar(const QString &sql) const;
    void exec(const QString &sql) const;

private:
    QTemporaryDir m_dir;
    HostCoordinator *m_coord = nullptr;
    ICoorDisp *m_iface = nullptr;
    ScriptedPrompter m_prompts;
    QWidget m_app;
    QWidget *m_parent = nullptr;
    QWidget m_notify;
    QPointer<TFrmBase> m_screen;
};
