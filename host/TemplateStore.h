#pragma once
// Business service 35 of the reference host: stores a report template, for operators who
// hold right 9010 in the rights table (tbzyqx).

#include "BillServices.h"

#include <QString>
#include <QVariant>

class HostDb;

class TemplateStore
{
public:
    static constexpr int Service = 35;
    static inline const QString kRight = QStringLiteral("9010");

    explicit TemplateStore(HostDb &db)
        : m_db(db)
    {
    }

    /**
     * 35: element 0 the report name (f_bbmc, e.g. "退货报损单"), element 1 the template name
     * (f_reportname, at most 60 characters), element 2 the definition as hexadecimal text
     * (f_reportinfo, two digits per byte), element 3 the operator's code, who must hold
     * right 9010. A template of that report whose name differs only in letter case is
     * replaced and keeps its place in the list; a new one goes last. Answers the template
     * name as stored.
     */
    ServiceAnswer store(const QVariant &params);

private:
    HostDb &m_db;
};
