/*
 * Tests ReadIniText, WriteIniText and the IniFile class against real files, each row working in a
 * fresh temporary folder. Fixtures are written as raw bytes, most of them encoded as GBK by Qt's
 * own codec, and the results are compared byte for byte through readFile. Reading is checked for
 * case-insensitive names, comments, quoting, duplicate keys and defaults. Writing is checked for
 * keeping every untouched byte, for where new keys and sections go, and for following the file's
 * line breaks and encoding. When a name, value, folder or file is refused, writing must throw
 * ModuleError and leave the file exactly as it was.
 */
#include "CommonRoutines.h"
#include "IniFile.h"
#include "ModuleError.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestIniFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void readsForeignGbkFile_data();
    void readsForeignGbkFile();
    void changingOneKeyKeepsOtherBytes();
    void newKeyGoesAfterSectionsLastKey();
    void newSectionAfterLastLineWithoutBreak();
    void lfFileGetsLfLines();
    void writeCreatesFileAndReadsBack();
    void unchangedValueLeavesFileAlone();
    void characterOutsideGbkBecomesQuestionMark();
    void shapeBreakingNamesAndValuesRefused_data();
    void shapeBreakingNamesAndValuesRefused();
    void unwritableFolderThrows_data();
    void unwritableFolderThrows();
    void unreadableFileIsNeverOverwritten();
    void fileTheProcessHoldsIsLeftAlone();
    void backslashFolderMeansHostFolder_data();
    void backslashFolderMeansHostFolder();
    void folderWithoutSeparator();
    void fileInUnwritableFolderWrittenInPlace();
    void utf16FileKeepsItsEncoding_data();
    void utf16FileKeepsItsEncoding();
    void unreadableTextNeverWritten_data();
    void unreadableTextNeverWritten();

private:
    QString writeFile(const QByteArray &bytes);
    QByteArray readFile() const;

    // Replaced in init for each row; the old folder and everything in it is deleted with the
    // previous QTemporaryDir.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The configuration file's path inside m_dir; init does not create the file.
    QString m_path;
};

namespace {

// Written the way another program would: with Qt's own GBK codec, not the code under test.
QByteArray gbk(const QString &text)
{
    // The encoder is selected by codec name, so the fixture bytes do not depend on the encoding
    // code under test.
    QStringEncoder enc("GBK");
    return enc.encode(text);
}

// A file as the host leaves it: CRLF, comments, blank lines, odd spacing, a section name
// whose GBK bytes contain ']' and '[', duplicate keys, a key outside any section.
const char16_t *kForeign = u"; 主程序配置\r\n"
                           u"orphan=无节\r\n"
                           u"\r\n"
                           u"[ColorOption]\r\n"
                           u"FormColor = 12632256\r\n"
                           u"# 注释=不是键\r\n"
                           u"\r\n"
                           u"[WhThBsdInput]\r\n"
                           u"PrintTemplate=退货报损单\r\n"
                           u"商品编码=80\r\n"
                           u"商品编码=99\r\n"
                           u"Quoted=\"  带引号  \"\r\n"
                           u"\r\n"
                           u"; 尾注释\r\n"
                           u"[颜色癩盵]\r\n"
                           u"值=癩盵\r\n";

// Returns 0 when stat fails; stat follows a symlink. Comparing inodes shows whether a write kept
// the same file or replaced it with a new one.
ino_t inodeOf(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

void TestIniFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the path is set, so each test starts with no configuration file unless it writes one.
    m_path = m_dir->filePath(kIniFileName);
}

// WriteOnly truncates earlier content. A fixture that cannot be written stops the whole run with
// qFatal, rather than letting tests compare against the wrong file.
QString TestIniFile::writeFile(const QByteArray &bytes)
{
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write fixture");
    return m_path;
}

// Returns an empty array when the file cannot be opened, for example when it is missing or is a
// folder.
QByteArray TestIniFile::readFile() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void TestIniFile::readsForeignGbkFile_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    // The rows show that blanks around '=' are dropped, section and key names match regardless of
    // case, the first of duplicate keys wins, and surrounding quotes are removed while inner
    // blanks are kept.
    QTest::newRow("spaces around =") << "ColorOption"
                                     << "FormColor"
                                     << "12632256";
    QTest::newRow("case of section and key") << "coloroption"
                                             << "FORMCOLOR"
                                             << "12632256";
    QTest::newRow("chinese value") << "WhThBsdInput"
                                   << "PrintTemplate"
                                   << "退货报损单";
    QTest::newRow("chinese key, first wins") << "whthbsdinput"
                                             << "商品编码"
                                             << "80";
    QTest::newRow("quotes dropped, inner blanks kept") << "WhThBsdInput"
                                                       << "Quoted"
                                                       << "  带引号  ";
    // This section name and value have GBK bytes that include bracket bytes, yet they must still
    // read as a header and a value.
    QTest::newRow("section with ] in its bytes") << "颜色癩盵"
                                                 << "值"
                                                 << "癩盵";
    // A line starting with '#' is a comment, so its text is no key even though it holds '='.
    QTest::newRow("comment is no key") << "ColorOption"
                                       << "# 注释"
                                       << "<default>";
    // The key above the first header is not found under an empty section name.
    QTest::newRow("key outside sections") << ""
                                          << "orphan"
                                          << "<default>";
    QTest::newRow("key of another section") << "ColorOption"
                                            << "PrintTemplate"
                                            << "<default>";
    QTest::newRow("missing section") << "WhThBsdQr"
                                     << "AllDream"
                                     << "<default>";
}

void TestIniFile::readsForeignGbkFile()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QByteArray bytes = gbk(QString::fromUtf16(kForeign));
    // Confirms the fixture really holds GBK bytes before any reading is checked.
    QVERIFY(bytes.contains("\xc9\xcc\xc6\xb7\xb1\xe0\xc2\xeb")); // 商品编码 in GBK
    writeFile(bytes);
    QString value;
    // ReadIniText fills value and also returns the same text. The folder here ends in '/', unlike
    // in most other tests.
    const QString answer = ReadIniText(kIniFileName, section, key, value, m_dir->path() + '/',
                                       QStringLiteral("<default>"));
    QCOMPARE(value, expected);
    QCOMPARE(answer, expected);
}

void TestIniFile::changingOneKeyKeepsOtherBytes()
{
    const QString text = QString::fromUtf16(kForeign);
    writeFile(gbk(text));
    // The section spelled in upper case still matches. Only the first 商品编码 line changes, the
    // duplicate with 99 stays, and every other byte, comments and CRLF included, must be
    // unchanged.
    WriteIniText(kIniFileName, QStringLiteral("WHTHBSDINPUT"), QStringLiteral("商品编码"),
                 m_dir->path(), QStringLiteral("120"));
    QString expected = text;
    expected.replace(QStringLiteral("商品编码=80\r\n"), QStringLiteral("商品编码=120\r\n"));
    QCOMPARE(readFile(), gbk(expected));

    // The key keeps its own spelling and spacing up to the '='.
    WriteIniText(kIniFileName, QStringLiteral("ColorOption"), QStringLiteral("formcolor"),
                 m_dir->path(), QStringLiteral("255"));
    expected.replace(QStringLiteral("FormColor = 12632256\r\n"),
                     QStringLiteral("FormColor = 255\r\n"));
    QCOMPARE(readFile(), gbk(expected));
    // Nothing is left behind in the folder but the file itself.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{kIniFileName});
}

void TestIniFile::newKeyGoesAfterSectionsLastKey()
{
    const QString text = QString::fromUtf16(kForeign);
    writeFile(gbk(text));
    // A new key goes straight after the section's last key, ahead of the blank line and the
    // comment that come before the next header.
    WriteIniText(kIniFileName, QStringLiteral("WhThBsdInput"), QStringLiteral("AllDream"),
                 m_dir->path(), QStringLiteral("1"));
    QString expected = text;
    expected.replace(QStringLiteral("Quoted=\"  带引号  \"\r\n"),
                     QStringLiteral("Quoted=\"  带引号  \"\r\nAllDream=1\r\n"));
    QCOMPARE(readFile(), gbk(expected));

    // A section holding no key yet gets it right under its header.
    writeFile("[Empty]\r\n\r\n[Next]\r\nk=v\r\n");
    WriteIniText(kIniFileName, QStringLiteral("empty"), QStringLiteral("k"), m_dir->path(),
                 QStringLiteral("1"));
    QCOMPARE(readFile(), QByteArray("[Empty]\r\nk=1\r\n\r\n[Next]\r\nk=v\r\n"));
}

void TestIniFile::newSectionAfterLastLineWithoutBreak()
{
    // The last line has no line break. Appending a key first ends that line with CRLF; a new
    // section is then added after a blank line.
    writeFile("[A]\r\nx=1");
    WriteIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("y"), m_dir->path(),
                 QStringLiteral("2"));
    QCOMPARE(readFile(), QByteArray("[A]\r\nx=1\r\ny=2\r\n"));
    WriteIniText(kIniFileName, QStringLiteral("WhThBsdBill0"), QStringLiteral("商品编码"),
                 m_dir->path(), QStringLiteral("64"));
    QCOMPARE(readFile(), QByteArray("[A]\r\nx=1\r\ny=2\r\n\r\n[WhThBsdBill0]\r\n") +
                                 gbk(QStringLiteral("商品编码=64\r\n")));
}

void TestIniFile::lfFileGetsLfLines()
{
    // The file uses LF only, so the added blank line, header and key use LF too.
    writeFile("[A]\nx=1\n");
    WriteIniText(kIniFileName, QStringLiteral("B"), QStringLiteral("y"), m_dir->path(),
                 QStringLiteral("2"));
    QCOMPARE(readFile(), QByteArray("[A]\nx=1\n\n[B]\ny=2\n"));
}

void TestIniFile::writeCreatesFileAndReadsBack()
{
    // The file does not exist yet. Reading gives the default, and the first write creates the file
    // as GBK with CRLF breaks.
    QVERIFY(!QFile::exists(m_path));
    QString value;
    ReadIniText(kIniFileName, QStringLiteral("WhThBsdQr"), QStringLiteral("PrintTemplate"), value,
                m_dir->path(), QStringLiteral("默认"));
    QCOMPARE(value, QStringLiteral("默认"));
    WriteIniText(kIniFileName, QStringLiteral("WhThBsdQr"), QStringLiteral("PrintTemplate"),
                 m_dir->path(), QStringLiteral("退货报损单"));
    QCOMPARE(readFile(), gbk(QStringLiteral("[WhThBsdQr]\r\nPrintTemplate=退货报损单\r\n")));
    ReadIniText(kIniFileName, QStringLiteral("WhThBsdQr"), QStringLiteral("PrintTemplate"), value,
                m_dir->path(), QString());
    QCOMPARE(value, QStringLiteral("退货报损单"));

    // An empty value is still written, so the key exists afterwards.
    WriteIniText(kIniFileName, QStringLiteral("WhThBsdQr"), QStringLiteral("AllDream"),
                 m_dir->path(), QString());
    // IniFile is read directly. keys lists the keys in file order, with the section matched
    // regardless of case.
    const IniFile ini(m_path);
    QCOMPARE(ini.value(QStringLiteral("WhThBsdQr"), QStringLiteral("AllDream")), QString());
    QCOMPARE(ini.keys(QStringLiteral("whthbsdqr")),
             QStringList({QStringLiteral("PrintTemplate"), QStringLiteral("AllDream")}));
}

void TestIniFile::unchangedValueLeavesFileAlone()
{
    // The stored value is quoted and padded. Setting the same text 1 counts as no change, but a
    // different value rewrites the line, keeping the key's spelling and "x = " while dropping the
    // quotes and the trailing blank.
    writeFile("[A]\r\nx = \"1\" \r\n");
    IniFile ini(m_path);
    ini.setValue(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("1"));
    QVERIFY(!ini.isModified());
    ini.setValue(QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("2"));
    QVERIFY(ini.isModified());
    QCOMPARE(ini.toBytes(), QByteArray("[A]\r\nx = 2\r\n"));
}

void TestIniFile::characterOutsideGbkBecomesQuestionMark()
{
    // A character that GBK cannot encode becomes a single '?', although it takes two UTF-16 units
    // in the string.
    WriteIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("x"), m_dir->path(),
                 QStringLiteral("a😀b"));
    QCOMPARE(readFile(), QByteArray("[A]\r\nx=a?b\r\n"));
}

void TestIniFile::shapeBreakingNamesAndValuesRefused_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Each row would change the file's shape: a line break could start a new section, '=' splits
    // the key, ';' makes the line a comment, the key " " is blank, ']' closes the header early,
    // and an empty section name has no header.
    QTest::newRow("line break in value") << "A"
                                         << "x"
                                         << "1\r\n[B]";
    QTest::newRow("= in key") << "A"
                              << "x=y"
                              << "1";
    QTest::newRow("comment key") << "A"
                                 << ";x"
                                 << "1";
    QTest::newRow("empty key") << "A"
                               << " "
                               << "1";
    QTest::newRow("] in section") << "A]"
                                  << "x"
                                  << "1";
    QTest::newRow("empty section") << ""
                                   << "x"
                                   << "1";
}

void TestIniFile::shapeBreakingNamesAndValuesRefused()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    writeFile("[A]\r\nx=0\r\n");
    // The refused write must throw and leave the fixture's exact bytes.
    QVERIFY_THROWS_EXCEPTION(ModuleError,
                             WriteIniText(kIniFileName, section, key, m_dir->path(), value));
    QCOMPARE(readFile(), QByteArray("[A]\r\nx=0\r\n"));
}

void TestIniFile::unwritableFolderThrows_data()
{
    QTest::addColumn<QString>("folder");
    // One folder path runs through a regular file, and the other names a folder that does not
    // exist.
    QTest::newRow("folder is a file") << "plainfile/";
    QTest::newRow("folder missing") << "missing/";
}

void TestIniFile::unwritableFolderThrows()
{
    QFETCH(QString, folder);
    // The plain file is created in every row, so the first row's path really does pass through a
    // file.
    QFile plain(m_dir->filePath(QStringLiteral("plainfile")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString path = m_dir->path() + '/' + folder;
    QVERIFY_THROWS_EXCEPTION(ModuleError,
                             WriteIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("x"),
                                          path, QStringLiteral("1")));
    // Reading there is no error: it gives the default.
    QString value;
    ReadIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("x"), value, path,
                QStringLiteral("d"));
    QCOMPARE(value, QStringLiteral("d"));
}

void TestIniFile::unreadableFileIsNeverOverwritten()
{
    // A folder standing where the file should be cannot be read; writing must not
    // replace it with a file holding only our key.
    QVERIFY(QDir(m_dir->path()).mkdir(kIniFileName));
    QVERIFY_THROWS_EXCEPTION(ModuleError,
                             WriteIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("x"),
                                          m_dir->path(), QStringLiteral("1")));
    // After the refused write, the folder standing at the file's path is still a folder.
    QVERIFY(QFileInfo(m_path).isDir());
    QString value;
    ReadIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("x"), value, m_dir->path(),
                QStringLiteral("d"));
    QCOMPARE(value, QStringLiteral("d"));
}

// A configuration file that is, under its own name, a file the process holds open (the
// database) is neither read nor written: closing a second descriptor of it would drop the
// process's locks on it.
void TestIniFile::fileTheProcessHoldsIsLeftAlone()
{
    const QByteArray held = "[A]\r\nx=held\r\n";
    QFile db(m_dir->filePath(QStringLiteral("shop.db")));
    // db stays open for the whole test, so the configuration path, a symlink to it, names a file
    // this process holds. Its x=held line is there to show that it is not read.
    QVERIFY(db.open(QIODevice::ReadWrite));
    QCOMPARE(db.write(held), held.size());
    QVERIFY(db.flush());
    QVERIFY(QFile::link(db.fileName(), m_path));
    QString value;
    ReadIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("x"), value, m_dir->path(),
                QStringLiteral("d"));
    QCOMPARE(value, QStringLiteral("d"));
    QVERIFY_THROWS_EXCEPTION(ModuleError,
                             WriteIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("x"),
                                          m_dir->path(), QStringLiteral("1")));
    // The refused write leaves the link in place and the database bytes unchanged.
    QVERIFY(QFileInfo(m_path).isSymLink());
    QCOMPARE(readFile(), held);
}

void TestIniFile::backslashFolderMeansHostFolder_data()
{
    QTest::addColumn<QString>("folder");
    // A single backslash and an empty folder both mean the host program folder.
    QTest::newRow("backslash") << "\\";
    QTest::newRow("none") << "";
}

void TestIniFile::backslashFolderMeansHostFolder()
{
    QFETCH(QString, folder);
    const QByteArray saved = qgetenv("QUILMAR_CONFIG_DIR");
    qputenv("QUILMAR_CONFIG_DIR", QFile::encodeName(m_dir->path()));
    // HostProgramFolder takes its folder from the variable set above and adds a trailing '/'.
    QCOMPARE(HostProgramFolder(), m_dir->path() + '/');
    writeFile(gbk(QStringLiteral("[ColorOption]\r\n颜色=255\r\n")));
    QString value;
    ReadIniText(kIniFileName, QStringLiteral("ColorOption"), QStringLiteral("颜色"), value, folder,
                QString());
    QCOMPARE(value, QStringLiteral("255"));
    WriteIniText(kIniFileName, QStringLiteral("ColorOption"), QStringLiteral("颜色"), folder,
                 QStringLiteral("0"));
    QCOMPARE(readFile(), gbk(QStringLiteral("[ColorOption]\r\n颜色=0\r\n")));
    // Restores the variable so later tests see the original folder.
    qputenv("QUILMAR_CONFIG_DIR", saved);
}

void TestIniFile::folderWithoutSeparator()
{
    // The folder is passed without a trailing separator, and the file must still be created at
    // m_path.
    WriteIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("x"), m_dir->path(),
                 QStringLiteral("1"));
    QVERIFY(QFile::exists(m_path));
}

// The host installed under /opt or /usr: the file may be writable although its folder is
// not. Folder permissions do not stop root, so there the temporary file is refused instead.
void TestIniFile::fileInUnwritableFolderWrittenInPlace()
{
    writeFile(gbk(QStringLiteral("[A]\r\nx=1\r\n")));
    const ino_t inode = inodeOf(m_path);
    QFile::Permissions folder = QFile::permissions(m_dir->path());
    // The owner may read and list the folder but not create entries in it, so no file can be added
    // next to the target.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
    const bool root = ::geteuid() == 0;
    // As root, the folder permissions would not block a temporary file, so temporary files are
    // refused explicitly to force the in-place write.
    IniFile::refuseTemporaryFiles(root);
    QString error;
    // The error is caught rather than left to escape, so that the switch and the folder
    // permissions are restored before any check can end the test.
    try {
        WriteIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("x"), m_dir->path(),
                     QStringLiteral("值2"));
    } catch (const ModuleError &e) {
        error = e.message();
    }
    IniFile::refuseTemporaryFiles(false);
    QFile::setPermissions(m_dir->path(), folder);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(readFile(), gbk(QStringLiteral("[A]\r\nx=值2\r\n")));
    QCOMPARE(inodeOf(m_path), inode); // the same file, written in place
}

void TestIniFile::utf16FileKeepsItsEncoding_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("lead"); // what the text starts with, after the mark
    // An empty lead means the text starts right after the mark.
    QTest::newRow("little-endian") << "le" << QString();
    QTest::newRow("big-endian") << "be" << QString();
    // A second mark is a character of the text (a zero-width space), not a mark to drop.
    QTest::newRow("little-endian, text starting with U+FEFF") << "le" << QStringLiteral("\uFEFF");
    QTest::newRow("big-endian, text starting with U+FEFF") << "be" << QStringLiteral("\uFEFF");
}

// A UTF-16 file with its byte-order mark reads as UTF-16 and is written back as UTF-16, every
// other line as it was.
void TestIniFile::utf16FileKeepsItsEncoding()
{
    QFETCH(QString, encoding);
    QFETCH(QString, lead);
    const bool le = encoding == QLatin1String("le");
    // Builds the mark followed by lead and text in the chosen byte order. The same lambda builds
    // the expected bytes, so the comparison also covers the mark and the lead.
    const auto utf16 = [le, lead](const QString &text) {
        QStringEncoder enc(le ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
        return QByteArray(le ? "\xff\xfe" : "\xfe\xff") + QByteArray(enc.encode(lead + text));
    };
    writeFile(utf16(
            QStringLiteral("; 注释\r\n[ColorOption]\r\nbackcolor=255\r\n\r\n[WhThBsdInput]\r\n"
                           "商品编码=80\r\n")));
    QString value;
    // Both an ASCII key and a Chinese key must read back from the UTF-16 file.
    ReadIniText(kIniFileName, QStringLiteral("ColorOption"), QStringLiteral("backcolor"), value,
                m_dir->path(), QStringLiteral("d"));
    QCOMPARE(value, QStringLiteral("255"));
    ReadIniText(kIniFileName, QStringLiteral("WhThBsdInput"), QStringLiteral("商品编码"), value,
                m_dir->path(), QStringLiteral("d"));
    QCOMPARE(value, QStringLiteral("80"));

    // linecolor is a new key, so it lands after backcolor and before the blank line. The emoji is
    // written as is, whereas in a GBK file it would become '?'.
    WriteIniText(kIniFileName, QStringLiteral("ColorOption"), QStringLiteral("linecolor"),
                 m_dir->path(), QStringLiteral("蓝"));
    WriteIniText(kIniFileName, QStringLiteral("WhThBsdInput"), QStringLiteral("商品编码"),
                 m_dir->path(), QStringLiteral("😀"));
    QCOMPARE(readFile(),
             utf16(QStringLiteral("; 注释\r\n[ColorOption]\r\nbackcolor=255\r\nlinecolor=蓝\r\n"
                                  "\r\n[WhThBsdInput]\r\n商品编码=😀\r\n")));
}

void TestIniFile::unreadableTextNeverWritten_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Explicit lengths are needed because the literals hold NUL bytes, which would otherwise end
    // each array at the first zero.
    QTest::newRow("UTF-16 cut in half") << QByteArray("\xff\xfe[\0A\0]\0\r", 9);
    QTest::newRow("UTF-16 without its mark") << QByteArray("[\0A\0]\0\r\0\n\0x\0=\0\x31\0", 16);
    QTest::newRow("UTF-16 with a lone surrogate")
            << QByteArray("\xff\xfe[\0A\0]\0\r\0\n\0y\0=\0\x00\xd8\r\0\n\0", 22);
}

// A file we could not read as text is refused for writing rather than damaged.
void TestIniFile::unreadableTextNeverWritten()
{
    QFETCH(QByteArray, bytes);
    writeFile(bytes);
    // The write must throw, and the file must keep its bytes exactly.
    QVERIFY_THROWS_EXCEPTION(ModuleError,
                             WriteIniText(kIniFileName, QStringLiteral("A"), QStringLiteral("x"),
                                          m_dir->path(), QStringLiteral("2")));
    QCOMPARE(readFile(), bytes);
}

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication, since no widgets are created.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
