#include "core/PrintParamsCheck.h"

#include "core/ConfigAccessors.h"
#include "core/ModelIni.h"
#include "core/ModelParams.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <climits>
#include <optional>
#include <cmath>

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("PrintParamsCheck", source);
}

// clang-format off
const char* const kLongerThanPlatform = QT_TRANSLATE_NOOP("PrintParamsCheck", "图像宽度 %1 像素（pixelsX 加两侧 extraBlankPixel）在 %2 dpi 下为 %3 mm，超出平台的 %4 mm");
// clang-format on

// Declared sizes are written rounded; a model that fits exactly may be declared a hair over.
constexpr double kDeclaredSizeSlackMm = 0.5;

QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The value of a key as a number; nothing when it is absent or holds no number.
using ParamLookup = std::function<std::optional<double>(const char* key)>;

// A parameter that must be there, as a number.
std::optional<double> required(const ParamLookup& value, const char* key, QString* misfit)
{
    const std::optional<double> number = value(key);
    if (!number)
        *misfit = text(QT_TRANSLATE_NOOP("PrintParamsCheck", "打印参数 %1 缺失或不是数字")).arg(QLatin1String(key));
    return number;
}

QString resolutionMisfit(const char* key, double dpi)
{
    if (dpi >= 1 && dpi <= kMaxDpi)
        return {};
    return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "分辨率 %1=%2 超出本机范围（1 至 %3 dpi）"))
        .arg(QLatin1String(key), shortest(dpi), shortest(kMaxDpi));
}

QString iniUnreadable(const ModelIni& ini)
{
    const char* reason = nullptr;
    switch (ini.fault) {
    case ModelIniFault::None: return {};
    case ModelIniFault::Section:
        reason = QT_TRANSLATE_NOOP("PrintParamsCheck", "打印参数第 %1 行“%2”是一个节：打印参数只能写在顶层");
        break;
    case ModelIniFault::KeyTwice:
        reason = QT_TRANSLATE_NOOP("PrintParamsCheck", "打印参数第 %1 行“%2”重复了第 %3 行的键");
        break;
    case ModelIniFault::KeyCharacter:
        reason = QT_TRANSLATE_NOOP("PrintParamsCheck", "打印参数第 %1 行“%2”的键含有字母、数字和 _ 以外的字符（转义）");
        break;
    case ModelIniFault::ValueCharacter:
        reason = QT_TRANSLATE_NOOP("PrintParamsCheck", "打印参数第 %1 行“%2”的值含有转义、引号、逗号、分号或控制字符");
        break;
    case ModelIniFault::NoEquals:
        reason = QT_TRANSLATE_NOOP("PrintParamsCheck", "打印参数第 %1 行“%2”不是“键=值”");
        break;
    }
    // The line as the operator may see it: printable, and short.
    QString line = QString::fromUtf8(ini.faultText.data(), int(ini.faultText.size())).left(60);
    for (QChar& c : line)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QChar(0x2423);
    // One substitution of all the markers: a "%" in the line stays as it is.
    if (ini.fault == ModelIniFault::KeyTwice)
        return text(reason).arg(QString::number(ini.faultLine), line, QString::number(ini.firstLineOfKey));
    return text(reason).arg(QString::number(ini.faultLine), line);
}

// The model's declared size (what the queue and the history show as its volume) within what this machine builds:
// the platform's length along X, the rows its heads cover in the model's passes along Y, the Z travel. A size left
// out reads as 0, as everyone who reads the model takes it.
QString declaredSizeMisfit(const ModelIni& ini, double dpiY, double passes)
{
    const struct {
        const char* key;
        double most;
    } sizes[] = {{"extentX", kPlatformLengthMm},
                 {"extentY", passes * kHeadRowsPerPass / dpiY * 25.4},
                 {"extentZ", kZTravel / 1000}};
    for (const auto& size : sizes) {
        const std::string* stored = ini.value(size.key);
        if (!stored || stored->empty())
            continue;
        const std::optional<double> mm = modelIniNumber(*stored);
        if (!mm)
            return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "打印参数 %1 缺失或不是数字"))
                .arg(QLatin1String(size.key));
        if (!(*mm >= 0 && *mm <= size.most + kDeclaredSizeSlackMm))
            return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "模型尺寸 %1=%2 mm 超出本机范围（0 至 %3 mm）"))
                .arg(QLatin1String(size.key), shortest(*mm), QString::number(size.most, 'f', 1));
    }
    return {};
}

} // namespace

ZReach machineZReach()
{
    SysConfig* sys = Singleton<SysConfig>::instance();
    ZReach reach;
    reach.startZ = sys->getNumber(QStringLiteral("ZStartPos"));
    const float startLayer = sys->getNumber(QStringLiteral("StartLayer"));
    reach.startLayer = std::isfinite(startLayer) ? int(std::clamp(startLayer, 0.0f, float(INT_MAX / 2))) : 0;
    return reach;
}

int printableLayers(double layerHeightMm, const ZReach& reach)
{
    const double step = layerHeightMm * 1000;
    if (!(step > 0) || !(reach.startZ <= kZTravel))
        return 0;
    // The layer loop steps Z in single precision: a hair over the travel after many steps is still the travel.
    constexpr double kRoundingMicrometres = 0.5;
    const double steps = std::floor((kZTravel - reach.startZ + kRoundingMicrometres) / step);
    const double layers = double(reach.startLayer) + kLayersAtStartZ + steps;
    return layers >= double(INT_MAX) ? INT_MAX : int(layers);
}

QString printParamsMisfit(const ModelParams& params, const ZReach& reach)
{
    const ModelIni& ini = params.ini();
    if (!ini.readable())
        return iniUnreadable(ini);
    const ParamLookup value = [&ini](const char* key) -> std::optional<double> {
        const std::string* stored = ini.value(key);
        return stored ? modelIniNumber(*stored) : std::nullopt;
    };
    QString misfit;
    const std::optional<double> layerHeight = required(value, "layerHeight", &misfit);
    if (!layerHeight)
        return misfit;
    if (!(*layerHeight > 0))
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "层厚 layerHeight=%1 mm 不是可打印的层厚"))
            .arg(shortest(*layerHeight));
    if (*layerHeight * 1000 > kZTravel)
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "层厚 layerHeight=%1 mm 超出 Z 行程 %2 mm"))
            .arg(shortest(*layerHeight), shortest(kZTravel / 1000));
    // The count the queue, the history and the slicer take: a whole number as written, never a truncated one.
    const std::string* layerText = ini.value("layerCnt");
    const std::optional<std::int32_t> layerCnt = layerText ? modelIniCount(*layerText) : std::nullopt;
    if (!layerCnt) {
        if (!layerText || !modelIniNumber(*layerText))
            return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "打印参数 %1 缺失或不是数字"))
                .arg(QLatin1String("layerCnt"));
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "层数 layerCnt=%1 不是整数"))
            .arg(QString::fromStdString(*layerText));
    }
    const qint64 layers = *layerCnt;
    if (layers < 1)
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "层数 layerCnt=%1：模型没有可打印的层")).arg(layers);
    const int reachable = printableLayers(*layerHeight, reach);
    if (layers > reachable)
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck",
                                      "层数 layerCnt=%1 超出本机可打印的 %2 层（层厚 %3 mm，Z 行程 %4 mm）"))
            .arg(layers)
            .arg(reachable)
            .arg(shortest(*layerHeight), shortest(kZTravel / 1000));

    for (const char* key : {"dpiX", "dpiY"}) {
        const std::optional<double> dpi = required(value, key, &misfit);
        if (!dpi)
            return misfit;
        if (const QString wrong = resolutionMisfit(key, *dpi); !wrong.isEmpty())
            return wrong;
    }
    const std::optional<double> passCnt = required(value, "passCnt", &misfit);
    if (!passCnt)
        return misfit;
    const double passes = std::trunc(*passCnt);
    if (!(passes >= kMinPassCount && passes <= kMaxPassCount))
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "打印遍数 passCnt=%1 超出本机范围（%2 至 %3）"))
            .arg(shortest(*passCnt))
            .arg(kMinPassCount)
            .arg(kMaxPassCount);

    const std::optional<double> pixelsX = required(value, "pixelsX", &misfit);
    if (!pixelsX)
        return misfit;
    const std::optional<double> pixelsY = required(value, "pixelsY", &misfit);
    if (!pixelsY)
        return misfit;
    // A margin left out is no margin, as everyone who reads the model takes it.
    const double extra = value("extraBlankPixel").value_or(0);
    const struct {
        const char* key;
        double value;
        double least;
    } sizes[] = {{"pixelsX", *pixelsX, 1}, {"pixelsY", *pixelsY, 1}, {"extraBlankPixel", extra, 0}};
    for (const auto& size : sizes)
        if (!(size.value >= size.least))
            return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "图像尺寸 %1=%2 不是可打印的尺寸"))
                .arg(QLatin1String(size.key), shortest(size.value));
    if (*pixelsY > passes * kHeadRowsPerPass)
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "图像行数 pixelsY=%1 超过 %2 遍打印的 %3 行"))
            .arg(shortest(*pixelsY), shortest(passes), shortest(passes * kHeadRowsPerPass));
    if (const QString wrong = declaredSizeMisfit(ini, *value("dpiY"), passes); !wrong.isEmpty())
        return wrong;

    // The pause exactly as the job takes it, a whole number of milliseconds; a pause left out is no pause.
    const std::int32_t pause = params.wholeNumber("waitXTimeout");
    if (!(pause >= 0 && pause <= kMaxPassPauseMs))
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck",
                                      "每遍打印前的等待 waitXTimeout=%1 ms 超出本机范围（0 至 %2 ms）"))
            .arg(shortest(params.number("waitXTimeout")))
            .arg(kMaxPassPauseMs);

    return layerImagesMisfit([&value](const char* key) { return float(value(key).value_or(0)); });
}

QString layerImagesMisfit(const std::function<float(const char* key)>& number)
{
    const double width = double(number("pixelsX")) + 2.0 * double(number("extraBlankPixel"));
    const double rows = number("pixelsY");
    const double dpiX = number("dpiX");
    // What the memory is figured for: a model's passes, however many it names, within what the images allow.
    const double passes = std::clamp(std::trunc(double(number("passCnt"))), 1.0, double(kMaxImagePassCount));
    if (!(width >= 1) || !(rows >= 1))
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "%1 x %2 像素（pixelsX、pixelsY）不是可打印的层尺寸"))
            .arg(shortest(width), shortest(rows));
    if (rows > passes * kHeadRowsPerPass)
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "图像行数 pixelsY=%1 超过 %2 遍打印的 %3 行"))
            .arg(shortest(rows), shortest(passes), shortest(passes * kHeadRowsPerPass));
    // Without a resolution the length cannot be told (the full check refuses such a model); the images' size still
    // bounds the memory.
    const double lengthMm = width / dpiX * 25.4;
    if (dpiX >= 1 && lengthMm > kPlatformLengthMm)
        return text(kLongerThanPlatform)
            .arg(shortest(width), shortest(dpiX), QString::number(lengthMm, 'f', 1), shortest(kPlatformLengthMm));
    const double bytesPerRow = std::ceil(width / 32) * 4;
    if (bytesPerRow * (2 * rows + 2 * kHeadRowsPerPass) > double(kMaxImageBytes))
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "%1 x %2 像素（pixelsX、pixelsY）的层图像超过 %3 MiB"))
            .arg(shortest(width), shortest(rows))
            .arg(kMaxImageBytes >> 20);
    return {};
}

QString modelPrintParamsMisfit(const QString& modelPath)
{
    const ModelParams params = ModelParams::ofModelFile(modelPath);
    if (!params.found())
        return text(QT_TRANSLATE_NOOP("PrintParamsCheck", "打印参数无法读取"));
    return printParamsMisfit(params, machineZReach());
}
