/*
 * Groups typed keys into runs by the time between them; end() returns the run only when its last
 * gap and its length fit the rules.
 */
#include "ScanBurst.h"

bool ScanBurst::character(QChar ch, qint64 ms)
{
    // A clock that goes backwards also begins a new run.
    const bool begins = m_run.isEmpty() || ms - m_last > m_rules.maxGapMs || ms < m_last;
    if (begins)
        m_run.clear();
    m_run += ch;
    m_last = ms;
    return begins;
}

std::optional<QString> ScanBurst::end(qint64 ms)
{
    const QString code = m_run;
    const bool fast = !code.isEmpty() && ms >= m_last && ms - m_last <= m_rules.maxGapMs;
    reset();
    if (!fast || code.size() < m_rules.minLength || code.size() > m_rules.maxLength)
        return std::nullopt;
    return code;
}

void ScanBurst::reset()
{
    m_run.clear();
}
