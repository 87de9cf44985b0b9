#include "IniFile.h"

#include "ModuleError.h"
#include "PathGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

// A line names a section or key only from its first non-blank character on; ';' and '#'
// start comments, which never match a key.
bool isCommentStart(QChar c)
{
    return c == u';' || c == u'#';
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

bool g_refuseTemporaryFiles = false;

} // namespace

void IniFile::refuseTemporaryFiles(bool refuse)
{
    g_refuseTemporaryFiles = refuse;
}

QString IniFile::decode(const QByteArray &bytes) const
{
    return m_encoding == Encoding::Gbk ? decodeGbk(bytes) : QString::fromUtf8(bytes);
}

QByteArray IniFile::encode(const QString &text) const
{
    return m_encoding == Encoding::Gbk ? encodeGbk(text) : text.toUtf8();
}

QByteArray IniFile::encodeGbk(const QString &text)
{
    // The encoder writes '?' for what GBK cannot hold, which is what the host's ANSI
    // profile functions would have stored as well.
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

QString IniFile::decodeGbk(const QByteArray &bytes)
{
    QStringDecoder decoder("GBK");
    return decoder.decode(bytes);
}

IniFile::IniFile(const QString &path)
    : m_path(path)
{
    QFileInfo info(path);
    if (!info.exists())
        return;
    if (const QString why = PathGuard::refusal(path); !why.isEmpty())
        throw ModuleError(why);
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw ModuleError(QStringLiteral("无法读取配置文件 %1").arg(path));
    load(file.readAll());
}

void IniFile::load(const QByteArray &bytes)
{
    const bool le = bytes.startsWith("\xff\xfe");
    if (!le && !bytes.startsWith("\xfe\xff")) {
        // NUL bytes: UTF-16 without its mark, or no text at all; a line-based rewrite would
        // damage it.
        if (bytes.contains('\0'))
            m_unreadable = QStringLiteral("配置文件 %1 不是文本文件，不能写入").arg(m_path);
        parse(bytes);
        return;
    }
    m_encoding = le ? Encoding::Utf16LE : Encoding::Utf16BE;
    // The mark is cut off here; a second one is a character of the text, which the decoder
    // would otherwise drop as a mark.
    QStringDecoder decoder(le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                           QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes.mid(2));
    if (decoder.hasError() || bytes.size() % 2 != 0)
        m_unreadable = QStringLiteral("配置文件 %1 不是有效的 UTF-16 文本，不能写入").arg(m_path);
    parse(text.toUtf8());
    // Text that does not come back as the same bytes (a lone surrogate, say) would be
    // changed by a save of anything in it.
    if (m_unreadable.isEmpty() && toBytes() != bytes)
        m_unreadable = QStringLiteral("配置文件 %1 不是有效的 UTF-16 文本，不能写入").arg(m_path);
}

void IniFile::parse(const QByteArray &bytes)
{
    // '\n' and '\r' never occur inside a GBK character, so splitting raw bytes is safe.
    bool eolSeen = false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        QByteArray raw;
        QByteArray eol;
        if (nl < 0) {
            raw = bytes.mid(start);
            start = bytes.size();
        } else {
            raw = bytes.mid(start, nl - start);
            eol = "\n";
            if (raw.endsWith('\r')) {
                raw.chop(1);
                eol = "\r\n";
            }
            start = nl + 1;
        }
        if (!eolSeen && !eol.isEmpty()) {
            m_eol = eol;
            eolSeen = true;
        }
        m_lines.append(makeLine(raw, eol));
    }
}

IniFile::Line IniFile::makeLine(const QByteArray &raw, const QByteArray &eol) const
{
    Line line;
    line.raw = raw;
    line.eol = eol;
    const QString text = decode(raw).trimmed();
    if (text.isEmpty() || isCommentStart(text.front()))
        return line;
    if (text.front() == u'[') {
        qsizetype close = text.indexOf(u']');
        line.kind = LineKind::Section;
        line.name = (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
        return line;
    }
    qsizetype eq = text.indexOf(u'=');
    if (eq >= 0) {
        line.kind = LineKind::Key;
        line.name = text.left(eq).trimmed();
    }
    return line;
}

int IniFile::findSection(const QString &section) const
{
    const QString wanted = section.trimmed();
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line &l = m_lines.at(i);
        if (l.kind == LineKind::Section && l.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const
{
    int i = sectionLine + 1;
    while (i < m_lines.size() && m_lines.at(i).kind != LineKind::Section)
        ++i;
    return i;
}

int IniFile::findKey(int sectionLine, const QString &key) const
{
    const QString wanted = key.trimmed();
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i) {
        const Line &l = m_lines.at(i);
        if (l.kind == LineKind::Key && l.name.compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const int s = findSection(section);
    if (s < 0)
        return std::nullopt;
    const int k = findKey(s, key);
    if (k < 0)
        return std::nullopt;
    const QByteArray &raw = m_lines.at(k).raw;
    QString v = decode(raw.mid(raw.indexOf('=') + 1)).trimmed();
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

QString IniFile::value(const QString &section, const QString &key,
                       const QString &defaultValue) const
{
    return value(section, key).value_or(defaultValue);
}

void IniFile::insertLine(int at, const QByteArray &raw)
{
    if (at > 0 && m_lines[at - 1].eol.isEmpty())
        m_lines[at - 1].eol = m_eol;
    m_lines.insert(at, makeLine(raw, m_eol));
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // Anything here that would change the shape of the file is refused rather than
    // written into lines the host would read differently.
    if (sectionName.isEmpty() || sectionName.contains(u']') || hasLineBreak(sectionName))
        throw ModuleError(QStringLiteral("配置文件的节名有误: %1").arg(section));
    if (keyName.isEmpty() || keyName.contains(u'=') || isCommentStart(keyName.front()) ||
        keyName.front() == u'[' || hasLineBreak(keyName))
        throw ModuleError(QStringLiteral("配置文件的键名有误: %1").arg(key));
    if (hasLineBreak(value))
        throw ModuleError(QStringLiteral("配置文件的值不能换行: %1").arg(keyName));

    const int s = findSection(sectionName);
    if (s >= 0) {
        const int k = findKey(s, keyName);
        if (k >= 0) {
            if (this->value(sectionName, keyName) == value)
                return;
            // Keep the line's own spelling of the key and its spacing around the '='.
            Line &line = m_lines[k];
            qsizetype cut = line.raw.indexOf('=') + 1;
            while (cut < line.raw.size() && (line.raw.at(cut) == ' ' || line.raw.at(cut) == '\t'))
                ++cut;
            line.raw = line.raw.left(cut) + encode(value);
            m_modified = true;
            return;
        }
        int at = s + 1;
        const int end = sectionEnd(s);
        for (int i = s + 1; i < end; ++i) {
            if (m_lines.at(i).kind == LineKind::Key)
                at = i + 1;
        }
        insertLine(at, encode(keyName + u'=' + value));
        m_modified = true;
        return;
    }

    if (!m_lines.isEmpty() && !m_lines.constLast().raw.trimmed().isEmpty())
        insertLine(int(m_lines.size()), QByteArray());
    insertLine(int(m_lines.size()), encode(u'[' + sectionName + u']'));
    insertLine(int(m_lines.size()), encode(keyName + u'=' + value));
    m_modified = true;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (const Line &l : m_lines) {
        if (l.kind == LineKind::Section)
            names.append(l.name);
    }
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    const int s = findSection(section);
    if (s < 0)
        return names;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        if (m_lines.at(i).kind == LineKind::Key)
            names.append(m_lines.at(i).name);
    }
    return names;
}

QByteArray IniFile::toBytes() const
{
    QByteArray bytes;
    for (const Line &l : m_lines) {
        bytes += l.raw;
        bytes += l.eol;
    }
    if (m_encoding == Encoding::Gbk)
        return bytes;
    const bool le = m_encoding == Encoding::Utf16LE;
    QStringEncoder encoder(le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
    // Not QString::fromUtf8, which drops a U+FEFF the text starts with.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return QByteArray(le ? "\xff\xfe" : "\xfe\xff") + encoder.encode(utf8.decode(bytes));
}

void IniFile::save()
{
    if (!m_unreadable.isEmpty())
        throw ModuleError(m_unreadable);
    if (const QString why = PathGuard::refusal(m_path); !why.isEmpty())
        throw ModuleError(why);
    const QByteArray bytes = toBytes();
    // QSaveFile writes a temporary file next to the target and renames it over the
    // target on commit, so a crash or a full disk never leaves half a file behind.
    QSaveFile file(m_path);
    const bool temporary = !g_refuseTemporaryFiles && file.open(QIODevice::WriteOnly);
    if (!temporary) {
        // A folder the user cannot write (the host installed under /opt or /usr) may still
        // hold a file the user can write.
        if (!QFileInfo(m_path).isFile())
            throw ModuleError(QStringLiteral("无法写入配置文件 %1: %2")
                                      .arg(m_path, g_refuseTemporaryFiles
                                                           ? QStringLiteral("无法建立临时文件")
                                                           : file.errorString()));
        writeInPlace(bytes);
        m_modified = false;
        return;
    }
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw ModuleError(
                QStringLiteral("无法写入配置文件 %1: %2").arg(m_path, file.errorString()));
    m_modified = false;
}

void IniFile::writeInPlace(const QByteArray &bytes)
{
    // Opened without truncating, so a file we cannot write is left as it was.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite) || file.write(bytes) != bytes.size() ||
        !file.resize(bytes.size()) || !file.flush())
        throw ModuleError(
                QStringLiteral("无法写入配置文件 %1: %2").arg(m_path, file.errorString()));
}
