/*
 * Builds the shipped bill template in code and returns it serialized through
 * ReportTemplate::toJson(). Small helpers fill ReportItem, ReportFontStyle and ReportBand values,
 * and one function per band places its items in millimetres relative to that band.
 * DefaultBillTemplate sets up the page and appends the bands in page order. The heading band and
 * the data band are filled together from one column list, so their cells line up. Bracketed
 * placeholders such as [djh] or [Cdsprint."f_bssl"] stay as literal text in the template.
 */
#include "DefaultBillTemplate.h"

#include "ReportTemplate.h"

namespace {
ReportItem text(double x, double y, double w, double h, const QString &content,
                const ReportFontStyle &font, Qt::Alignment align = Qt::AlignLeft)
{
    ReportItem it;
    it.kind = ReportItem::Kind::Text;
    it.rect = QRectF(x, y, w, h);
    it.text = content;
    it.font = font;
    // Vertical centring is always added to the caller's horizontal alignment, so every text sits
    // in the middle of its box height.
    it.align = align | Qt::AlignVCenter;
    return it;
}

ReportItem line(double x1, double y1, double x2, double y2, double width)
{
    ReportItem it;
    it.kind = ReportItem::Kind::Line;
    it.line = QLineF(x1, y1, x2, y2);
    it.lineWidth = width;
    return it;
}

ReportFontStyle font(double size, bool bold = false, const QString &family = QStringLiteral("宋体"))
{
    ReportFontStyle f;
    f.family = family;
    f.size = size;
    f.bold = bold;
    return f;
}

ReportBand band(ReportBandType type, const QString &name, double height)
{
    ReportBand b;
    b.type = type;
    b.name = name;
    b.height = height;
    return b;
}

ReportItem framed(ReportItem it)
{
    it.frame = FrameAll;
    return it;
}

// The title with its double rule, and the bill's numbers, dates and people.
ReportBand headerBand(double width)
{
    // The header is 30 mm tall: the title takes 0–11 mm, the rules lie at 11.6 and 12.5 mm, and
    // the value rows start at 16 and 22.5 mm, the lower one ending at 28.5 mm.
    ReportBand header = band(ReportBandType::PageHeader, QStringLiteral("PageHeader"), 30);
    header.items << text(0, 0, width, 11, QStringLiteral("退货报损单"),
                         font(20, true, QStringLiteral("黑体")), Qt::AlignHCenter);
    // The double rule under the title, as on the printed forms.
    header.items << line(width / 2 - 26, 11.6, width / 2 + 26, 11.6, 0.5)
                 << line(width / 2 - 26, 12.5, width / 2 + 26, 12.5, 0.2);
    // The three value columns span 0–64, 64–122 and 122–180 mm, which is the whole 180 mm content
    // width.
    const ReportFontStyle value = font(10);
    header.items << text(0, 16, 64, 6, QStringLiteral("单据号：[djh]"), value)
                 << text(64, 16, 58, 6, QStringLiteral("制单日期：[zdrq]"), value)
                 << text(122, 16, 58, 6, QStringLiteral("制单人：[zdrmc]"), value)
                 << text(64, 22.5, 58, 6, QStringLiteral("确认日期：[qrrq]"), value)
                 << text(122, 22.5, 58, 6, QStringLiteral("确认人：[qrrmc]"), value);
    return header;
}

// One table column: its heading text, the data cell's placeholder, the width in mm, the data
// cell's alignment, and a string copied into the cell's format field (empty for none).
struct Column
{
    const char16_t *heading;
    const char16_t *content;
    double width;
    Qt::Alignment align;
    const char16_t *format;
};

// Each quantity stands next to its own unit, the goods' standard unit; the packing says
// how many of them a pack holds ("12包/箱").
const Column kColumns[] = {
        {u"序号", u"[Line#]", 10, Qt::AlignHCenter, u""},
        {u"商品编码", u"[Cdsprint.\"f_Spbm\"]", 24, Qt::AlignLeft, u""},
        {u"商品名称", u"[Cdsprint.\"f_Spmc\"]", 46, Qt::AlignLeft, u""},
        {u"规格型号", u"[Cdsprint.\"f_ggxh\"]", 26, Qt::AlignLeft, u""},
        {u"包装", u"[Cdsprint.\"f_dwbl\"][Cdsprint.\"f_bzjldw\"]/[Cdsprint.\"f_Jldw\"]", 24,
         Qt::AlignHCenter, u"0.##"},
        {u"报损数量", u"[Cdsprint.\"f_bssl\"]", 32, Qt::AlignRight, u"[numformat]"},
        {u"单位", u"[Cdsprint.\"f_bzjldw\"]", 18, Qt::AlignHCenter, u""},
};

// The table: its headings and one row per record of Cdsprint, a framed cell per column.
void addTable(ReportBand &headings, ReportBand &rows)
{
    // The widths add up to 10+24+46+26+24+32+18 = 180 mm, the content width, so the last column
    // ends at the right margin.
    double x = 0;
    for (const Column &c : kColumns) {
        ReportItem h = framed(text(x, 0, c.width, headings.height, QString::fromUtf16(c.heading),
                                   font(10, true), Qt::AlignHCenter));
        // Only heading cells get the grey fill; data cells have none.
        h.fill = QColor(0xe6, 0xe6, 0xe6);
        headings.items << h;
        // Heading and data cells share x and width, so their column edges coincide. Each cell
        // takes its band's height (8 mm for headings, 7 mm for rows), so the frames fill the band.
        ReportItem cell = framed(text(x, 0, c.width, rows.height, QString::fromUtf16(c.content),
                                      font(9.5), c.align));
        cell.format = QString::fromUtf16(c.format);
        rows.items << cell;
        x += c.width;
    }
}

// The total row closes the table; the signatures follow it.
ReportBand summaryBand(double width)
{
    // The summary is 22 mm tall. With a width of 180, the framed total row spans 0–7 mm and is
    // split 34, 36 and 110 mm. The signatures stand at 13 mm, and the signing line runs at 18.5 mm
    // from x 133 to width − 2 = 178.
    ReportBand summary = band(ReportBandType::ReportSummary, QStringLiteral("ReportSummary"), 22);
    // Quantities of different units are not added into one number: the total row counts the
    // lines and totals each unit on its own ("39.00包  10.00斤", variable hjsl).
    const ReportFontStyle bold = font(10, true);
    const ReportFontStyle value = font(10);
    summary.items
            << framed(text(0, 0, 34, 7, QStringLiteral("合    计"), bold, Qt::AlignHCenter))
            << framed(text(34, 0, 36, 7, QStringLiteral("共 [hjhs] 行"), bold, Qt::AlignHCenter))
            << framed(text(70, 0, width - 70, 7, QStringLiteral("[hjsl]"), bold, Qt::AlignRight))
            << text(0, 13, 64, 6, QStringLiteral("制单人：[zdrmc]"), value)
            << text(64, 13, 58, 6, QStringLiteral("确认人：[qrrmc]"), value)
            << text(122, 13, 58, 6, QStringLiteral("签收："), value)
            << line(133, 18.5, width - 2, 18.5, 0.2);
    return summary;
}

ReportBand footerBand(double width)
{
    // The footer is 8 mm tall: a rule at 1 mm, with the page count text below it.
    ReportBand footer = band(ReportBandType::PageFooter, QStringLiteral("PageFooter"), 8);
    footer.items << line(0, 1, width, 1, 0.2)
                 << text(0, 2, width, 6, QStringLiteral("第[Page#]页/共[TotalPages]页"), font(9),
                         Qt::AlignHCenter);
    return footer;
}
} // namespace

QByteArray DefaultBillTemplate()
{
    ReportTemplate t;
    t.name = QStringLiteral("退货报损单");
    // A4 portrait in mm. Margins of 15 left and right and 12 top and bottom leave a content area
    // of 180 × 273 mm, and every band function lays out against that width.
    t.page.width = 210;
    t.page.height = 297;
    t.page.marginLeft = t.page.marginRight = 15;
    t.page.marginTop = t.page.marginBottom = 12;
    t.defaultFont = font(10);
    const double width = t.page.contentRect().width(); // 180

    ReportBand headings = band(ReportBandType::ColumnHeader, QStringLiteral("ColumnHeader"), 8);
    ReportBand rows = band(ReportBandType::MasterData, QStringLiteral("MasterData"), 7);
    // Binds the data band to Cdsprint, the dataset named by its cell placeholders.
    rows.dataset = QStringLiteral("Cdsprint");
    addTable(headings, rows);
    // The bands are listed in the order they stand on the page: header, column headings, data
    // rows, summary, footer.
    t.bands << headerBand(width) << headings << rows << summaryBand(width) << footerBand(width);
    return t.toJson();
}
