// Fuzz target for a model file as the pages load it: the input is a whole model file, put in a working folder's
// "model" folder. Its ini text is taken out, both pictures are decoded through the size check, and its print
// parameters are checked against the machine. A decoded picture is never larger than the limits; parameters that
// pass the check size images within the machine's memory bound.
#include "core/ModelFile.h"
#include "core/ModelPicture.h"
#include "core/PrintParamsCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>

namespace {

// One application object and one folder for the whole run; the working folder is left alone, as the replay names
// its inputs relative to it.
const QString& modelPath()
{
    static int argc = 1;
    static char name[] = "fuzz_modelPages";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("fuzz.mrv"));
    return path;
}

void checkPicture(const QByteArray& bytes)
{
    const QImage picture = decodeModelPicture(bytes, modelPath());
    if (picture.width() > kModelPictureMaxSide || picture.height() > kModelPictureMaxSide ||
        qint64(picture.width()) * picture.height() > kModelPictureMaxPixels)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString& path = modelPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    GetModelBmpAndIni(path, nullptr);
    checkPicture(readModelSmallPicture(path));
    checkPicture(readModelViewPicture(path));
    if (modelPrintParamsMisfit(path).isEmpty()) {
        // What passed the check is what the printer sizes its images by.
        const QSettings ini(path + QStringLiteral(".ini"), QSettings::IniFormat);
        const auto number = [&ini](const char* key) { return double(ini.value(QLatin1String(key)).toFloat()); };
        const double width = number("pixelsX") + 2 * number("extraBlankPixel");
        const double rows = number("pixelsY");
        if (!(width >= 1 && rows >= 1 && rows <= kMaxPassCount * kHeadRowsPerPass) ||
            std::ceil(width / 32) * 4 * (2 * rows + 2 * kHeadRowsPerPass) > double(kMaxImageBytes))
            __builtin_trap();
    }
    QFile::remove(path + QStringLiteral(".ini"));
    return 0;
}
