#pragma once
// Tells a barcode scanner from a person at the keyboard by the timing of the keys: a
// scanner sends a whole code a few milliseconds per key and ends it with Enter or a line
// feed; a person leaves tens of milliseconds between keys, however fast.

#include <QString>
#include <optional>

class ScanBurst
{
public:
    /// The most time between two keys of one scan, and the lengths a barcode has.
    struct Rules
    {
        qint64 maxGapMs = 30;
        int minLength = 8;
        int maxLength = 32;
    };

    ScanBurst() = default;
    explicit ScanBurst(const Rules &rules)
        : m_rules(rules)
    {
    }

    /// A typed character at time ms. True when it begins a new run of keys (the one before
    /// came longer ago than a scanner leaves, or there was none).
    bool character(QChar ch, qint64 ms);
    /// An end key (Enter, line feed) at time ms: the code when the run it ends came at a
    /// scanner's speed and has a barcode's length, else nothing. The run is over either way.
    std::optional<QString> end(qint64 ms);
    /// Any other key: the run is broken.
    void reset();

    /// The characters of the run under way: every gap in it was a scanner's.
    QString run() const { return m_run; }

private:
    Rules m_rules;
    QString m_run;
    qint64 m_last = 0;
};
