#pragma once
// Business services 31 to 34 of the return-and-loss bill over the monthly bill tables.
// Every value of a parameter array is bound as an SQL parameter; the status filter text
// is only compared with the texts the module sends, never put into SQL.

#include "BoundValue.h"
#include "DataPacket.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

class HostDb;

struct ServiceAnswer
{
    bool ok = false;
    QVariant answer;      ///< what replaces the parameter variant on success
    QStringList messages; ///< the host's messages on failure; on success what is to be
                          ///< told beside it (a change the standby has not confirmed)
    QString subject;      ///< what a successful service stored or changed (a bill number)
};

class BillServices
{
public:
    /// The line fields of a loaded bill, in the order and with the types the screens expect.
    static QList<FieldDef> loadedBillFields();

    BillServices(HostDb &db, std::function<QDateTime()> clock);
    /// Where the settling of a save or confirmation whose commit's answer was lost is told.
    void setTrace(std::function<void(const QString &)> trace) { m_trace = std::move(trace); }
    /// Service 34 refuses a bill the signed-on operator made (setOperator).
    void setFourEyes(bool on);

    /// The operator signed on at the host, whom the history names: when set, the maker a save
    /// stores and the confirmer a confirmation stores are this one, whatever the packet names (its
    /// texts are still checked). Unset (tools, tests driving the services), the packet's are
    /// stored.
    void setOperator(const QString &code, const QString &name);

    /// Runs service 31, 32, 33 or 34 with its parameter array (a QVariantList). The
    /// transaction of a save or a confirmation that lost a race with another host
    /// (serialization failure, deadlock) is run again, a bounded number of times.
    ServiceAnswer call(int service, const QVariant &params);

    /**
     * 31: element 0 the direction (-1 new number, 0 last, 1 first, 2 previous, 3 next),
     * element 1 the date (new number: yyyymmdd; else its first six characters are the
     * month), element 2 the current bill (previous, next), element 3 the status filter ("" or
     * " and f_zt='0' "). Answers a 12-character number; past either end of previous and
     * next "-1"; the empty text for a first or last bill of a month without one.
     */
    ServiceAnswer billNumber(const QVariantList &p);
    /// The two kinds of save that service 32 takes.
    enum class SaveKind {
        /// A bill typed on the entry screen: the entry line layout (quantity in f_zysl) or a
        /// time of saving in element 2. It needs a time hhmmss, is stored under a free
        /// number and never replaces a stored bill.
        NewBill,
        /// A stored bill sent again by the browsing screen: the loaded-bill layout (quantity
        /// in f_bssl) and no time. It replaces the unconfirmed bill under its number.
        Resave,
    };
    static SaveKind saveKind(const DataPacket &packet, const QString &time);

    /**
     * 32: element 0 the making date, element 1 the line packet, element 2 the time of day.
     * A new bill keeps the proposed number when free, else the next free number of the date
     * is taken inside the transaction, and answered when it differs. A new bill with the
     * same maker, making date, time and lines as a stored one is the same bill sent again
     * after its answer was lost: nothing is stored and that bill's number is answered.
     * A re-save replaces an existing unconfirmed bill and refuses a confirmed one. Answers
     * the number or the empty text.
     */
    ServiceAnswer saveBill(const QVariantList &p);
    /// 33: element 0 the month, element 1 the bill number; answers the line packet (no
    /// records for the empty number).
    ServiceAnswer loadBill(const QVariantList &p);
    /**
     * 34: element 0 the date, element 1 the packet (f_djh and the confirmer fields are
     * read), element 2 the time of day. Confirms once and moves the stock of every line from
     * its source to its target storage location. Answers the number after which the next
     * unconfirmed bill of the month lies: the bill's own number while an unconfirmed bill
     * follows it, else the number just before the nearest earlier unconfirmed bill (the
     * empty text when that is the month's first), else the bill's own number (none left).
     */
    ServiceAnswer confirmBill(const QVariantList &p);

private:
    ServiceAnswer refuse(const QString &message) const;
    /**
     * Runs body as one write transaction (HostDb::transaction: run again after a lost race).
     * The body answers in *answer: its success, or, returning false, a refusal in its own
     * words or a bill found already stored (what it began is rolled back either way). A
     * false without an answer is a failure of the database told in *error, answered as one
     * like a failed begin or commit.
     */
    using Body = std::function<bool(ServiceAnswer *answer, QString *error)>;
    /// What a save or a confirmation tells when its commit did not end plainly.
    struct Settling
    {
        QString what;    ///< for the trace: "save of 202401150001"
        QString done;    ///< "单据 %1 已保存": %1 the number
        QString notDone; ///< said with a failure known to have changed nothing
        QString unknown; ///< when the server stays out of reach
        /// Inside a transaction, under the locks the change takes: true with the answer the
        /// change gave when it is the one stored; false (*error empty) when it is not.
        Body stored;
    };
    /**
     * When the commit's answer was lost (HostDb::lastCommitUnknown()) it is settled: on a
     * new connection and under the change's locks, settling.stored tells whether the change
     * was made, and when it was not, body runs again. A commit the standby did not confirm
     * answers the change made, with the server's warning.
     */
    ServiceAnswer inTransaction(const Body &body, const Settling &settling);
    /// inTransaction's settling of a lost commit answer.
    ServiceAnswer settle(const Body &body, const Settling &settling);
    /// The answer of a change the server made without its standby's confirmation.
    ServiceAnswer unreplicated(const ServiceAnswer &made, const QString &warning,
                               const Settling &settling) const;
    void trace(const QString &line) const
    {
        if (m_trace)
            m_trace(line);
    }
    /// What a save stores, read and checked from its parameters.
    struct BillToSave
    {
        SaveKind kind;
        QString month, date, time;
        QString saveTime; ///< the time of saving stored with the header
        QString proposed; ///< the number the packet proposes ("" for none)
        QString maker, makerName;
        QString loadedVersion; ///< the version a re-saved bill was loaded at ("" unknown)
    };
    /// saveBill's transaction: settles the number, replaces a re-saved bill, stores the
    /// header and lines (lines' first place of each line gets the number), or finds the bill
    /// stored already by a resend. As inTransaction's body.
    bool storeBill(const BillToSave &bill, std::vector<BoundValue> &lines, ServiceAnswer *answer,
                   QString *error);
    /// How a save tells a commit that did not end plainly; it keeps bill and lines.
    Settling saveSettling(const BillToSave &bill, const std::vector<BoundValue> &lines) const;
    /// Settling::stored of a save: the bill under this save's time and maker, with its lines,
    /// answered by its number as a resend is.
    bool saveStored(const BillToSave &bill, const std::vector<BoundValue> &lines,
                    ServiceAnswer *answer, QString *error) const;
    /// Where a save stores its bill.
    struct BillPlace
    {
        QString number;
        QString month;         ///< whose tables
        QString made;          ///< the making date
        bool recorded = false; ///< the history has the change (a re-save's replaced bill)
    };
    /// The number of a new bill, or of a re-save without one: the proposed one while it is
    /// free, else the next free one of the date. As inTransaction's body.
    bool settleNumber(const BillToSave &bill, QString *number, ServiceAnswer *answer,
                      QString *error) const;
    /// Deletes the unconfirmed bill a re-save replaces, whose place (month, making date) it
    /// takes; refuses a confirmed one or one changed since it was loaded.
    bool replaceStored(const BillToSave &bill, BillPlace *place, ServiceAnswer *answer,
                       QString *error);
    /// Stores the header and the lines, each line's first place given the number.
    bool insertBill(const BillToSave &bill, const BillPlace &place, std::vector<BoundValue> &lines,
                    QString *error);
    /// lines (as a save binds them) each followed by its retail price now to 2 places and
    /// that price × its quantity (null for goods not found), as the line table stores them;
    /// nothing when no goods item has a price.
    bool withRetailValues(const std::vector<BoundValue> &lines, std::vector<BoundValue> *stored,
                          QString *error) const;
    /// Sets the price and value columns priceColumn and valueColumn of billNo's lines in
    /// month's tables from the goods' price priceExpr (of goods "sp") now: the price to 2
    /// places, the value that price × the quantity.
    bool valueLines(const QString &month, const QString &billNo, const char *priceColumn,
                    const char *valueColumn, const QString &priceExpr, QString *error) const;
    /// Adds the change of billNo by service to its history, with the bill as it is stored
    /// before the change (stored: it is stored already).
    bool recordHistory(int service, const QString &month, const QString &billNo, bool stored,
                       QString *error) const;

    /// What a confirmation writes, read and checked from its parameters.
    struct BillToConfirm
    {
        QString month; ///< the month asked for
        QString billNo;
        QString date, time; ///< of the confirmation
        QString confirmer, confirmerName;
    };
    /// Reads service 34's parameters into *bill; the refusal when they will not do.
    std::optional<ServiceAnswer> readConfirmation(const QVariantList &p, BillToConfirm *bill) const;
    /// confirmBill's transaction: checks the bill and the stock, moves the stock, marks the
    /// bill confirmed and answers where the next unconfirmed bill lies. As inTransaction's
    /// body.
    bool confirmStored(const BillToConfirm &bill, ServiceAnswer *answer, QString *error);
    /// Settling::stored of a confirmation: the bill confirmed by this confirmer at this time.
    bool confirmationStored(const BillToConfirm &bill, ServiceAnswer *answer, QString *error) const;
    /// The confirmation's moves with the stock rows they take from, those rows locked.
    bool lockStock(const QString &moves, const QString &billNo, QList<QVariantList> *rows,
                   QString *error) const;
    /// When not every move found a stock row: refuses the move without one, or a bill without
    /// lines; true when neither is the case.
    bool explainMissingStock(const QString &moves, const QString &lines, const QString &billNo,
                             ServiceAnswer *answer, QString *error) const;
    /// Takes the moves from their source rows and adds them to their target rows.
    bool moveStock(const QString &moves, const QString &billNo, QString *error) const;
    /// Puts the refusal of message in *answer; false, to end a transaction's body with.
    bool refused(ServiceAnswer *answer, const QString &message) const;
    /// Where a bill lies and what it is.
    struct BillFound
    {
        QString month; ///< whose tables hold it (the month asked for when it is nowhere)
        bool exists = false;
        QString status;
        QString made;  ///< its making date
        QString maker; ///< the code of the operator who made it
    };
    /// Looks for billNo in month's tables, then in those of its own month. False when the
    /// database could not be asked.
    bool findBill(const QString &month, const QString &billNo, BillFound *found,
                  QString *error) const;
    /// True when billNo is in month's tables, with its status (and making date); false
    /// with *error set when the database could not be asked.
    bool billExists(const QString &month, const QString &billNo, QString *status, QString *error,
                    QString *made = nullptr, QString *maker = nullptr) const;
    bool nextNumber(const QString &date, QString *number, QString *error) const;
    /// The bill of month made on date by maker at time whose lines (as saveBill reads them,
    /// without the bill number) are lines; true with its number when there is one.
    bool findResend(const QString &month, const QString &date, const QString &maker,
                    const QString &time, const std::vector<BoundValue> &lines, int width,
                    QString *number, QString *error) const;
    /// The answer of a confirmation of billNo (see confirmBill), within month's tables.
    bool resumePoint(const QString &month, const QString &billNo, QString *after,
                     QString *error) const;

    /// The signed-on operator in place of the one a packet names (setOperator).
    void recordOperator(QString *code, QString *name) const;

    HostDb &m_db;
    std::function<QDateTime()> m_clock;
    std::function<void(const QString &)> m_trace;
    bool m_fourEyes = false;
    QString m_operatorCode, m_operatorName;
};
