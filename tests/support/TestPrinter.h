#pragma once
// The test printer: a CUPS queue of its own (scripts/cups-test-server.sh, started by ctest
// for the tests that print) whose backend writes each printed job as a PDF into a folder.
// A test reads back the document its job handed to the queue (CUPS keeps it in its spool)
// and checks the queue printed it, page for page. The text is read from the job's document:
// on its way to the backend's PDF, through PostScript, part of the glyphs lose what
// character they are, so pdftotext cannot read the backend's file whole.

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QString>
#include <QTest>

class TestPrinter
{
public:
    /// Notes the jobs already printed, so printed() finds only the ones after it.
    TestPrinter()
        : m_before(pdfs())
        , m_beforeDocs(documents())
    {
    }

    /// The queue is up and the server answers on its socket.
    static bool available()
    {
        const QString socket = qEnvironmentVariable("CUPS_SERVER");
        return !outDir().isEmpty() && !socket.isEmpty() && QFileInfo(socket).exists();
    }
    static QString outDir() { return qEnvironmentVariable("WHTHBSD_TEST_PRINT_OUT"); }

    /// The document of the one job printed since construction, once CUPS has printed it
    /// and its PDF has as many pages; empty when none came within the time a slow machine
    /// needs, or when the printout does not match.
    QString printed(int timeoutMs = 120000) const
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (!jobsPending()) {
                const QStringList out = fresh(pdfs(), m_before);
                const QStringList docs = fresh(documents(), m_beforeDocs);
                if (!out.isEmpty() && !docs.isEmpty()) {
                    if (out.size() != 1 || docs.size() != 1)
                        return {};
                    const int pages = pageCount(docs.first());
                    return pages > 0 && pages == pageCount(out.first()) ? docs.first() : QString();
                }
            }
            QTest::qWait(100);
        }
        return {};
    }

    /// The PDFs the queue wrote since construction (oldest first).
    QStringList printouts() const { return fresh(pdfs(), m_before); }

    static QString text(const QString &pdf, const QStringList &options = {})
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), QStringList(options) << pdf << QStringLiteral("-"));
        if (!p.waitForFinished(60000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    static int pageCount(const QString &pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdfinfo"), {pdf});
        if (!p.waitForFinished(60000))
            return -1;
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
            if (line.startsWith(QLatin1String("Pages:")))
                return line.mid(6).trimmed().toInt();
        return -1;
    }

private:
    static QStringList fresh(const QStringList &now, const QStringList &before)
    {
        QStringList out;
        for (const QString &p : now)
            if (!before.contains(p))
                out << p;
        return out;
    }

    static QStringList files(const QString &dir, const QString &pattern)
    {
        QStringList out;
        if (dir.isEmpty())
            return out;
        for (const QFileInfo &i :
             QDir(dir).entryInfoList({pattern}, QDir::Files, QDir::Time | QDir::Reversed))
            out << i.absoluteFilePath();
        return out;
    }

    static QStringList documents()
    {
        const QString socket = qEnvironmentVariable("CUPS_SERVER");
        if (socket.isEmpty())
            return {};
        return files(QFileInfo(socket).absolutePath() + QStringLiteral("/spool"),
                     QStringLiteral("d*-001"));
    }

    static QStringList pdfs() { return files(outDir(), QStringLiteral("*.pdf")); }

    static bool jobsPending()
    {
        QProcess p;
        p.start(QStringLiteral("lpstat"),
                {QStringLiteral("-h"), qEnvironmentVariable("CUPS_SERVER"), QStringLiteral("-o")});
        if (!p.waitForFinished(30000))
            return true;
        return !p.readAllStandardOutput().trimmed().isEmpty();
    }

    QStringList m_before;
    QStringList m_beforeDocs;
};
