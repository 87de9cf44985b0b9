/*
 * Finds the folder of the configuration file and reads and writes ini keys there. A read from an
 * unreadable file falls back to the default, and an integer value that does not parse throws
 * ModuleError. It also joins the host's message list into one text, which can be shown in an error
 * box, and offers small text helpers for choosing, zero padding, counting, extracting and
 * splitting separated fields. IniFilePath resolves every folder argument, so reads and writes
 * always name the same file.
 */
#include "CommonRoutines.h"

#include "ClientDataSet.h"
#include "IniFile.h"
#include "ModuleError.h"
#include "Prompt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaType>

QString HostProgramFolder()
{
    // The environment variable wins over the executable's folder; an empty value counts as unset.
    QString folder = qEnvironmentVariable("QUILMAR_CONFIG_DIR");
    if (folder.isEmpty())
        folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

QString IniFilePath(const QString &fileName, const QString &folder)
{
    // "\" names the host program's folder, just as an empty folder does.
    if (folder.isEmpty() || folder == QStringLiteral("\\"))
        return HostProgramFolder() + fileName;
    // A folder given without its separator would otherwise name a file beside it.
    if (folder.endsWith(u'/'))
        return folder + fileName;
    return folder + u'/' + fileName;
}

QString ReadIniText(const QString &fileName, const QString &section, const QString &key,
                    QString &value, const QString &folder, const QString &defaultValue)
{
    try {
        const IniFile ini(IniFilePath(fileName, folder));
        value = ini.value(section, key, defaultValue);
    } catch (const ModuleError &) {
        // An unreadable file reads like a missing one; writing it will report the fault.
        value = defaultValue;
    }
    return value;
}

int ReadIniInteger(const QString &fileName, const QString &section, const QString &key,
                   const QString &folder, const QString &defaultValue)
{
    QString text;
    // A missing key yields the default text, which goes through the same parse, so a non-numeric
    // default throws too; " 12 " reads as 12.
    ReadIniText(fileName, section, key, text, folder, defaultValue);
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok) {
        throw ModuleError(QStringLiteral("配置文件 %1 中 [%2] 的 %3 有误: '%4' 不是有效的整数值")
                                  .arg(IniFilePath(fileName, folder), section, key, text));
    }
    return v;
}

void WriteIniText(const QString &fileName, const QString &section, const QString &key,
                  const QString &folder, const QString &value)
{
    IniFile ini(IniFilePath(fileName, folder));
    ini.setValue(section, key, value);
    // Saves when the IniFile reports a change, or when the file is not there yet, so even an
    // unchanged value creates the file.
    if (ini.isModified() || !QFileInfo::exists(ini.path()))
        ini.save();
}

void PickText(bool condition, const QString &a, const QString &b, QString &result)
{
    result = condition ? a : b;
}

void ZeroFill(int width, bool truncate, QString &result, qint64 value)
{
    const QString s = QString::number(value);
    const qsizetype w = qMax(width, 0);
    // With value 12345 and width 3, truncating gives "345" and not truncating gives "12345"; value
    // 7 with width 3 gives "007". A negative width counts as 0.
    if (s.size() > w)
        result = truncate ? s.right(w) : s;
    else
        result = s.rightJustified(w, u'0');
}

namespace {

// A host message is a text; numbers and the like read as their text too. An unset element,
// a nested array or any other structure cannot be shown as a line.
bool messageText(const QVariant &element, QString &text)
{
    const QMetaType type = element.metaType();
    if (!element.isValid() || type.id() == QMetaType::QVariantList ||
        type.id() == QMetaType::QVariantMap || type.id() == QMetaType::QVariantHash ||
        type.id() == QMetaType::QStringList || !element.canConvert<QString>())
        return false;
    text = element.toString();
    return true;
}

} // namespace

void ShowHostError(QWidget *owner, const QVariant &messages, const QString &leading, QString &text)
{
    const QString lineBreak = QStringLiteral("\r\n");
    QString t = leading.isEmpty() ? QString() : leading + lineBreak;

    QVariantList elements;
    bool readable = true;
    // Only a variant list or a string list is read; any other variant, a single string included,
    // yields just the unknown-error line.
    if (messages.metaType().id() == QMetaType::QVariantList)
        elements = messages.toList();
    else if (messages.metaType().id() == QMetaType::QStringList)
        for (const QString &s : messages.toStringList())
            elements.append(s);
    else
        readable = false;

    for (const QVariant &element : std::as_const(elements)) {
        QString line;
        // An unreadable element stops the walk: the lines before it stay and the unknown-error
        // line follows them.
        if (!messageText(element, line)) {
            readable = false;
            break;
        }
        t += line + lineBreak;
    }
    if (!readable)
        t += QStringLiteral("未知错误！") + lineBreak;

    // Drops the trailing "\r\n"; an empty list with no leading text leaves an empty text.
    t.chop(2);
    text = t;
    if (owner)
        ShowMessageBox(owner, text, QStringLiteral("错误"), MsgIcon::Error);
}

void VariantToRecordset(const QVariant &v, ClientDataSet &recordset)
{
    recordset.loadFromVariant(v);
}

int CountFields(const QString &text, QChar separator)
{
    // One more field than separators, so "a,,b" counts 3 fields.
    if (text.isEmpty())
        return 0;
    return 1 + int(text.count(separator));
}

void ExtractField(const QString &text, QChar separator, int n, QString &result)
{
    result.clear();
    // Text without the separator yields empty even for n = 1; "a;b" with n = 2 yields "b", and n =
    // 3 yields empty.
    if (n < 1 || !text.contains(separator))
        return;
    const QStringList fields = text.split(separator, Qt::KeepEmptyParts);
    if (n <= fields.size())
        result = fields.at(n - 1);
}

bool SplitToList(const QString &separator, const QString &text, QStringList &list)
{
    list.clear();
    QString rest = text;
    if (!separator.isEmpty()) {
        qsizetype at;
        // Each piece before a separator is trimmed, so "a, b" split on "," gives "a" and "b"; an
        // empty separator keeps the whole text as one part.
        while ((at = rest.indexOf(separator)) >= 0) {
            list.append(rest.left(at).trimmed());
            rest = rest.mid(at + separator.size());
        }
    }
    list.append(rest.trimmed());
    // Any part left empty after trimming, as in "a,,b" or blank text, gives false, while the list
    // still holds every part.
    for (const QString &part : std::as_const(list)) {
        if (part.isEmpty())
            return false;
    }
    return true;
}
