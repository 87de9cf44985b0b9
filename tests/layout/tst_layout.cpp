// The layout stays true: every product folder is on a floor, and a file includes only its
// own folder and the folders below it. Includes are by file name, so the name tells the
// folder.

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The module's floors, from the bottom up: each may include those before it.
const QStringList kModuleFloors = {
        QStringLiteral("api"),          QStringLiteral("data"),
        QStringLiteral("common"),       QStringLiteral("common/grid"),
        QStringLiteral("report"),       QStringLiteral("plugin"),
        QStringLiteral("forms"),        QStringLiteral("lookup"),
        QStringLiteral("bill_entry"),   QStringLiteral("bill_confirm"),
        QStringLiteral("detail_query"), QStringLiteral("module"),
};
// The reference host's floors, from the bottom up. The host shares the contract, the data,
// the report format and the common widgets with the module, and nothing of its screens.
const QStringList kHostFloors = {
        QStringLiteral("host/sql"),  QStringLiteral("host/db"),  QStringLiteral("host/services"),
        QStringLiteral("host/demo"), QStringLiteral("host/app"),
};
// Module folders that any host floor may include, whatever its own height. The match is exact, so
// common/grid is not shared and stays out of the host's reach.
const QStringList kSharedWithHost = {QStringLiteral("api"), QStringLiteral("data"),
                                     QStringLiteral("common"), QStringLiteral("report")};

// Decides by position. A folder may always include itself. A module floor may include only module
// floors strictly below it, so api (index 0) includes nothing else. A host floor may include the
// shared folders or host floors below it. A folder on no floor may include only itself. Example:
// bill_entry is 8 and common/grid is 3; since 3 < 8 it is allowed, while plugin (5) to module (11)
// is refused. Module floors never reach host floors, because indexOf on the module list gives -1
// for them.
bool mayInclude(const QString &from, const QString &to)
{
    if (from == to)
        return true;
    const qsizetype m = kModuleFloors.indexOf(from);
    if (m >= 0)
        return kModuleFloors.indexOf(to) >= 0 && kModuleFloors.indexOf(to) < m;
    // The shared list is tried before the host order, so even the lowest host floor, host/sql, may
    // include report.
    const qsizetype h = kHostFloors.indexOf(from);
    if (h >= 0)
        return kSharedWithHost.contains(to) ||
               (kHostFloors.indexOf(to) >= 0 && kHostFloors.indexOf(to) < h);
    return false;
}

// One product source as found on disk; folder is always the path minus its last segment.
struct Source
{
    QString path;   // relative to the source root
    QString folder; // relative to the source root
};

// Lists the .h and .cpp files directly inside each floor, without descending. So common/grid's
// files are collected once under common/grid and not again under common. A floor folder that does
// not exist yields nothing rather than an error.
QList<Source> productSources(const QString &root)
{
    QList<Source> out;
    for (const QString &top : kModuleFloors + kHostFloors) {
        QDirIterator it(root + QLatin1Char('/') + top,
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files);
        while (it.hasNext()) {
            const QString rel = QDir(root).relativeFilePath(it.next());
            // section(0, -2) drops the file name: common/grid/a.h gives common/grid.
            out.push_back({rel, rel.section(QLatin1Char('/'), 0, -2)});
        }
    }
    return out;
}

// Reads the whole file as UTF-8 and returns capture group 1 of every match, in file order. A file
// that cannot be opened reports no includes at all.
QStringList includes(const QString &file, const QRegularExpression &include)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    auto it = include.globalMatch(QString::fromUtf8(f.readAll()));
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

QStringList quotedIncludes(const QString &file)
{
    // MultilineOption lets ^ match at each line start, and \s* allows indentation and spaces
    // around #, so '  #  include "a/b.h"' yields a/b.h. A line commented out with // does not
    // start with # and is not matched.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    return includes(file, include);
}

QStringList angleIncludes(const QString &file)
{
    // Same shape for angle includes: '#include <QtWidgets/QTableView>' yields
    // QtWidgets/QTableView.
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*<([^>]+)>"),
                                            QRegularExpression::MultilineOption);
    return includes(file, include);
}

/// The sources a folder's CMakeLists.txt lists for a static library.
QStringList librarySources(const QString &folder, const QString &library)
{
    // WHTHBSD_SOURCE_DIR is a string literal joined with "/" at compile time. A missing
    // CMakeLists.txt gives an empty list. So does a file with no matching add_library, since
    // captured(1) of a failed match is empty and SkipEmptyParts drops it.
    QFile f(QStringLiteral(WHTHBSD_SOURCE_DIR "/") + folder + QStringLiteral("/CMakeLists.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The library name must be followed by whitespace and STATIC, so whthbsd_report does not match
    // add_library(whthbsd_reportformat STATIC ...). The capture stops at the first ')', and only
    // the first matching call is read.
    const QRegularExpression add(QStringLiteral("add_library\\(") + library +
                                 QStringLiteral("\\s+STATIC([^)]*)\\)"));
    const auto m = add.match(QString::fromUtf8(f.readAll()));
    QStringList files;
    for (const QString &w :
         m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        files << folder + QLatin1Char('/') + w;
    return files;
}

/// The headers of our libraries that hold windows: a windowless library includes none.
QStringList windowHeaders()
{
    // Folder and static-library pairs whose headers count as windows. For the report folder only
    // whthbsd_report is named, not its windowless whthbsd_reportformat or whthbsd_reportengine.
    static const QList<QPair<QString, QString>> windowLibraries = {
            {QStringLiteral("common"), QStringLiteral("whthbsd_common")},
            {QStringLiteral("common/grid"), QStringLiteral("whthbsd_grid")},
            {QStringLiteral("report"), QStringLiteral("whthbsd_report")},
            {QStringLiteral("plugin"), QStringLiteral("whthbsd_plugin_core")},
            {QStringLiteral("forms"), QStringLiteral("whthbsd_forms")},
            {QStringLiteral("lookup"), QStringLiteral("whthbsd_lookup")},
            {QStringLiteral("bill_entry"), QStringLiteral("whthbsd_bill_entry")},
            {QStringLiteral("bill_confirm"), QStringLiteral("whthbsd_bill_confirm")},
            {QStringLiteral("detail_query"), QStringLiteral("whthbsd_detail_query")},
    };
    QStringList names;
    // Only headers are kept, reduced to bare file names, because quoted includes name files by
    // name alone.
    for (const auto &[folder, library] : windowLibraries)
        for (const QString &f : librarySources(folder, library))
            if (f.endsWith(QLatin1String(".h")))
                names << f.section(QLatin1Char('/'), -1);
    return names;
}

/// The includes of Qt Widgets or of our windows in the files at paths.
QStringList widgetIncludes(const QStringList &paths)
{
    // Static, so the CMake files are read once on first call; every later call in the run, planted
    // cases included, uses the same list.
    static const QStringList windows = windowHeaders();
    const QString qtWidgets =
            QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets/");
    // Without the QtWidgets headers no Qt include could be recognised. So the missing path is
    // returned as a finding, and callers checking for an empty list fail instead of passing on
    // nothing.
    if (!QFile::exists(qtWidgets + QStringLiteral("QWidget")))
        return {QStringLiteral("no Qt Widgets headers at ") + qtWidgets};
    QStringList found;
    for (const QString &f : paths) {
        // CMake source lists may hold other file kinds; only .h and .cpp files are scanned.
        if (!f.endsWith(QLatin1String(".h")) && !f.endsWith(QLatin1String(".cpp")))
            continue;
        for (const QString &name : angleIncludes(f)) {
            const QString bare = name.section(QLatin1Char('/'), -1);
            // An angle include counts when it names the QtWidgets module path, or when its bare
            // name starts with Q and exists in the QtWidgets header folder. <QWidget> counts;
            // <QString> does not, as QtCore headers live elsewhere.
            if (name.startsWith(QLatin1String("QtWidgets")) ||
                (bare.startsWith(u'Q') && QFile::exists(qtWidgets + bare)))
                found << f + QStringLiteral(" includes <") + name + u'>';
        }
        // Quoted includes are compared as written against the bare window header names, matching
        // the layout's rule that includes use file names.
        for (const QString &name : quotedIncludes(f))
            if (windows.contains(name))
                found << f + QStringLiteral(" includes ") + name;
    }
    return found;
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rule_data();
    void rule();
    void everyFolderHasAFloor();
    void includesPointDown();
    void windowlessOpenNoWindow_data();
    void windowlessOpenNoWindow();
    void plantedWidgetIncludeIsFound_data();
    void plantedWidgetIncludeIsFound();
};

void TestLayout::rule_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("screen to grid") << "bill_entry"
                                    << "common/grid" << true;
    QTest::newRow("grid to screen") << "common/grid"
                                    << "bill_entry" << false;
    // plugin is floor 5 and module floor 11, so the host link layer may not reach up to the entry
    // points.
    QTest::newRow("host link to entry points") << "plugin"
                                               << "module" << false;
    QTest::newRow("data to widgets") << "data"
                                     << "common" << false;
    // api is the bottom floor, so it may include nothing but itself.
    QTest::newRow("api to anything") << "api"
                                     << "data" << false;
    QTest::newRow("services to db") << "host/services"
                                    << "host/db" << true;
    QTest::newRow("db to services") << "host/db"
                                    << "host/services" << false;
    // host/sql (0) sits below host/db (1), so this include points upward.
    QTest::newRow("sql to db") << "host/sql"
                               << "host/db" << false;
    // report is shared with the host, so any host floor may include it.
    QTest::newRow("host to report format") << "host/services"
                                           << "report" << true;
    // bill_entry is neither shared nor a host floor.
    QTest::newRow("host to a screen") << "host/app"
                                      << "bill_entry" << false;
    // module is a module floor, and host floors are absent from the module list.
    QTest::newRow("module to host") << "module"
                                    << "host/services" << false;
}

void TestLayout::rule()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, allowed);
    QCOMPARE(mayInclude(from, to), allowed);
}

void TestLayout::everyFolderHasAFloor()
{
    const QDir root(QStringLiteral(WHTHBSD_SOURCE_DIR));
    // Beside the floors: what tests, measures, builds, documents or installs them.
    const QStringList outside = {QStringLiteral("tests"),    QStringLiteral("bench"),
                                 QStringLiteral("fuzz"),     QStringLiteral("cmake"),
                                 QStringLiteral("docs"),     QStringLiteral("scripts"),
                                 QStringLiteral("packaging")};
    QStringList lost;
    // Walks the whole tree recursively, unlike productSources, so files in any unlisted folder or
    // subfolder are caught.
    QDirIterator it(root.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = root.relativeFilePath(it.next());
        const QString top = rel.section(QLatin1Char('/'), 0, 0);
        // Root files have no folder to place; build* and dot folders are passed over along with
        // the outside list.
        if (!rel.contains(QLatin1Char('/')) || outside.contains(top) ||
            top.startsWith(QLatin1String("build")) || top.startsWith(QLatin1Char('.')))
            continue;
        const QString folder = rel.section(QLatin1Char('/'), 0, -2);
        // The folder must equal a floor exactly: a file in common/grid passes, while one in an
        // unlisted subfolder such as common/other is lost.
        if (!kModuleFloors.contains(folder) && !kHostFloors.contains(folder))
            lost << rel;
    }
    QVERIFY2(lost.isEmpty(),
             qPrintable(QStringLiteral("not on any floor: ") + lost.join(QLatin1String(", "))));
}

void TestLayout::includesPointDown()
{
    const QString root = QStringLiteral(WHTHBSD_SOURCE_DIR);
    const QList<Source> sources = productSources(root);
    // The walk must find the product tree; with a wrong source dir the include check below would
    // otherwise pass on no files.
    QVERIFY(sources.size() > 100);

    // Includes are resolved by bare name, so each name may live in one folder only. A repeated
    // name is reported once per extra occurrence, and insert keeps the last folder seen.
    QHash<QString, QString> folderOf;
    QStringList twice;
    for (const Source &s : sources) {
        const QString name = s.path.section(QLatin1Char('/'), -1);
        if (folderOf.contains(name))
            twice << name;
        folderOf.insert(name, s.folder);
    }
    QVERIFY2(twice.isEmpty(),
             qPrintable(QStringLiteral("names used twice: ") + twice.join(QLatin1String(", "))));

    QStringList upward;
    for (const Source &s : sources) {
        for (const QString &name : quotedIncludes(root + QLatin1Char('/') + s.path)) {
            // Includes naming no product file, such as Qt or test headers, are not in the map and
            // are skipped. Any path in the include is dropped before lookup.
            const auto to = folderOf.constFind(name.section(QLatin1Char('/'), -1));
            if (to != folderOf.cend() && !mayInclude(s.folder, *to))
                upward << QStringLiteral("%1 includes %2 (%3)").arg(s.path, name, *to);
        }
    }
    QVERIFY2(upward.isEmpty(), qPrintable(upward.join(QLatin1Char('\n'))));
}

// Each row is the source list of one static library, read from its folder's CMakeLists.txt when
// the data is built.
void TestLayout::windowlessOpenNoWindow_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::newRow("report format")
            << librarySources(QStringLiteral("report"), QStringLiteral("whthbsd_reportformat"));
    QTest::newRow("report engine")
            << librarySources(QStringLiteral("report"), QStringLiteral("whthbsd_reportengine"));
    QTest::newRow("detail query core") << librarySources(
            QStringLiteral("detail_query"), QStringLiteral("whthbsd_detail_query_core"));
    QTest::newRow("bill editor") << librarySources(QStringLiteral("bill_entry"),
                                                   QStringLiteral("whthbsd_bill_editor"));
    QTest::newRow("packets and dataset")
            << librarySources(QStringLiteral("data"), QStringLiteral("whthbsd_data"));
}

// The libraries that must work without a window include no widget header, neither Qt's
// nor one of the windows beside them, even where a library they link pulls Qt Widgets in.
void TestLayout::windowlessOpenNoWindow()
{
    QFETCH(QStringList, files);
    // An empty list means the library or its CMakeLists.txt was not found; without this guard the
    // row would pass having checked nothing.
    QVERIFY(!files.isEmpty());
    QStringList paths;
    // widgetIncludes opens files directly, so root-relative paths are made absolute.
    for (const QString &f : files)
        paths << QStringLiteral(WHTHBSD_SOURCE_DIR "/") + f;
    const QStringList found = widgetIncludes(paths);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

// The check above would pass on a list it cannot read: a widget include planted beside the
// windowless sources must be found, whether Qt's or one of our windows'.
void TestLayout::plantedWidgetIncludeIsFound_data()
{
    QTest::addColumn<QString>("include");
    QTest::newRow("Qt widget") << "#include <QWidget>";
    QTest::newRow("Qt widget by module") << "#include <QtWidgets/QTableView>";
    QTest::newRow("entry screen") << "#include \"UnitThBsdInput.h\"";
    QTest::newRow("detail query screen") << "#include \"UnitThBsdBillSearch.h\"";
    QTest::newRow("grid") << "#include \"ColumnGrid.h\"";
    QTest::newRow("report window") << "#include \"ReportPreviewDialog.h\"";
}

void TestLayout::plantedWidgetIncludeIsFound()
{
    QFETCH(QString, include);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The planted file sits in a temporary folder outside the product tree and is removed when dir
    // goes out of scope.
    const QString planted = dir.filePath(QStringLiteral("Planted.cpp"));
    QFile f(planted);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A <QString> include comes first as a non-widget control, so the single expected finding also
    // shows QtCore headers are not counted.
    f.write(("#include <QString>\n" + include + "\n").toUtf8());
    f.close();
    // Rows naming our window headers pass only if that header is listed in a window library's
    // CMakeLists.txt.
    QCOMPARE(widgetIncludes({planted}).size(), 1);
}

// Runs without a QApplication, since these checks only read files.
QTEST_GUILESS_MAIN(TestLayout)
#include "tst_layout.moc"
