#pragma once
// The host's ini file, kept as GBK bytes line by line (a file that starts with a UTF-16
// byte-order mark is read and written as UTF-16, as the Windows profile functions do). Lines we do
// not change are written back exactly as they were read, so the host's comments, blank lines, order
// and any odd bytes survive our writes. Sections and keys match without regard to case, as the
// Windows profile functions match them.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class IniFile
{
public:
    /// Loads path. A missing file reads as empty; a file that exists but cannot be read
    /// throws ModuleError, so that a later save never replaces content we did not see.
    explicit IniFile(const QString &path);

    const QString &path() const { return m_path; }

    /// The value of key in section (surrounding blanks and one pair of matching quotes
    /// dropped); nullopt when the section or the key is absent. The first of duplicate
    /// sections or keys wins.
    std::optional<QString> value(const QString &section, const QString &key) const;
    QString value(const QString &section, const QString &key, const QString &defaultValue) const;

    /// Sets key of section in memory, adding the section at the end and the key after the
    /// section's last key as needed. An existing line keeps its bytes up to the value;
    /// setting the value it already holds changes nothing.
    void setValue(const QString &section, const QString &key, const QString &value);

    QStringList sections() const;
    QStringList keys(const QString &section) const;

    bool isModified() const { return m_modified; }
    /// The whole file as it would be saved.
    QByteArray toBytes() const;
    /// Writes the file through a temporary file in the same folder that then replaces it;
    /// when no temporary file can be made there (a folder the user cannot write) an existing
    /// file is written in place. Throws ModuleError when the file cannot be written, or when
    /// it was not text we could read (so that we never damage it).
    void save();

    /// Text to GBK bytes; a character GBK cannot hold becomes '?'.
    static QByteArray encodeGbk(const QString &text);
    static QString decodeGbk(const QByteArray &bytes);

    /// For tests run as root, whom folder permissions do not stop: makes the temporary file
    /// of save() fail as in a folder the user cannot write.
    static void refuseTemporaryFiles(bool refuse);

private:
    enum class Encoding { Gbk, Utf16LE, Utf16BE };
    enum class LineKind { Other, Section, Key };
    struct Line
    {
        QByteArray raw; ///< the line without its end of line
        QByteArray eol; ///< "\r\n", "\n" or empty for a last line without one
        LineKind kind = LineKind::Other;
        QString name; ///< section name or key, trimmed
    };

    void load(const QByteArray &bytes);
    void parse(const QByteArray &bytes);
    Line makeLine(const QByteArray &raw, const QByteArray &eol) const;
    /// The lines' bytes to text and back: GBK, or UTF-8 inside for a UTF-16 file.
    QString decode(const QByteArray &bytes) const;
    QByteArray encode(const QString &text) const;
    void writeInPlace(const QByteArray &bytes);
    int findSection(const QString &section) const;
    int sectionEnd(int sectionLine) const;
    int findKey(int sectionLine, const QString &key) const;
    void insertLine(int at, const QByteArray &raw);

    QString m_path;
    QList<Line> m_lines;
    QByteArray m_eol = "\r\n";
    bool m_modified = false;
    Encoding m_encoding = Encoding::Gbk;
    QString m_unreadable; ///< why the file is not text we can write back; empty when it is
};
