#include "HostTestDb.h"

#include "HostCoordinator.h"
#include "HostDb.h"
#include "HostSchema.h"
#include "PgDb.h"
#include "PgTestServer.h"
#include "SqliteDb.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QThread>

namespace {

const char *const kRows = R"SQL(
insert into tbSysMsg (f_Csmc, f_Csz) values ('dqny','202401'),('qyny','202312'),('lxckkc','0'),
  ('dwlx','01'),('dybm','0101'),('sljd','2'),('jjkz','0'),('jjcbhsff','1'),('cbjzfs','1'),
  ('psxzsl','100000');
insert into tbcsda values ('C01','华光厂'),('C02','Acme Foods');
insert into tbspda (f_spbm,f_sphh,f_spmc,f_ggxh,f_jldw,f_sccsbm,f_xsdj,f_sl,f_jb,f_mj,f_spcd)
values ('01','','食品','','','',0,0,1,0,''),
       ('0101','','饮料','','','',0,0,2,0,''),
       ('010101','KL-01','可乐','330ml','瓶','C01',3.5,17,3,1,'广州'),
       ('010102','KL-02','雪碧','330ml','瓶','C02',3.0,17,3,1,'上海'),
       ('010103','aj-9','Apple Juice','1L','盒','C02',0,13,3,1,''),
       ('02','','日用','','','',0,0,1,0,''),
       ('0201','YS1','牙刷','','支','C01',5,17,2,1,'');
insert into tbsptm (f_spbm,f_sptm,f_zmbm,f_dwbl,f_jldw,f_xh,f_zjdw,f_ggxh)
values ('010101','6901','01',1,'瓶',1,1,'330ml'),
       ('010101','6902','',24,'箱',2,0,'24x330ml'),
       ('010102','6903','',1,'瓶',1,0,'330ml'),
       ('0201','6904','',1,'支',1,1,'');
insert into tbzmda values ('010101','01','红色','R1');
insert into tbYyda values ('01','PS','破损'),('02','GQ','过期'),('9001','XT','系统调整');
insert into tbkbsp values ('0201','010101',2);
insert into tbspjyztda (f_jyztbm,f_jyztmc,f_yxxs,f_yxxsth,f_yxjh,f_yxjhth)
values ('0001','正常',1,1,1,1),('0002','停退',1,0,1,0),('0000','不在目录',1,1,1,1);
insert into tblsdkz values (1,'0101','010101','0001'),(1,'0101','010102','0002'),
                           (0,'K1','010103','0001');
insert into tbdjbmfldz values ('0101','K1');
insert into tbbmda values ('01','总部',1),('0101','一店',2);
insert into tbcwsp values ('RQC','','010101','KL-01','可乐',10),('RQC','','010102','KL-02','雪碧',5),
                          ('RDA','','010101','KL-01','可乐',0);
insert into tbzyda (f_zybm,f_zymc) values ('001','张三'),('002','李四');
insert into tbzyqx values ('001','9001'),('001','9020'),('001','9021'),('002','9020'),('002','9021');
insert into tbreport values ('退货报损单',1,'标准格式','575442');
insert into tb202401_ckslyhj (f_ckbm,f_spbm,f_qcsl,f_jhsl,f_xssl)
values ('01','010101',10,5,3),('02','010101',1,0,0);
insert into tb202401_thbsdzb (f_djh,f_zdrq,f_zdrbm,f_zdrmc,f_qrrq,f_qrrbm,f_qrrmc,f_zt,f_bssj)
values ('202401050001','20240105','001','张三','','','','0','090000'),
       ('202401050002','20240105','001','张三','20240106','002','李四','1','091000'),
       ('202401100001','20240110','002','李四','','','','0','100000');
insert into tb202401_thbsdcb (f_djh,f_dnxh,f_spbm,f_sphh,f_sptm,f_bzjldw,f_jldwlx,f_jldw,f_dwbl,
  f_bssl,f_sl,f_ycwbm,f_mbcwbm,f_yybm,f_yyzjf,f_yynl,f_ywxh)
values ('202401050001',0,'010101','KL-01','6901','瓶',0,'瓶',1,4,17,'RQC','RDA','01','PS','破损',1),
       ('202401050001',1,'010102','KL-02','6903','瓶',0,'瓶',1,2,17,'RQC','RDA','02','GQ','过期',2),
       ('202401050002',0,'010101','KL-01','6901','瓶',0,'瓶',1,3,17,'RQC','RDA','01','PS','破损',1),
       ('202401100001',0,'010101','KL-01','6901','瓶',0,'瓶',1,1,17,'RQC','RDA','01','PS','破损',1),
       ('202401100001',1,'010102','KL-02','6903','瓶',0,'瓶',1,9,17,'RQC','RDA','9001','XT',
        '系统调整',2);
insert into tb202312_thbsdzb (f_djh,f_zdrq,f_zdrbm,f_zdrmc,f_qrrq,f_qrrbm,f_qrrmc,f_zt,f_bssj)
values ('202312280001','20231228','001','张三','20231229','001','张三','1','080000');
insert into tb202312_thbsdcb (f_djh,f_dnxh,f_spbm,f_sphh,f_sptm,f_bzjldw,f_jldwlx,f_jldw,f_dwbl,
  f_bssl,f_sl,f_ycwbm,f_mbcwbm,f_yybm,f_yyzjf,f_yynl,f_ywxh)
values ('202312280001',0,'0201','YS1','6904','支',0,'支',1,2,17,'RQC','RDA','02','GQ','过期',1);
)SQL";

// SQLite's group_concat, which the tests' own checks use, on the server.
const char *const kServerHelpers = R"SQL(
create function group_concat_step(a text, b text) returns text language sql immutable
  as $$ select case when a is null then b when b is null then a else a || ',' || b end $$;
create aggregate group_concat(text) (sfunc = group_concat_step, stype = text);
)SQL";

/// Server databases standing in for fixture files, dropped when the test program ends.
struct ServerDatabases
{
    QMutex lock;
    QHash<QString, QString> byPath;
    ~ServerDatabases()
    {
        for (const QString &url : std::as_const(byPath))
            PgTestServer::dropDatabase(url);
    }
};

ServerDatabases &serverDatabases()
{
    static ServerDatabases d;
    return d;
}

} // namespace

namespace HostTestDb {

bool onServer()
{
    return !PgTestServer::url().isEmpty();
}

QString target(const QString &path)
{
    ServerDatabases &d = serverDatabases();
    QMutexLocker guard(&d.lock);
    return d.byPath.value(path, path);
}

bool exec(const QString &path, const QString &sql, QString *error)
{
    auto db = HostDb::open(target(path), {}, error);
    return db && db->exec(sql, error);
}

bool makeRole(const QString &path, const QString &role, const QString &password,
              bool passwordChecked, QString *error)
{
    // pg_hba.conf is rewritten by the server itself (COPY, as a superuser), one row a line:
    // the CSV form with delimiter and quote characters no line holds writes each as it is.
    const QString sql = QStringLiteral(
            "do $$ begin if not exists (select 1 from pg_roles where rolname='whthbsd_pwcheck') "
            "then create role whthbsd_pwcheck nologin; end if; end $$;"
            "create role %1 login password '%2' %3;"
            "do $$ declare f text := current_setting('hba_file'); body text := pg_read_file(f); "
            "begin if position('+whthbsd_pwcheck' in body) = 0 then "
            "execute format('copy (select l from unnest(%L::text[]) with ordinality t(l, n) "
            "where l <> '''' order by n) to %L with (format csv, delimiter %L, quote %L)', "
            "array_prepend('host all +whthbsd_pwcheck 127.0.0.1/32 scram-sha-256', "
            "string_to_array(body, chr(10))), f, chr(2), chr(1)); "
            "perform pg_reload_conf(); end if; end $$;");
    if (!exec(path,
              sql.arg(role, password,
                      passwordChecked ? QStringLiteral("in role whthbsd_pwcheck") : QString()),
              error))
        return false;
    if (!passwordChecked)
        return true;
    // The server reads pg_hba.conf again in its own time.
    QDeadlineTimer deadline(15000);
    do {
        QString why;
        if (PgDb::checkRolePassword(target(path), {}, role, "not-the-password", &why) ==
            PgDb::RoleCheck::Refused)
            return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    *error = QStringLiteral("the server does not ask the password of %1").arg(role);
    return false;
}

Fixture::Fixture()
{
    path = m_dir.filePath(QStringLiteral("host.db"));
    if (!m_dir.isValid()) {
        error = QStringLiteral("no temporary folder");
        return;
    }
    if (!create(path, &error))
        return;
    coord = open(path);
    if (!coord->isOpen())
        error = coord->openError();
}

Fixture::~Fixture()
{
    if (coord)
        coord->release();
}

bool create(const QString &path, QString *error)
{
    if (!PgTestServer::url().isEmpty()) {
        const QString url = PgTestServer::createDatabase(error);
        if (url.isEmpty())
            return false;
        {
            ServerDatabases &d = serverDatabases();
            QMutexLocker guard(&d.lock);
            d.byPath.insert(path, url);
        }
        auto db = HostDb::open(url, {}, error);
        return db && db->createSchema(error) &&
               db->createMonthTables(QStringLiteral("202312"), error) &&
               db->createMonthTables(QStringLiteral("202401"), error) &&
               db->exec(QString::fromUtf8(kRows), error) &&
               db->exec(QString::fromUtf8(kServerHelpers), error);
    }
    SqliteDb db;
    return db.open(path, true, error) && HostSchema::createSchema(db.handle(), error) &&
           HostSchema::createMonthTables(db.handle(), QStringLiteral("202312"), error) &&
           HostSchema::createMonthTables(db.handle(), QStringLiteral("202401"), error) &&
           db.exec(QString::fromUtf8(kRows), error);
}

HostSettings settings(const QString &path, const QString &dialect)
{
    HostSettings s;
    s.databasePath = target(path);
    s.dialect = dialect;
    s.fixedNow = QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30));
    s.operatorCode = QStringLiteral("001");
    return s;
}

HostCoordinator *open(const QString &path)
{
    return new HostCoordinator(settings(path));
}

DataPacket entryPacket()
{
    using T = FieldType;
    DataPacket p;
    p.fields = {
            {"f_spbm", T::String, 20},   {"f_sphh", T::String, 20},   {"f_spmc", T::String, 60},
            {"f_sptm", T::String, 20},   {"f_spcd", T::String, 12},   {"f_ggxh", T::String, 20},
            {"f_bzjldw", T::String, 20}, {"f_djh", T::String, 12},    {"f_Dnxh", T::Integer, 0},
            {"f_zdrq", T::String, 8},    {"f_zdrbm", T::String, 8},   {"f_zdrmc", T::String, 8},
            {"f_zrbmbm", T::String, 12}, {"f_Zrbmmc", T::String, 60}, {"f_zcbmbm", T::String, 12},
            {"f_zcbmmc", T::String, 60}, {"f_jldwlx", T::Integer, 0}, {"f_jldw", T::String, 20},
            {"f_dwbl", T::Float, 0},     {"f_zysl", T::Float, 0},     {"f_zydj", T::Float, 0},
            {"f_zyje", T::Float, 0},     {"f_zysj", T::Float, 0},     {"f_sl", T::Float, 0},
            {"f_lsdj", T::Float, 0},     {"f_lsje", T::Float, 0},     {"f_zyyybm", T::String, 20},
            {"f_yyzjf", T::String, 20},  {"f_yynl", T::String, 30},   {"f_ddlx", T::String, 1},
            {"f_ddh", T::String, 20},    {"f_dddnxh", T::Integer, 0}, {"f_scrq", T::String, 8},
            {"f_thlx", T::String, 1},    {"f_cwbm", T::String, 10},   {"f_zpbz", T::String, 1},
            {"f_dhbm", T::String, 12},   {"f_mbcwbm", T::String, 10},
    };
    return p;
}

void addEntryLine(DataPacket &p, const QString &billNo, const QString &code, double qty,
                  const QString &reason)
{
    PacketRecord r(p.fields.size());
    auto set = [&](const char *name, const QVariant &v) {
        r[p.fieldIndex(QLatin1String(name))] = v;
    };
    set("f_djh", billNo);
    set("f_spbm", code);
    set("f_sphh", QStringLiteral("HH-") + code);
    set("f_sptm", QStringLiteral("69") + code);
    set("f_spcd", QString());
    set("f_ggxh", QString());
    set("f_bzjldw", QStringLiteral("瓶"));
    set("f_Dnxh", int(p.records.size()));
    set("f_zdrq", QStringLiteral("20240115"));
    set("f_zdrbm", QStringLiteral("001"));
    set("f_zdrmc", QStringLiteral("张三"));
    set("f_jldwlx", 0);
    set("f_jldw", QStringLiteral("瓶"));
    set("f_dwbl", 1.0);
    set("f_zysl", qty);
    set("f_sl", 17.0);
    set("f_zyyybm", reason);
    set("f_yyzjf", QStringLiteral("PS"));
    set("f_yynl", QStringLiteral("破损"));
    set("f_scrq", QString());
    set("f_cwbm", QStringLiteral("RQC"));
    set("f_mbcwbm", QStringLiteral("RDA"));
    p.records.append(r);
}

bool callService(HostCoordinator *c, int service, const QVariantList &params, QVariant *answer,
                 QString *messages)
{
    QVariantList args{service, QVariant(params), QVariant()};
    const QVariant ok = c->invoke(DispId::CallService, args);
    if (answer)
        *answer = args.at(1);
    if (messages) {
        QStringList texts;
        for (const QVariant &m : args.at(2).toList())
            texts.append(m.toString());
        *messages = texts.join(u'\n');
    }
    return ok.typeId() == QMetaType::Bool && ok.toBool();
}

QVariant scalar(const QString &path, const QString &sql)
{
    QVariant v;
    QString error;
    auto db = HostDb::open(target(path), {}, &error);
    if (!db || !db->scalar(sql, {}, &v, &error))
        return QStringLiteral("<error: %1>").arg(error);
    return v;
}

bool serverPlan(const QString &path, const QString &sql, const QString &settings,
                QString *translated, QString *plan, QString *error)
{
    auto db = HostDb::open(target(path), {}, error);
    QList<QVariantList> rows;
    if (!db || !db->translate(sql, translated, error) ||
        (!settings.isEmpty() && !db->exec(settings, error)) ||
        !db->query(QStringLiteral("explain ") + *translated, {}, &rows, error))
        return false;
    plan->clear();
    for (const QVariantList &r : std::as_const(rows))
        *plan += r.value(0).toString() + u'\n';
    return true;
}

} // namespace HostTestDb
