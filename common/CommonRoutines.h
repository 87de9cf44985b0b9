#pragma once
// Free routines every screen and the lookup engine use. None keeps state.

#include "TextRoutines.h"

#include <QString>
#include <QStringList>
#include <QVariant>

class QWidget;
class ClientDataSet;

/// The folder "Quilmarpos.ini" lies in: the QUILMAR_CONFIG_DIR environment variable when the
/// host sets it, else the running executable's folder. Always ends with '/'.
QString HostProgramFolder();

/// Reads key of section from the ini file fileName in folder (empty or "\" = the host
/// program's folder). A missing file, section or key gives defaultValue. value receives the
/// result, which is also returned.
QString ReadIniText(const QString &fileName, const QString &section, const QString &key,
                    QString &value, const QString &folder, const QString &defaultValue);
/// Reads key of section as a whole number (blanks around it allowed). A value that is not
/// one throws ModuleError naming the file, the section and the key.
int ReadIniInteger(const QString &fileName, const QString &section, const QString &key,
                   const QString &folder, const QString &defaultValue);
/// Writes key of section, creating file, section and key as needed. Throws ModuleError when
/// the file cannot be written.
void WriteIniText(const QString &fileName, const QString &section, const QString &key,
                  const QString &folder, const QString &value);

/// The configuration file's name.
inline const QString kIniFileName = QStringLiteral("Quilmarpos.ini");

void PickText(bool condition, const QString &a, const QString &b, QString &result);
void ZeroFill(int width, bool truncate, QString &result, qint64 value);
/// Shows the host's messages (a QVariantList of texts) in a message box owned by owner
/// (nullptr: text only, nothing shown), caption "错误". text receives what was shown.
void ShowHostError(QWidget *owner, const QVariant &messages, const QString &leading, QString &text);
/// Loads a recordset variant (an encoded packet) into the dataset; throws ModuleError.
void VariantToRecordset(const QVariant &v, ClientDataSet &recordset);
/// The path ReadIniText and WriteIniText use for fileName in folder.
QString IniFilePath(const QString &fileName, const QString &folder);
int CountFields(const QString &text, QChar separator);
void ExtractField(const QString &text, QChar separator, int n, QString &result);
bool SplitToList(const QString &separator, const QString &text, QStringList &list);
