#pragma once
// The support trace of the reference host: every statement as received, every service
// call with its parameters, and every answer, appended to one text file.

#include <QString>
#include <QVariant>

class HostTrace
{
public:
    /// No trace when path is empty.
    explicit HostTrace(QString path = QString());

    bool enabled() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }

    /// Appends one line, prefixed with the wall-clock time. Several coordinators (even in
    /// other threads) may write to one file; lines are never interleaved.
    void write(const QString &line) const;

    /// A short readable form of a call argument: texts quoted, arrays listed, packets as
    /// their field list and record count.
    static QString describe(const QVariant &v);

private:
    QString m_path;
};
