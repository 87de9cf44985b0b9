#pragma once
// A reference-host database for the lookup tests: the host's schema in a temporary SQLite
// file (or, with WHTHBSD_TEST_PG_URL set, a new database on that PostgreSQL server) with a
// small goods tree, barcodes, stock, reasons, bundles and business controls, and
// HostCoordinators over it in any dialect.
//
//   01 食品 ─ 0101 饮料 ─ 010101 可乐 (KL-001, stock 5), 010102 雪碧 (KL-0011, pack of 6,
//           │                stock 10), 010103 芬达 (FD-001, stock 5, not at RQC)
//           └ 0102 零食 ─ 010201 O'Brien薯片 (O'B-1, sub-codes Z1 and Z2)
//   02 日用 ─ 0201 洗涤 ─ 020101 洗衣粉50%浓缩 (50%X, a bundle listed twice)
//   03 空类 (no children)

#include "HostCoordinator.h"
#include "HostDb.h"
#include "HostSchema.h"
#include "PgTestServer.h"
#include "SqliteDb.h"

#include <QTemporaryDir>
#include <QTest>

class LookupFixture
{
public:
    LookupFixture()
    {
        m_path = m_dir.path() + QStringLiteral("/lookup.db");
        QString error;
        if (PgTestServer::url().isEmpty()) {
            // HostDb opens only a file that already holds the host's tables.
            SqliteDb file;
            if (!file.open(m_path, true, &error) ||
                !HostSchema::createSchema(file.handle(), &error) ||
                !HostSchema::createMonthTables(file.handle(), QStringLiteral("202401"), &error))
                qFatal("fixture: %s", qPrintable(error));
            m_target = m_path;
            m_db = HostDb::open(m_target, {}, &error);
        } else {
            m_target = PgTestServer::createDatabase(&error);
            if (!m_target.isEmpty())
                m_db = HostDb::open(m_target, {}, &error);
            if (m_db && (!m_db->createSchema(&error) ||
                         !m_db->createMonthTables(QStringLiteral("202401"), &error)))
                m_db.reset();
        }
        if (!m_db)
            qFatal("fixture: %s", qPrintable(error));
        seed();
    }
    ~LookupFixture()
    {
        for (HostCoordinator *c : m_coordinators)
            c->release();
        m_db.reset();
        if (m_target != m_path)
            PgTestServer::dropDatabase(m_target);
    }
    LookupFixture(const LookupFixture &) = delete;
    LookupFixture &operator=(const LookupFixture &) = delete;

    /// Runs statements on the fixture database; a failure ends the test program.
    void exec(const QString &sql)
    {
        QString error;
        if (!m_db->exec(sql, &error))
            qFatal("fixture: %s\n%s", qPrintable(error), qPrintable(sql));
    }

    /// A coordinator answering GetDatabaseType with dialect, kept until the fixture goes;
    /// one per dialect, since on a server each holds a connection.
    ICoorDisp *coordinator(const QString &dialect = QStringLiteral("SQLSERVER"))
    {
        for (HostCoordinator *c : std::as_const(m_coordinators))
            if (c->settings().dialect == dialect)
                return c;
        HostSettings s;
        s.databasePath = m_target;
        s.dialect = dialect;
        s.fixedNow = QDateTime(QDate(2024, 1, 31), QTime(10, 20, 30));
        auto *c = new HostCoordinator(s);
        if (!c->isOpen())
            qFatal("fixture: %s", qPrintable(c->openError()));
        m_coordinators.append(c);
        return c;
    }

private:
    void seed()
    {
        exec(QStringLiteral(
                "insert into tbcsda(f_csbm,f_csmc) values('C1','可口可乐公司'),('C2','O''Brien "
                "Foods');"
                "insert into tbspda(f_spbm,f_sphh,f_spmc,f_jb,f_mj,f_xsdj,f_sccsbm,f_ggxh) values"
                "('01','','食品',1,0,0,'',''),"
                "('0101','','饮料',2,0,0,'',''),"
                "('010101','KL-001','可乐',3,1,3.5,'C1','330ml'),"
                "('010103','FD-001','芬达',3,1,3,'C2','330ml'),"
                "('0102','','零食',2,0,0,'',''),"
                "('010201','O''B-1','O''Brien薯片',3,1,5.255,'C2','100g'),"
                "('02','','日用',1,0,0,'',''),"
                "('0201','','洗涤',2,0,0,'',''),"
                "('020101','50%X','洗衣粉50%浓缩',3,1,19.9,'C1','1kg'),"
                "('03','','空类',1,0,0,'','');"
                // One goods item with every column set, for the record written.
                "insert into tbspda(f_spbm,f_sphh,f_spmc,f_phhs,f_zmqy,f_spcd,f_ggxh,f_sl,f_xxsl,"
                "f_jldw,f_sccsbm,f_bzq,f_xsdj,f_hyj,f_zhjj,f_zdsj,f_zgsj,f_zgkc,f_zdkc,f_jdrq,"
                "f_xskz,f_jb,f_mj,f_spfl) values('010102','KL-0011','雪碧',1,0,'广州','500ml',13,"
                "17,'瓶','C1',365,3,2.8,2.1,2.5,3.5,100,10,'20230105',1,3,1,'0101');"
                "insert into tbsptm(f_spbm,f_sptm,f_zmbm,f_dwbl,f_jldw,f_xh,f_zjdw) values"
                "('010101','6901001','',1,'瓶',1,1),"
                "('010101','6901024','',24,'箱',2,0),"
                "('010102','6901002','',6,'箱',3,1),"
                "('010103','6901003','',1,'瓶',1,0),"
                "('010201','6902001','Z1',1,'袋',1,1),"
                "('010201','6902002','Z2',1,'袋',2,0),"
                "('020101','6903001','',1,'袋',1,1);"
                "insert into tbzmda(f_spbm,f_zmbm,f_zmmc,f_ggxh) values"
                "('010201','Z1','原味','100g'),('010201','Z2','番茄味','100g');"
                "insert into tbcwsp(f_cwbm,f_ID,f_spbm,f_sphh,f_spmc,f_sl) values"
                "('RQC','','010101','KL-001','可乐',50),"
                "('RQC','','010102','KL-0011','雪碧',50),"
                "('RQC','','010201','O''B-1','O''Brien薯片',50),"
                "('RQC','','020101','50%X','洗衣粉50%浓缩',50);"
                "insert into tb202401_ckslyhj(f_ckbm,f_spbm,f_qcsl,f_jhsl,f_xssl) values"
                "('01','010101',3,2,0),"
                "('01','010102',4,0,0),('02','010102',6,0,0),"
                "('01','010103',6,0,1);"
                "insert into tbSysMsg(f_Csmc,f_Csz) values('dqny','202401'),('lxckkc','0'),"
                "('dwlx','00'),('qyny','202301'),('dybm','0101'),('jjcbhsff','1'),"
                "('cbjzfs','2'),('sljd','3'),('jjkz','1'),('psxzsl','500');"
                "insert into tbzyda(f_zybm,f_zymc) values('0001','张三');"
                "insert into tbYyda(f_yybm,f_zjf,f_yymc) values('0001','PS','破损'),"
                "('0002','GQ','过期'),('0102','BZ','包装破损'),('0201','O''K','O''K原因'),"
                "('9000','QT','其他'),('9001','PS9','不应出现');"
                "insert into tbkbsp(f_spbm,f_zspbm,f_sl) values('020101','010101',1),"
                "('020101','010102',2);"
                "insert into tbspjyztda(f_jyztbm,f_jyztmc,f_yxxsth,f_yxjhth) values"
                "('0001','正常',1,1),('0002','禁退出',0,1),('0003','禁退入',1,0),"
                "('0000','不在目录',1,1);"
                "insert into tbbmda(f_bmbm,f_bmmc,f_jb) values('01','一部',1),('0101','一组',2);"
                "insert into tbdjbmfldz(f_dzbm,f_bmflbm) values('01','FL1');"
                "insert into tblsdkz(f_bmlx,f_bmbm,f_spbm,f_jyztbm) values"
                "(1,'01','010101','0001'),(0,'FL1','010101','0002'),"
                "(0,'FL1','010102','0002'),"
                "(1,'01','010103','0003'),"
                "(1,'01','010201','0000'),"
                "(1,'02','020101','0001');"));
    }

    QTemporaryDir m_dir;
    QString m_path;
    QString m_target; ///< what coordinators open: m_path or the server database
    std::unique_ptr<HostDb> m_db;
    QList<HostCoordinator *> m_coordinators;
};
