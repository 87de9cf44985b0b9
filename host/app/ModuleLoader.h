#pragma once
// Loads libDllWhThBsd.so at run time and resolves its four entry points.

#include "ModuleExports.h"

#include <QByteArray>
#include <QLibrary>
#include <QString>
#include <array>

/// The four screens of the module, in menu order.
enum class ScreenKind { Input = 0, Qr = 1, Search = 2, BillSearch = 3 };
inline constexpr int kScreenCount = 4;

class ModuleLoader
{
public:
    ModuleLoader() = default;
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader &) = delete;
    ModuleLoader &operator=(const ModuleLoader &) = delete;

    /// Loads the library at path and resolves every entry point. On failure nothing stays
    /// loaded and errorText() says what is wrong (missing file, not a loadable library,
    /// missing export).
    bool load(const QString &path);
    bool isLoaded() const { return m_loaded; }
    QString errorText() const { return m_error; }
    QString path() const { return m_path; }

    /// The entry point of a screen; nullptr unless loaded.
    GetDreamFormProc entry(ScreenKind kind) const;

    /// Unloading while a screen is open would pull its code from under it, so the host
    /// unloads only at exit; this just forgets the entry points.
    void unload();

    /// The user code as the entry points take it: one length byte, then up to 255 GBK
    /// bytes, cut on a whole character.
    static QByteArray toShortString(const QString &userCode);
    /// Export name of a screen ("GetDreamFormInput", ...).
    static const char *exportName(ScreenKind kind);

private:
    QLibrary m_lib;
    std::array<GetDreamFormProc, kScreenCount> m_entries{};
    bool m_loaded = false;
    QString m_error;
    QString m_path;
};
