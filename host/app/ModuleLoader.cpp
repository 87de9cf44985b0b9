/*
 * Wraps a QLibrary holding the module and an array of its four resolved entry points, which is
 * filled only when all four resolve. load, entry and unload share m_loaded: entry answers nothing
 * until a load has fully succeeded. unload clears the entry points but leaves the library itself
 * loaded.
 */
#include "ModuleLoader.h"

#include <QFileInfo>
#include <QStringEncoder>

ModuleLoader::~ModuleLoader()
{
    // Deliberately not unloading: screens may still hold code of the library.
    unload();
}

bool ModuleLoader::load(const QString &path)
{
    // Earlier entry points are forgotten first, so a failed load leaves isLoaded false.
    unload();
    m_path = path;
    m_error.clear();
    const QFileInfo fi(path);
    if (!fi.exists()) {
        m_error = QStringLiteral("找不到模块库文件: %1").arg(path);
        return false;
    }
    if (!fi.isFile()) {
        m_error = QStringLiteral("模块库路径不是文件: %1").arg(path);
        return false;
    }
    m_lib.setFileName(fi.absoluteFilePath());
    // Resolve everything at load so that a broken build fails here, not on a menu click.
    m_lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!m_lib.load()) {
        m_error = QStringLiteral("无法加载模块库 %1: %2").arg(path, m_lib.errorString());
        return false;
    }
    // Resolved into a local array so that m_entries is replaced only when every export is found.
    std::array<GetDreamFormProc, kScreenCount> entries{};
    QStringList missing;
    for (int i = 0; i < kScreenCount; ++i) {
        const char *name = exportName(static_cast<ScreenKind>(i));
        entries[i] = reinterpret_cast<GetDreamFormProc>(m_lib.resolve(name));
        if (!entries[i])
            missing << QString::fromLatin1(name);
    }
    if (!missing.isEmpty()) {
        m_error = QStringLiteral("模块库 %1 缺少入口函数: %2")
                          .arg(path, missing.join(QStringLiteral(", ")));
        // On a missing export the library is unloaded again, and the error names every missing
        // export, not just the first.
        m_lib.unload();
        return false;
    }
    m_entries = entries;
    m_loaded = true;
    return true;
}

GetDreamFormProc ModuleLoader::entry(ScreenKind kind) const
{
    const int i = static_cast<int>(kind);
    if (!m_loaded || i < 0 || i >= kScreenCount)
        return nullptr;
    return m_entries[i];
}

void ModuleLoader::unload()
{
    // Only the entry points are forgotten; m_lib stays loaded.
    m_entries = {};
    m_loaded = false;
}

QByteArray ModuleLoader::toShortString(const QString &userCode)
{
    QStringEncoder gbk("GBK");
    QByteArray bytes;
    // Encode character by character so that the cut at 255 bytes never splits one.
    for (int i = 0; i < userCode.size();) {
        // A high surrogate is encoded together with the low one after it, so a character outside
        // the BMP reaches the encoder as one unit.
        const int len = userCode.at(i).isHighSurrogate() && i + 1 < userCode.size() ? 2 : 1;
        QByteArray ch = gbk.encode(QStringView(userCode).mid(i, len));
        // Example: a code of 200 characters that take two GBK bytes each stops after 127 of them,
        // at 254 bytes, since the next one would make 256.
        if (bytes.size() + ch.size() > 255)
            break;
        bytes += ch;
        i += len;
    }
    QByteArray out;
    out.reserve(bytes.size() + 1);
    // The first byte holds the length, 0 to 255; an empty code gives the single byte 0.
    out.append(static_cast<char>(static_cast<unsigned char>(bytes.size())));
    out.append(bytes);
    return out;
}

const char *ModuleLoader::exportName(ScreenKind kind)
{
    const int i = static_cast<int>(kind);
    // An out-of-range kind gives an empty name, never a pointer past kModuleExports.
    return i >= 0 && i < kScreenCount ? kModuleExports[i] : "";
}
