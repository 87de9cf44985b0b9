#pragma once
// A coordinator for fault injection: answers from a table the test fills, counts calls,
// and can fail, throw or answer garbage for chosen methods. Integration tests use the
// reference host's coordinator instead.

#include "QuilmarMIS_TLB.h"

#include <QHash>
#include <QList>
#include <functional>
#include <stdexcept>

class FakeCoordinator : public ICoorDisp
{
public:
    /// A handler answers one call: it may fill args in place, and returns the answer.
    using Handler = std::function<QVariant(QVariantList &args)>;

    void addRef() override { ++refs; }
    void release() override { --refs; }
    QVariant invoke(int dispId, QVariantList &args) override
    {
        calls.append(dispId);
        if (auto it = handlers.find(dispId); it != handlers.end())
            return (*it)(args);
        if (dispId == DispId::GetDatabaseType)
            return QStringLiteral("SQLSERVER");
        return false;
    }

    void on(int dispId, Handler h) { handlers.insert(dispId, std::move(h)); }
    void throwOn(int dispId, const char *what = "coordinator failure")
    {
        on(dispId, [what](QVariantList &) -> QVariant { throw std::runtime_error(what); });
    }
    int count(int dispId) const { return int(calls.count(dispId)); }

    int refs = 0;
    QList<int> calls;
    QHash<int, Handler> handlers;
};
