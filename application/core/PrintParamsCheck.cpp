#include "core/PrintParamsCheck.h"

#include "core/ModelFile.h"

#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

QString printParamsMisfit(const std::function<float(const char* key)>& number)
{
    const double width = double(number("pixelsX")) + 2.0 * double(number("extraBlankPixel"));
    const double rows = number("pixelsY");
    const double dpiX = number("dpiX");
    // The heads reach kHeadRowsPerPass rows in each pass; a layer split into more passes than the printer makes
    // reaches no further.
    const double passes = std::clamp(std::trunc(double(number("passCnt"))), 1.0, double(kMaxPassCount));
    if (!(width >= 1) || !(rows >= 1))
        return QStringLiteral("%1 x %2 pixels is no layer size").arg(width).arg(rows);
    if (rows > passes * kHeadRowsPerPass)
        return QStringLiteral("pixelsY %1 is more than the heads print in %2 passes (%3 rows)")
            .arg(rows)
            .arg(passes)
            .arg(passes * kHeadRowsPerPass);
    // Without a resolution the length cannot be told; the images' size still bounds it.
    const double lengthMm = width / dpiX * 25.4;
    if (dpiX >= 1 && lengthMm > kPlatformLengthMm)
        return QStringLiteral("%1 pixels at %2 dpi (%3 mm) do not fit the platform's %4 mm")
            .arg(width)
            .arg(dpiX)
            .arg(lengthMm, 0, 'f', 1)
            .arg(kPlatformLengthMm);
    const double bytesPerRow = std::ceil(width / 32) * 4;
    if (bytesPerRow * (2 * rows + 2 * kHeadRowsPerPass) > double(kMaxImageBytes))
        return QStringLiteral("the images of a %1 x %2 pixel layer take more than %3 MiB")
            .arg(width)
            .arg(rows)
            .arg(kMaxImageBytes >> 20);
    return {};
}

QString modelPrintParamsMisfit(const QString& modelPath)
{
    const QByteArray text = readModelIniText(modelPath);
    if (text.isEmpty())
        return QStringLiteral("no print parameters can be read");
    // The ini text is read by the same reader as the one the slicer's side reads beside the model.
    QTemporaryFile file;
    if (!file.open() || file.write(text) != text.size() || !file.flush())
        return QStringLiteral("the print parameters cannot be looked at: %1").arg(file.errorString());
    const QSettings ini(file.fileName(), QSettings::IniFormat);
    return printParamsMisfit([&ini](const char* key) { return ini.value(QLatin1String(key)).toFloat(); });
}
