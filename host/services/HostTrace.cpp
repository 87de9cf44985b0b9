/*
 * Appends timestamped lines to the trace file and renders call arguments in a short readable form.
 * Each line reopens the file in append mode under one process-wide lock. describe() quotes texts,
 * recurses into lists and sums up data packets from their header alone.
 */
#include "HostTrace.h"

#include "DataPacket.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QStringList>

namespace {
QMutex &traceLock()
{
    // A function-local static: one lock serves every HostTrace in the process, whatever its path,
    // and is built on first use.
    static QMutex lock;
    return lock;
}
} // namespace

HostTrace::HostTrace(QString path)
    : m_path(std::move(path))
{
}

void HostTrace::write(const QString &line) const
{
    if (m_path.isEmpty())
        return;
    // The text is built before the lock is taken, so only the append itself is serialised.
    const QByteArray bytes =
            (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) +
             line + u'\n')
                    .toUtf8();
    QMutexLocker guard(&traceLock());
    QFile f(m_path);
    // A trace that cannot be written must not disturb the call it describes.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(bytes);
}

QString HostTrace::describe(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("<empty>");
    switch (v.typeId()) {
    case QMetaType::QString:
        return u'"' + v.toString() + u'"';
    case QMetaType::QVariantList: {
        QStringList parts;
        const QVariantList list = v.toList();
        for (int i = 0; i < list.size(); ++i)
            parts.append(QStringLiteral("[%1]=").arg(i) + describe(list.at(i)));
        return u'{' + parts.join(QStringLiteral(", ")) + u'}';
    }
    case QMetaType::QByteArray: {
        QString why;
        qint64 records = 0;
        // Only the header is decoded, because the field names and record count are enough: a
        // two-field packet of 12 records reads "packet(A,B; 12 records)".
        const auto p = DataPacket::decodeHeader(v.toByteArray(), &records, &why);
        if (!p)
            return QStringLiteral("bytes(%1, not a packet: %2)")
                    .arg(v.toByteArray().size())
                    .arg(why);
        QStringList names;
        for (const FieldDef &f : p->fields)
            names.append(f.name);
        return QStringLiteral("packet(%1; %2 records)").arg(names.join(u',')).arg(records);
    }
    default:
        return v.toString();
    }
}
