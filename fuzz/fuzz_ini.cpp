// The ini reader (GBK, and UTF-16 with a byte-order mark): an unchanged file is written back
// byte for byte, a value set reads back, and the file written with it reads back the same.

#include "FuzzSupport.h"
#include "IniFile.h"
#include "ModuleError.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

namespace {
QTemporaryDir *folder = nullptr;
QString path(const char *name)
{
    return folder->filePath(QString::fromLatin1(name));
}
void write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fuzz::fail("cannot write the fuzz input to a file", file);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    folder = new QTemporaryDir(QStringLiteral("/tmp/fuzz_ini.XXXXXX"));
    if (!folder->isValid())
        fuzz::fail("no temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString file = path("Quilmarpos.ini");
    write(file, bytes);
    try {
        IniFile ini(file);
        // A file that is not text we can write back is refused by save(); any other, saved
        // unchanged, keeps its bytes.
        bool saved = true;
        try {
            ini.save();
        } catch (const ModuleError &) {
            saved = false;
        }
        if (saved) {
            QFile f(file);
            fuzz::check(f.open(QIODevice::ReadOnly) && f.readAll() == bytes,
                        "an unchanged file is not written back as read");
        }
        const QStringList sections = ini.sections();
        for (const QString &s : sections)
            for (const QString &k : ini.keys(s))
                (void)ini.value(s, k);

        // A value set on the first section (or a new one) reads back, before and after a save.
        const QString section = sections.isEmpty() ? QStringLiteral("系统") : sections.first();
        // A damaged header whose name holds bytes the file's encoding cannot hold again
        // (control characters, undecodable bytes) names no section a clerk could write to.
        if (std::any_of(section.cbegin(), section.cend(), [](QChar c) {
                return c.unicode() < 0x20 || c == QChar::ReplacementCharacter;
            }))
            return 0;
        const QString key = QStringLiteral("FuzzKey");
        const QString value = QStringLiteral("值 1");
        ini.setValue(section, key, value);
        fuzz::check(ini.value(section, key) == value, "a value set does not read back", section);
        const QByteArray written = ini.toBytes();
        const QString copy = path("copy.ini");
        write(copy, written);
        IniFile reread(copy);
        fuzz::check(reread.value(section, key) == value, "a value written does not read back",
                    section);
        fuzz::check(reread.toBytes() == written, "a written file is not read back as written");
    } catch (const ModuleError &) {
        // Refused as unreadable: what a damaged file should get.
    }
    return 0;
}
