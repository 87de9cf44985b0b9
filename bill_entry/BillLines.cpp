/*
 * Adds, inserts, reads and deletes the bill's lines. Every access except Add and Clear passes
 * checkIndex and throws ModuleError when the index is out of range. Items are held by unique_ptr,
 * so their addresses survive inserts and deletes of other items.
 */
#include "BillLines.h"

#include "ModuleError.h"

void TTransferRecords::checkIndex(int index, int count) const
{
    if (index < 0 || index >= count)
        throw ModuleError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

TTransferRecord &TTransferRecords::Add()
{
    m_items.push_back(std::make_unique<TTransferRecord>());
    return *m_items.back();
}

TTransferRecord &TTransferRecords::Insert(int index)
{
    // The bound is Count() + 1 so that inserting at Count() appends.
    checkIndex(index, Count() + 1);
    auto it = m_items.insert(m_items.begin() + index, std::make_unique<TTransferRecord>());
    return **it;
}

TTransferRecord &TTransferRecords::Items(int index)
{
    checkIndex(index, Count());
    return *m_items[size_t(index)];
}

const TTransferRecord &TTransferRecords::Items(int index) const
{
    checkIndex(index, Count());
    return *m_items[size_t(index)];
}

void TTransferRecords::Delete(int index)
{
    checkIndex(index, Count());
    m_items.erase(m_items.begin() + index);
}
