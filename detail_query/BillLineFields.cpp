/*
 * Marks, for the records from first on, whether a confirmed bill was confirmed by its own maker.
 * Maker and confirmer codes share one numbering, so equal trimmed texts give equal numbers, and
 * the status is compared with the unconfirmed marker. For text columns each distinct text is
 * worked out once, then records are looked up by their text id.
 */
#include "BillLineFields.h"

#include "PacketColumns.h"
#include "RecordSet.h"

#include <QHash>

#include <vector>

namespace {
const QString kUnconfirmed = QStringLiteral("未确认");

/// A code compared as a number shared by both code columns: equal codes, equal numbers;
/// 0 for none. Each distinct text of a text column is read once.
class CodeNumbers
{
public:
    explicit CodeNumbers(const PacketColumn &column, QHash<QString, quint32> &numbers)
        : m_column(column)
        , m_numbers(numbers)
    {
        if (column.type != FieldType::String)
            return;
        // Slot 0 stays 0 for a record without text; slot t+1 holds the number of texts[t].
        m_ofText.assign(size_t(column.texts.size()) + 1, 0);
        for (qsizetype t = 0; t < column.texts.size(); ++t)
            m_ofText[size_t(t) + 1] = number(column.texts.at(t));
    }
    quint32 of(qsizetype record) const
    {
        if (m_column.type == FieldType::String)
            return m_ofText[m_column.textId(record)];
        const QVariant v = m_column.value(record);
        return v.isValid() ? number(v.toString()) : 0;
    }

private:
    quint32 number(const QString &code) const
    {
        const QString key = code.trimmed();
        if (key.isEmpty())
            return 0;
        const auto it = m_numbers.constFind(key);
        if (it != m_numbers.cend())
            return *it;
        // A new code gets the table's size plus one, so numbers start at 1 and 0 stays free for
        // "none": "A" then "B" become 1 and 2.
        return *m_numbers.insert(key, quint32(m_numbers.size()) + 1);
    }

    const PacketColumn &m_column;
    QHash<QString, quint32> &m_numbers;
    std::vector<quint32> m_ofText;
};

/// Per record: whether its bill is confirmed, by the status text the statement writes; each
/// distinct text of a text column is read once.
class Confirmed
{
public:
    explicit Confirmed(const PacketColumn &status)
        : m_status(status)
    {
        if (status.type != FieldType::String)
            return;
        m_ofText.assign(size_t(status.texts.size()) + 1, 0);
        for (qsizetype t = 0; t < status.texts.size(); ++t)
            m_ofText[size_t(t) + 1] = status.texts.at(t) != kUnconfirmed;
    }
    bool of(qsizetype record) const
    {
        if (m_status.type == FieldType::String)
            return m_ofText[m_status.textId(record)] != 0;
        const QVariant v = m_status.value(record);
        return v.isValid() && v.toString() != kUnconfirmed;
    }

private:
    const PacketColumn &m_status;
    std::vector<char> m_ofText;
};
} // namespace

namespace BillLineFields {

void deriveSelfConfirmed(const RecordSet &set, qsizetype first, PacketColumn &out)
{
    const PacketColumn *status = set.column(set.fieldIndex(QStringLiteral("f_zt")));
    const PacketColumn *maker = set.column(set.fieldIndex(QStringLiteral("f_zdrbm")));
    const PacketColumn *confirmer = set.column(set.fieldIndex(QStringLiteral("f_qrrbm")));
    // Without any of the three fields, or with a non-text out, out is left as it was.
    if (!status || !maker || !confirmer || out.type != FieldType::String)
        return;
    // One table for both columns, so a maker and a confirmer with the same code get the same
    // number.
    QHash<QString, quint32> numbers;
    const CodeNumbers makers(*maker, numbers);
    const CodeNumbers confirmers(*confirmer, numbers);
    const Confirmed isConfirmed(*status);
    out.texts = {Yes, No};
    const qsizetype count = qsizetype(out.index.size());
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype r = first + i;
        // An unconfirmed record keeps the index out already had.
        if (!isConfirmed.of(r))
            continue;
        const quint32 m = makers.of(r);
        // 1 and 2 are the text ids of Yes and No. Two blank codes both give 0, so they yield No.
        out.index.set(size_t(i), m != 0 && m == confirmers.of(r) ? 1 : 2);
    }
}

} // namespace BillLineFields
