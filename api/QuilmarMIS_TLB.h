#pragma once
// The host coordinator interface shared by the host and the module.
// The host implements ICoorDisp; the module calls it by dispatch identifier.

#include <QVariant>
#include <QVariantList>

/// Dispatch identifiers of the coordinator's methods.
namespace DispId {
inline constexpr int OpenRecordset = 3;
inline constexpr int GetYearMonth = 4;
inline constexpr int GetServerDate = 5;
inline constexpr int GetServerDateTime = 6;
inline constexpr int HasRight = 8;
inline constexpr int GetOperatorTable = 10;
inline constexpr int GetReportTemplates = 17;
inline constexpr int GetDatabaseType = 20;
inline constexpr int GetSystemParameters = 100;
inline constexpr int CallService = 1102;
inline constexpr int OpenDataPacket = 1610743808; // 0x60020000
} // namespace DispId

/**
 * The host coordinator, reference counted and called late-bound.
 *
 * invoke() takes the method's arguments in order; "var" arguments are filled in place.
 * It answers a bool for every method but GetDatabaseType, which answers the type text.
 * Data packets travel as QByteArray values holding an encoded DataPacket.
 * A host error is reported as false with a QVariantList of message texts in the
 * argument the method names for it; an implementation may also throw, which the
 * module catches at the edge of the event handler that made the call.
 */
class ICoorDisp
{
public:
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual QVariant invoke(int dispId, QVariantList &args) = 0;

protected:
    virtual ~ICoorDisp() = default;
};
