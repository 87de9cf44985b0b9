#pragma once
// The data grid as the screens place it: the grid with its two switches published.

#include "AdvDBEh.h"

class TAdvDBGridEh : public TAdvCustomDBGridEh
{
    Q_OBJECT
public:
    explicit TAdvDBGridEh(QWidget *parent = nullptr)
        : TAdvCustomDBGridEh(parent)
    {
    }

    /// The grid sorts its dataset itself when the title sort markers change.
    void setAutoSorted(bool on) { m_autoSorted = on; }
    /// The grid keeps "合计:" n "条" under its first visible column.
    void setShowSumCount(bool on) { m_showSumCount = on; }
};
