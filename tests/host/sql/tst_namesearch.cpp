// The goods lookup by a fragment of the name, as the module sends it, through the
// coordinator: the same goods on SQLite and on the server for fragments of one, two and more
// characters (ASCII in either case, CJK, a character outside the BMP, the wildcards % and _
// the clerk may type, a quote, a backslash); and on the server a fragment too short for a
// trigram still reads an index of the names rather than every goods row.

#include "DataPacket.h"
#include "HostCoordinator.h"
#include "HostDb.h"
#include "HostTestDb.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The goods added to the fixture's, all stored at RQC.
const char16_t *const kGoods[][2] = {{u"099001", u"康师傅饼干"}, {u"099002", u"小康面"},
                                     {u"099003", u"AbC康"},      {u"099004", u"50%浓缩"},
                                     {u"099005", u"a_b棒"},      {u"099006", u"O'Brien薯片"},
                                     {u"099007", u"康"},         {u"099008", u"back\\slash"},
                                     {u"099009", u"aXb"},        {u"099010", u"\U00020000字"}};

QString quoted(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The module's name lookup, with the entry grid's "stored at RQC" condition or without an
// extra condition: the typed text goes into the pattern with its quotes doubled and nothing
// else escaped.
QString byName(const QString &typed, bool atRqc)
{
    return QStringLiteral("Select distinct top 1000 f_spbm,f_spmc,cs.f_csmc,f_phhs,f_zmqy,"
                          "f_ggxh,da.f_mj,f_xsdj,' ' f_zmbm,' ' f_zmmc,' ' f_zmgg,' ' f_sptm  "
                          "from tbspda da left join tbcsda cs on da.f_sccsbm=cs.f_csbm where "
                          "f_spmc Like '%") +
           QString(typed).replace(u'\'', QStringLiteral("''")) + QStringLiteral("%' ") +
           (atRqc ? QStringLiteral(" and da.f_spbm in(select distinct f_spbm f_spbm from tbcwsp "
                                   "where f_cwbm='RQC' and f_Id=''  and f_spmc like '%')")
                  : QString()) +
           QStringLiteral(" order by f_spmc");
}

} // namespace

class TstNameSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fragments_data();
    void fragments();

private:
    QTemporaryDir m_dir;
    QString m_path;
    HostCoordinator *m_coord = nullptr;
};

void TstNameSearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("host.db"));
    QString error;
    QVERIFY2(HostTestDb::create(m_path, &error), qPrintable(error));
    QStringList goods, stock;
    for (const auto &g : kGoods) {
        const QString code = QString::fromUtf16(g[0]);
        const QString name = QString::fromUtf16(g[1]);
        goods << QStringLiteral("(%1,%2,3,1)").arg(quoted(code), quoted(name));
        stock << QStringLiteral("('RQC','',%1,%2,1)").arg(quoted(code), quoted(name));
    }
    QVERIFY2(HostTestDb::exec(m_path,
                              QStringLiteral("insert into tbspda (f_spbm,f_spmc,f_jb,f_mj) "
                                             "values %1; insert into tbcwsp "
                                             "(f_cwbm,f_ID,f_spbm,f_spmc,f_sl) values %2;")
                                      .arg(goods.join(u','), stock.join(u',')),
                              &error),
             qPrintable(error));
    m_coord = HostTestDb::open(m_path);
    QVERIFY2(m_coord->isOpen(), qPrintable(m_coord->openError()));
}

void TstNameSearch::cleanupTestCase()
{
    if (m_coord)
        m_coord->release();
}

void TstNameSearch::fragments_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("codes"); ///< the goods found, sorted, joined by ","
    /// On the server: read through the index of the names' characters, which alone answers
    /// a fragment without a trigram (with the others off, the trigram index would be read
    /// whole for it).
    QTest::addColumn<bool>("charIndex");

    QTest::newRow("one CJK character") << u"康"_qs << "099001,099002,099003,099007" << true;
    QTest::newRow("one character of the fixture") << u"可"_qs << "010101" << true;
    QTest::newRow("two, mixed case") << u"c康"_qs << "099003" << true;
    QTest::newRow("two ASCII letters, other case") << "aB"
                                                   << "099003" << true;
    QTest::newRow("two CJK characters") << u"浓缩"_qs << "099004" << true;
    QTest::newRow("typed _ stands for one character") << "a_b"
                                                      << "099005,099009" << true;
    QTest::newRow("typed % stands for any text") << "0%"
                                                 << "099004" << true;
    QTest::newRow("a quote") << "'"
                             << "099006" << true;
    // The quote parts two words, each padded into trigrams.
    QTest::newRow("quote between letters") << "o'B"
                                           << "099006" << false;
    QTest::newRow("a backslash") << "\\"
                                 << "099008" << true;
    QTest::newRow("outside the BMP") << u"\U00020000"_qs << "099010" << true;
    QTest::newRow("three characters") << u"康师傅"_qs << "099001" << false;
    QTest::newRow("longer ASCII") << "Brien"
                                  << "099006" << false;
    QTest::newRow("only a wildcard: every goods item at RQC")
            << "%"
            << "010101,010102,099001,099002,099003,099004,099005,099006,099007,099008,099009,"
               "099010"
            << false;
}

void TstNameSearch::fragments()
{
    QFETCH(QString, typed);
    QFETCH(QString, codes);
    QFETCH(bool, charIndex);
    const QString sql = byName(typed, true);

    QVariantList args{sql, QVariant()};
    const bool ok = m_coord->invoke(DispId::OpenDataPacket, args).toBool();
    QStringList messages;
    for (const QVariant &m : args.at(1).toList())
        messages.append(m.toString());
    QVERIFY2(ok, qPrintable(messages.join(u'\n')));
    const auto packet = DataPacket::decode(args.at(1).toByteArray());
    QVERIFY(packet);
    const int col = packet->fieldIndex(QStringLiteral("f_spbm"));
    QVERIFY(col >= 0);
    QStringList found;
    for (const PacketRecord &r : packet->records)
        found << r.at(col).toString();
    found.sort();
    QCOMPARE(found.join(u','), codes);

    if (!HostTestDb::onServer() || !charIndex)
        return;
    // With every other way priced out or off, a plan that still reads tbspda whole has no
    // index that answers the fragment. Without the stock condition, which the planner may
    // start from over a handful of rows.
    QString translated, plan, error;
    QVERIFY2(HostTestDb::serverPlan(m_path, byName(typed, false),
                                    QStringLiteral("set enable_seqscan=off; set enable_indexscan="
                                                   "off; set enable_indexonlyscan=off"),
                                    &translated, &plan, &error),
             qPrintable(error));
    QVERIFY2(!plan.contains(QLatin1String("Seq Scan on tbspda")) &&
                     plan.contains(QLatin1String("Bitmap Index Scan on ix_spda_spmc_chars")),
             qPrintable(translated + u'\n' + plan));
}

QTEST_GUILESS_MAIN(TstNameSearch)
#include "tst_namesearch.moc"
