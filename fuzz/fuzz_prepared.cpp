// The prepared-report reader (a report saved with its pages, opened from the preview): what
// it reads draws, saves to a file that loads again, and saves once more to the same bytes.

#include "FuzzSupport.h"
#include "ReportEngine.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {
// One folder serves the whole run; every input saves to the same report.whp in it, replacing the
// file the input before left.
QTemporaryDir *folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The offscreen platform must be chosen before the application object is made, so pages draw
    // into images with no display; the object is never deleted and lasts the run.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    folder = new QTemporaryDir(QStringLiteral("/tmp/fuzz_prepared.XXXXXX"));
    if (!folder->isValid())
        fuzz::fail("no temporary folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TReportEngine engine;
    // A refused input is only checked for carrying a reason; nothing else runs on it.
    if (!engine.loadPreparedJson(bytes)) {
        fuzz::check(!engine.errorText().isEmpty(), "a refused report without a reason");
        return 0;
    }
    QImage image(120, 160, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        // At most the first four pages are drawn, each scaled into the 120 by 160 image.
        for (int p = 0; p < qMin(engine.pageCount(), 4); ++p)
            engine.paintPage(painter, p, QRectF(0, 0, 120, 160), p == 0);
    }
    (void)engine.find(QStringLiteral("1"));

    // The save goes to a file and the reload goes through loadPrepared on that file, so the file
    // path of the reader runs as well as the bytes path used above.
    const QString file = folder->filePath(QStringLiteral("report.whp"));
    fuzz::check(engine.savePrepared(file), "a report read does not save", engine.errorText());
    TReportEngine reloaded;
    fuzz::check(reloaded.loadPrepared(file), "a report saved does not load again",
                reloaded.errorText(), QString::fromUtf8(engine.preparedJson()));
    fuzz::check(reloaded.pageCount() == engine.pageCount(), "a report reloaded has other pages");
    // Comparing the JSON of both engines checks that save, load and save again give the same
    // bytes.
    fuzz::check(reloaded.preparedJson() == engine.preparedJson(),
                "a report saved and loaded again saves differently",
                QString::fromUtf8(engine.preparedJson()),
                QString::fromUtf8(reloaded.preparedJson()));
    {
        // The reloaded report paints into the same image, over what the first engine drew.
        QPainter painter(&image);
        for (int p = 0; p < qMin(reloaded.pageCount(), 4); ++p)
            reloaded.paintPage(painter, p, QRectF(0, 0, 120, 160));
    }
    return 0;
}
