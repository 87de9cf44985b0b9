#pragma once
// Business service 35 of the reference host: stores a report template for the operator
// logged in at this host, who must hold right 9010 in the rights table (tbzyqx).

#include "BillServices.h"

#include <QString>
#include <QVariant>
#include <optional>

class HostDb;

class TemplateStore
{
public:
    static constexpr int Service = 35;
    static inline const QString kRight = QStringLiteral("9010");
    /// Largest definition stored, in bytes; the hexadecimal text holds two digits a byte.
    /// The designer keeps each picture whole, as PNG in Base64: the bill template with a
    /// drawn logo and QR code and a seal and a signature scanned at 300 dpi comes to
    /// 0.5-0.7 MB, with four grainy scans 1.2 MB, and 2 MB holds that. Every entry screen
    /// reads all of a report's templates when it opens: a 2 MB one costs it about 0.1 s and
    /// 30 MB more, where 40 MB of text had made it 4.5 times slower and 7 times larger.
    static constexpr qsizetype kMaxDefinitionBytes = 2 * 1024 * 1024;

    /// operatorCode: the operator logged in at the host; an empty one stores nothing.
    TemplateStore(HostDb &db, const QString &operatorCode)
        : m_db(db)
        , m_operator(operatorCode.trimmed())
    {
    }

    /**
     * 35: element 0 the report name (f_bbmc, e.g. "退货报损单"), element 1 the template name
     * (f_reportname, at most 60 characters), element 2 the definition as hexadecimal text
     * (f_reportinfo, two digits per byte), element 3 the operator's code, which must be the
     * logged-in operator's. The definition must read as a report template of a version the
     * module prints, of at most kMaxDefinitionBytes. A template of that report whose name
     * differs only in letter case is replaced and keeps its place in the list; a new one
     * goes last. Answers the template name as stored.
     */
    ServiceAnswer store(const QVariant &params);

private:
    /// Why the operator named may not store templates here, or nothing.
    std::optional<QString> operatorRefusal(const QString &user) const;
    /// Why a template will not be stored as given, or nothing.
    static std::optional<QString> templateRefusal(const QString &report, const QString &name,
                                                  const QString &hex);
    /// Stores the template, replacing the report's one of that name in any letter case.
    bool save(const QString &report, const QString &name, const QString &hex, QString *error);

    HostDb &m_db;
    const QString m_operator;
};
