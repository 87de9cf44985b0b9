// The data packet readers: DataPacket::decode (records) and ColumnPacket::decode (columns),
// over both layouts. Both accept the same bytes and read the same values; the header-only
// read agrees with them; what was read encodes to bytes that read back the same.

#include "DataPacket.h"
#include "FuzzSupport.h"
#include "PacketColumns.h"

#include <QDateTime>
#include <cmath>

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (a.metaType().id() == QMetaType::Double && b.metaType().id() == QMetaType::Double) {
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString rowError, columnError, headerError;
    const std::optional<DataPacket> rows = DataPacket::decode(bytes, &rowError);
    const std::optional<ColumnPacket> columns = ColumnPacket::decode(bytes, &columnError);
    qint64 headerRecords = -1;
    const std::optional<DataPacket> header =
            DataPacket::decodeHeader(bytes, &headerRecords, &headerError);

    fuzz::check(rows.has_value() == columns.has_value(), "the two readers disagree on the bytes",
                rowError, columnError);
    if (!rows) {
        fuzz::check(!rowError.isEmpty(), "a refused packet without a reason");
        return 0;
    }
    fuzz::check(header.has_value(), "header refused of a packet that decodes", headerError);
    fuzz::check(header->fields == rows->fields && headerRecords == rows->records.size(),
                "header read differs from the packet");
    fuzz::check(columns->fields == rows->fields && columns->recordCount == rows->records.size() &&
                        columns->columns.size() == size_t(rows->fields.size()),
                "column reader's fields or record count differ");
    for (qsizetype r = 0; r < rows->records.size(); ++r) {
        const PacketRecord &rec = rows->records.at(r);
        fuzz::check(rec.size() == rows->fields.size(), "record with the wrong number of values");
        for (qsizetype c = 0; c < rec.size(); ++c) {
            const QVariant v = columns->columns[size_t(c)].value(r);
            if (!sameValue(rec.at(c), v))
                fuzz::fail("the two readers read different values", rec.at(c).toString(),
                           v.toString());
        }
    }

    // What was read encodes, and reads back to the same bytes once more.
    const QByteArray again = rows->encode();
    const std::optional<DataPacket> reread = DataPacket::decode(again);
    fuzz::check(reread.has_value(), "a decoded packet encodes to bytes that do not decode");
    fuzz::check(reread->encode() == again, "encoding what was read is not stable");
    return 0;
}
