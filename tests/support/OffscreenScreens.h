#pragma once
// Tests of window sizes run on the offscreen platform given two screens side by side: "small"
// at 1024×768 and "middling" at 1280×900 to its right, the first the primary one.

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

/// Runs the test object's functions on those two screens.
template<typename Test> int runOnTwoScreens(int argc, char **argv)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": true,
  "screens": [
    {"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96},
    {"name": "middling", "x": 1024, "y": 0, "width": 1280, "height": 900, "logicalDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
