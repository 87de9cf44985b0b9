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

/*
 * A recordset delivered in parts while the screen stays live; optional: a host without
 * them answers false (or anything but true, or throws), and the module then asks
 * OpenRecordset as before.
 *
 * BeginRecordset (SQL text; var handle): true starts the statement of OpenRecordset and
 *   puts a handle (an integer) in the second argument; false with the host's messages
 *   there (a QVariantList of texts) when it refused the statement, or without messages
 *   when it has no such call.
 * FetchRecordset (handle; var part; var done): true with the next part, a data packet of
 *   the rows after the last part's (the fields repeated; a column the host types by its
 *   values may come as a wider type in a later part), or an empty variant when no rows are
 *   ready yet; done is true once the last part has been given, and the handle is gone.
 *   False when the statement failed, with the messages in the part argument; the handle
 *   is gone too. Never waits for the database.
 * CancelRecordset (handle): stops the statement in the database and lets the handle go;
 *   true when the handle was running.
 */
inline constexpr int BeginRecordset = 1201;
inline constexpr int FetchRecordset = 1202;
inline constexpr int CancelRecordset = 1203;

/*
 * Many statements in one call, for a list that needs one small result per row (the goods
 * list's stock column); optional like the calls above.
 *
 * OpenRecordsets (SQL texts, a QVariantList of QString; var answers): true with a
 *   QVariantList in the second argument holding one answer per statement, in order: the
 *   data packet OpenRecordset gives for it, or a QVariantList of the host's messages when
 *   that statement failed; a failed statement fails alone, the others still answer. The
 *   host runs each statement as OpenRecordset does (read-only, translated, traced), on a
 *   server all in one round trip. False with the host's messages in the second argument
 *   when it refused the call as a whole (no database), or without messages when it has no
 *   such call. A module that gets false without messages, any other answer (not a list,
 *   a list of another length, an answer that is neither a packet nor messages), or a throw
 *   asks for each statement on its own instead (OpenDataPacket, as before the call).
 */
inline constexpr int OpenRecordsets = 1204;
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
