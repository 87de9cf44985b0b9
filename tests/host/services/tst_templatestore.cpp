// Service 35 stores report templates through the coordinator, for the operator logged in at
// the host when that operator holds right 9010, and only definitions the module can print.

#include "DefaultBillTemplate.h"
#include "HostCoordinator.h"
#include "HostTestDb.h"
#include "ReportHex.h"
#include "ReportTemplate.h"
#include "TemplateStore.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

using HostTestDb::callService;

namespace {

// Name of the report whose templates every call here stores. It is the first service parameter,
// and stored rows are counted by f_bbmc equal to it.
const QString kReport = QStringLiteral("退货报损单");

/// The default template with one top-level key changed (or added: readers ignore unknown keys).
QByteArray withKey(const QString &key, const QJsonValue &value)
{
    // QJsonObject::insert replaces a key that is already there and adds one that is not. Compact
    // output keeps the byte count of the result the same from call to call, which ofSize relies
    // on.
    QJsonObject root = QJsonDocument::fromJson(DefaultBillTemplate()).object();
    root.insert(key, value);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

/// A valid definition of exactly size bytes: the default template with an ignored note.
QByteArray ofSize(qsizetype size)
{
    // base is the size of the template with an empty note. Each 'x' in the note then adds exactly
    // one byte, since it needs no JSON escaping. So the note gets size - base characters and the
    // result is exactly size bytes. For example, with base 900 and size 1000 the note holds 100
    // x's. Both calls insert the same key, so nothing else in the layout moves.
    const qsizetype base = withKey(QStringLiteral("note"), QString()).size();
    return withKey(QStringLiteral("note"), QString(size - base, u'x'));
}

/// A picture as a scanner gives it at 300 dpi: a red ring on paper with grain, as PNG.
QByteArray scannedPng(int side, quint32 seed)
{
    // RGB32 keeps the picture opaque and 8 bits per channel, so the grain below lands in every
    // pixel PNG has to store.
    QImage img(side, side, QImage::Format_RGB32);
    // A fixed seed per picture makes the bytes, and so the definition size, the same on every run.
    QRandomGenerator grain(seed);
    const double c = side / 2.0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double r = std::hypot(x - c, y - c);
            // Ink lies in a ring between 85 % and 95 % of the half side from the centre.
            // Everything else is paper colour.
            const bool ink = r > c * 0.85 && r < c * 0.95;
            const auto noisy = [&](int v) {
                // bounded(9) gives 0..8, so each channel moves by -4..+4 and is clamped to 0..255.
                // This noise is what keeps PNG from compressing the picture small.
                return qBound(0, v + int(grain.bounded(9)) - 4, 255);
            };
            img.setPixel(
                    x, y,
                    qRgb(noisy(ink ? 200 : 250), noisy(ink ? 30 : 248), noisy(ink ? 40 : 245)));
        }
    // The PNG is written through a QBuffer straight into the byte array that is returned.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png;
}

/// The bill template with four scanned pictures, stored whole as PNG as the designer does:
/// 1.2 MB, the grain of the scans making the most of it.
QByteArray withPictures()
{
    // The default template is dereferenced without a check: it must read, or every row using this
    // data fails.
    ReportTemplate t = *ReportTemplate::fromJson(DefaultBillTemplate(), nullptr);
    // Four different sides with seeds 1 to 4 give four distinct pictures, so no two items share
    // the same bytes.
    const int sides[] = {472, 400, 300, 354};
    for (int k = 0; k < 4; ++k) {
        ReportItem it;
        it.kind = ReportItem::Kind::Image;
        // Items are 30 wide and start 40 apart (10, 50, 90, 130), so they sit side by side without
        // overlapping in the first band.
        it.rect = QRectF(10 + 40 * k, 2, 30, 20);
        it.image = scannedPng(sides[k], quint32(k + 1));
        t.bands[0].items << it;
    }
    return t.toJson();
}

// Hex text as the service takes it. Tests compare the stored f_reportinfo with this exact text.
QString hexOf(const QByteArray &definition)
{
    return encodeHexReport(definition);
}

} // namespace

class TstTemplateStore : public QObject
{
    Q_OBJECT

private:
    // The where text is spliced in as given, so callers pass ready SQL such as "1=1" for every row
    // of tbreport.
    static qint64 count(const HostTestDb::Fixture &f, const QString &where)
    {
        return HostTestDb::scalar(f.path,
                                  QStringLiteral("select count(*) from tbreport where ") + where)
                .toLongLong();
    }

    /// A coordinator on the fixture's database with loggedIn logged in at the host (the
    /// fixture's own has 001); released by the caller.
    static HostCoordinator *hostFor(const HostTestDb::Fixture &f, const QString &loggedIn)
    {
        // Settings come from the fixture's database. Only the logged-in operator is changed, so
        // the service sees a host where that operator is logged in.
        HostSettings s = HostTestDb::settings(f.path);
        s.operatorCode = loggedIn;
        return new HostCoordinator(s);
    }

private Q_SLOTS:
    // Operator 001 both is logged in (the fixture's coordinator) and is granted right 9010, so
    // only the stored values are under test.
    void storesANewTemplateLast()
    {
        HostTestDb::Fixture f;
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        HostTestDb::scalar(f.path, QStringLiteral("insert into tbzyqx values ('001','9010')"));
        const QString hex = hexOf(DefaultBillTemplate());
        QVariant answer;
        QString messages;
        // The name is sent with surrounding blanks and the hex in lower case. The answer shows the
        // trimmed name, and the stored text equals encodeHexReport's own form, not the lower-case
        // text that was sent.
        QVERIFY2(callService(
                         f.coord, 35,
                         {kReport, QStringLiteral(" 宽版 "), hex.toLower(), QStringLiteral("001")},
                         &answer, &messages),
                 qPrintable(messages));
        QCOMPARE(answer.toString(), QStringLiteral("宽版"));
        // f_xh 2 together with two rows for kReport shows the fixture already holds one template
        // for this report and the new one is numbered after it.
        QCOMPARE(HostTestDb::scalar(f.path, QStringLiteral("select f_xh from tbreport where "
                                                           "f_reportname='宽版'"))
                         .toInt(),
                 2);
        QCOMPARE(HostTestDb::scalar(f.path, QStringLiteral("select f_reportinfo from tbreport "
                                                           "where f_reportname='宽版'"))
                         .toString(),
                 hex);
        QCOMPARE(count(f, QStringLiteral("f_bbmc='退货报损单'")), qint64(2));
    }

    // A row 'Wide' with f_xh 5 is seeded before the call. Storing 'WIDE' must overwrite it rather
    // than add a second row.
    void replacesATemplateWhoseNameDiffersInCase()
    {
        HostTestDb::Fixture f;
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        HostTestDb::scalar(
                f.path, QStringLiteral("insert into tbreport values ('退货报损单',5,'Wide','00')"));
        HostTestDb::scalar(f.path, QStringLiteral("insert into tbzyqx values ('001','9010')"));
        // The definition carries its own name key, different from the name sent. The stored name
        // follows the service parameter, not that key.
        const QString hex = hexOf(withKey(QStringLiteral("name"), QStringLiteral("宽版")));
        QVariant answer;
        QString messages;
        QVERIFY2(callService(f.coord, 35,
                             {kReport, QStringLiteral("WIDE"), hex, QStringLiteral("001")}, &answer,
                             &messages),
                 qPrintable(messages));
        // Exactly one row whatever the case, renamed to the spelling sent and keeping its old
        // number 5.
        QCOMPARE(count(f, QStringLiteral("lower(f_reportname)='wide'")), qint64(1));
        QCOMPARE(HostTestDb::scalar(f.path, QStringLiteral("select f_reportname||'/'||f_xh from "
                                                           "tbreport where "
                                                           "lower(f_reportname)='wide'"))
                         .toString(),
                 QStringLiteral("WIDE/5"));
        QCOMPARE(HostTestDb::scalar(f.path, QStringLiteral("select f_reportinfo from tbreport "
                                                           "where f_reportname='WIDE'"))
                         .toString(),
                 hex);
    }

    // What is stored reads back as the template that was sent, for the operator logged in.
    void storesWhatTheModuleReads_data()
    {
        QTest::addColumn<QString>("loggedIn");
        QTest::addColumn<QByteArray>("definition");
        // Rows cover the plain template, a large one with pictures, one exactly at the size limit,
        // and an operator other than the fixture's 001.
        QTest::newRow("default template") << "001" << DefaultBillTemplate();
        QTest::newRow("four scanned pictures") << "001" << withPictures();
        // kMaxDefinitionBytes itself must still be accepted; the refusal starts one byte above it
        // (see refuses_data).
        QTest::newRow("at the size limit") << "001" << ofSize(TemplateStore::kMaxDefinitionBytes);
        QTest::newRow("another logged-in operator who holds the right")
                << "002" << DefaultBillTemplate();
    }
    // Each row grants 9010 to the operator it logs in, stores under the name 新格式, then decodes the
    // stored hex and expects the bytes that were sent.
    void storesWhatTheModuleReads()
    {
        QFETCH(QString, loggedIn);
        QFETCH(QByteArray, definition);
        HostTestDb::Fixture f;
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        HostTestDb::scalar(f.path,
                           QStringLiteral("insert into tbzyqx values ('%1','9010')").arg(loggedIn));
        HostCoordinator *host = hostFor(f, loggedIn);
        // The guard releases the extra coordinator even when a QVERIFY or QCOMPARE returns early.
        const auto release = qScopeGuard([host] { host->release(); });
        QVariant answer;
        QString messages;
        QVERIFY2(callService(host, 35,
                             {kReport, QStringLiteral("新格式"), hexOf(definition), loggedIn},
                             &answer, &messages),
                 qPrintable(messages));
        const QString stored = HostTestDb::scalar(f.path, QStringLiteral("select f_reportinfo from "
                                                                         "tbreport where "
                                                                         "f_reportname='新格式'"))
                                       .toString();
        QCOMPARE(decodeHexReport(stored), definition);
    }

    void refuses_data()
    {
        // loggedIn may be empty for a host with nobody logged in. granted empty means no tbzyqx
        // row is inserted.
        QTest::addColumn<QString>("loggedIn"); // the host's operator
        QTest::addColumn<QString>("granted");  // who holds right 9010
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("message");
        const QString good = hexOf(DefaultBillTemplate());
        // Parameters are always in the order report, name, hex definition, operator, matching what
        // the service reads.
        const auto call = [](const QString &hex, const QString &user = QStringLiteral("001"),
                             const QString &name = QStringLiteral("新格式")) {
            return QVariantList{kReport, name, hex, user};
        };

        // Who may store.
        QTest::newRow("no right") << "001"
                                  << "" << call(good) << "操作员 001 没有保存报表模板的权限(9010)";
        // The operator named in the call holds the right, but the host has 002 logged in. Holding
        // the right is not enough without being the logged-in operator.
        QTest::newRow("caller names an operator who holds the right")
                << "002"
                << "001" << call(good, QStringLiteral("001"))
                << "操作员 001 不是本机登录的操作员 002，不能保存报表模板";
        QTest::newRow("caller names another operator")
                << "001"
                << "001" << call(good, QStringLiteral("002"))
                << "操作员 002 不是本机登录的操作员 001，不能保存报表模板";
        QTest::newRow("no operator logged in")
                << ""
                << "001" << call(good) << "主机没有登录的操作员，不能保存报表模板";

        // What is stored.
        QTest::newRow("blank name")
                << "001"
                << "001" << call(good, "001", QStringLiteral("  ")) << "报表模板名称不能为空";
        // G is not a hex digit.
        QTest::newRow("not hexadecimal")
                << "001"
                << "001" << call(QStringLiteral("7B7G")) << "报表定义应为十六进制文本";
        // Dropping the last character leaves an odd number of digits, which cannot form whole
        // bytes.
        QTest::newRow("odd digits") << "001"
                                    << "001" << call(good.chopped(1)) << "报表定义应为十六进制文本";
        // The two added characters keep the count even, so only their script makes the text
        // unacceptable: only ASCII hex digits are taken.
        QTest::newRow("digits of another script")
                << "001"
                << "001" << call(QStringLiteral("٣٣") + good) << "报表定义应为十六进制文本";
        // Well-formed hex whose one byte is not a template.
        QTest::newRow("not a template: 00")
                << "001"
                << "001" << call(QStringLiteral("00")) << "报表定义无法读取：不是本系统的报表格式";
        // An empty JSON object: valid JSON with none of a template's keys.
        QTest::newRow("empty object") << "001"
                                      << "001" << call(QStringLiteral("7B7D"))
                                      << "报表定义无法读取：不是本系统的报表格式";
        // The message names the version found and the highest this program reads.
        QTest::newRow("newer version")
                << "001"
                << "001" << call(hexOf(withKey(QStringLiteral("version"), 2)))
                << "报表定义无法读取：版本 2 高于本程序能读的版本 1";
        // QJsonValue() is a null value, so the key stays with null in it. A null version is
        // reported the same as a missing one.
        QTest::newRow("no version")
                << "001"
                << "001" << call(hexOf(withKey(QStringLiteral("version"), QJsonValue())))
                << "报表定义无法读取：缺少版本号";
        // One image item whose data cannot be read as a picture. The message names the band's type
        // and counts items from 1.
        QTest::newRow("picture that is no picture")
                << "001"
                << "001"
                << call(hexOf(withKey(
                           QStringLiteral("bands"),
                           QJsonArray{QJsonObject{
                                   {QStringLiteral("type"), QStringLiteral("PageHeader")},
                                   {QStringLiteral("items"),
                                    QJsonArray{QJsonObject{
                                            {QStringLiteral("type"), QStringLiteral("image")},
                                            {QStringLiteral("data"), QStringLiteral("AAAA")}}}}}})))
                << "报表定义无法读取：带区 PageHeader 第 1 项：\"data\" 不是能读的图片";
        // The size in the message is given in MB to one decimal, so one byte over the limit still
        // shows as 2.0 MB.
        QTest::newRow("one byte over the size limit")
                << "001"
                << "001" << call(hexOf(ofSize(TemplateStore::kMaxDefinitionBytes + 1)))
                << "报表定义太大（2.0 MB），不能超过 2 MB，请换用较小的图片";
        // 40 Mi hex digits stand for 20 Mi bytes, shown as 20.0 MB in the message.
        QTest::newRow("20 MB as found")
                << "001"
                << "001" << call(QString(40 * 1024 * 1024, u'0'))
                << "报表定义太大（20.0 MB），不能超过 2 MB，请换用较小的图片";
        // Only two of the four parameters; the count is checked and reported with the service
        // number.
        QTest::newRow("too few elements")
                << "001"
                << "001" << QVariantList{kReport, "新格式"} << "业务服务 35 需要 4 个参数";
    }
    void refuses()
    {
        QFETCH(QString, loggedIn);
        QFETCH(QString, granted);
        QFETCH(QVariantList, params);
        QFETCH(QString, message);
        HostTestDb::Fixture f;
        QVERIFY2(f.error.isEmpty(), qPrintable(f.error));
        // Empty granted skips the grant, leaving no operator with right 9010.
        if (!granted.isEmpty())
            HostTestDb::scalar(
                    f.path, QStringLiteral("insert into tbzyqx values ('%1','9010')").arg(granted));
        HostCoordinator *host = hostFor(f, loggedIn);
        const auto release = qScopeGuard([host] { host->release(); });
        QVariant answer;
        QString messages;
        // The call must fail, and messages must hold exactly the expected text, nothing more.
        QVERIFY(!callService(host, 35, params, &answer, &messages));
        QCOMPARE(messages, message);
        // Only the fixture's own row remains, so a refused call has written nothing to tbreport.
        QCOMPARE(count(f, QStringLiteral("1=1")), qint64(1)); // nothing stored
    }
};

QTEST_GUILESS_MAIN(TstTemplateStore)
#include "tst_templatestore.moc"
