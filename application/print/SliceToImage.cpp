/*
 * Takes a model from its parameter file to images the passes can print. A successful
 * loadModelParams comes first: it sizes the images in layers_ and stores the name from which
 * waitForStarted derives the slicer's input and work folder. The slicer then writes two files per
 * layer, getLayerImage loads them into layers_, and renderPass and calcDotCount both work on what
 * was loaded last. The two pattern functions overwrite those same images, so they and
 * loadModelParams refuse unless the print status reads Idle.
 */
#include "print/SliceToImage.h"

#include "core/FileFunctions.h"
#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/ModelParams.h"
#include "core/PrintParamsCheck.h"
#include "core/WorkPaths.h"
#include "print/PassRows.h"
#include "print/TestPatterns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

static_assert(SliceToImage::kLineImageRows == kHeadRowsPerPass, "a pass's line image holds what the heads print");

namespace {

// loadLayer(45) deletes the files of layer 15, so the previous layer that getLayerImage may fall
// back on is still on disk.
constexpr int kLayersKept = 30;
// The comparison is strict: after a substitute at layer 50, layer 150 is still refused one and 151
// is the first that may have it.
constexpr int kLayersBetweenSubstitutes = 100;

// A size from the model's ini as a whole number of pixels, or -1 when it is not a usable one.
int pixelCount(float value)
{
    // Written as a negated >= so that NaN is refused too. 0.5 gives -1 and 1200.7 gives 1200; the
    // upper bound leaves room for the padding added later.
    if (!(value >= 1.0f) || value > static_cast<float>(INT_MAX / 2))
        return -1;
    return static_cast<int>(value);
}

int truncatedInt(float value)
{
    // Casting NaN, an infinity or a float beyond the int range is undefined in C++, so those
    // become 0 before the cast. -3.7 gives -3.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<float>(INT_MAX / 2))
        return 0;
    return static_cast<int>(value);
}

} // namespace

bool isSafeModelName(const QString& name)
{
    // The name also names the work folder, which clearWorkFolder thins out and removeWorkFolder
    // deletes with all its contents, so it is checked before either runs.
    if (!isPlainFileName(name) || name == QLatin1String("log") || name == QLatin1String("HistoryIcon"))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Until setPrintStatusReader supplies a reader the status counts as Idle, so models can be loaded
// and patterns drawn.
SliceToImage::SliceToImage() : printStatus_([] { return PrintState::Idle; })
{
}

SliceToImage::~SliceToImage() = default;

void SliceToImage::setPrintStatusReader(std::function<PrintState()> reader)
{
    printStatus_ = std::move(reader);
}

QString SliceToImage::modelFileName() const
{
    return QFileInfo(modelPath_).fileName();
}

QString SliceToImage::workFolder() const
{
    return tempDirPath(modelFileName());
}

// Returns 0 when loaded, -2 while a job is on and -1 for a refused model. Everything is built in
// locals first, so a refusal leaves the earlier parameters, path and images in place.
int SliceToImage::loadModelParams(const QString& name)
{
    if (printStatus_() != PrintState::Idle)
        return -2;
    if (!isSafeModelName(name)) {
        MLOG(QStringLiteral("model name refused: %1").arg(name));
        return -1;
    }
    if (GetModelBmpAndIni(modelFilePath(name), nullptr) != 0)
        return -1;

    ModelParams loaded = ModelParams::ofModelFile(modelFilePath(name));
    if (!loaded.ini().readable()) {
        MLOG(QStringLiteral("print parameters of %1 refused: line %2 cannot be read alike by every reader")
                 .arg(name)
                 .arg(loaded.ini().faultLine));
        return -1;
    }
    // Every one a float, 0 when missing.
    auto number = [&loaded](const char* key) { return float(loaded.number(key)); };
    SliceParams params;
    params.layerHeight = number("layerHeight");
    params.dpiX = number("dpiX");
    params.dpiY = number("dpiY");
    params.extraBlankPixel = number("extraBlankPixel");
    // The blank margin is added on both sides: 1000 pixels with a margin of 20 make a width of
    // 1040.
    params.width = number("pixelsX") + 2 * params.extraBlankPixel;
    params.pixelsY = number("pixelsY");
    params.passCnt = truncatedInt(number("passCnt"));
    params.modelMaterial = number("modelMaterial");
    params.supportMaterial = number("supportMaterial");

    // The parameters are checked against the machine before any image is sized by them.
    const QString misfit = layerImagesMisfit(number);
    if (!misfit.isEmpty()) {
        MLOG(QStringLiteral("print parameters of %1 refused: %2").arg(name, misfit));
        return -1;
    }
    const int width = pixelCount(params.width);
    const int height = pixelCount(params.pixelsY);
    if (width < 0 || height < 0) {
        MLOG(QStringLiteral("image size %1 x %2 of %3 refused")
                 .arg(double(params.width))
                 .arg(double(params.pixelsY))
                 .arg(name));
        return -1;
    }
    // The padded width: a one-bit image's line length in whole 32-bit words, in pixels.
    const int padded = static_cast<int>((qint64(width) + 31) / 32 * 32);
    // A width of 1040 is padded to 1056, which is 33 words of 32 bits. The layer images keep their
    // first pixel in a byte's high bit, the line images in its low bit, so their bytes are not
    // interchangeable.
    QImage support(padded, height, QImage::Format_Mono);
    QImage model(padded, height, QImage::Format_Mono);
    QImage modelLine(padded, kLineImageRows, QImage::Format_MonoLSB);
    QImage supportLine(padded, kLineImageRows, QImage::Format_MonoLSB);
    // QImage reports a failed allocation as a null image, not by an exception.
    if (support.isNull() || model.isNull() || modelLine.isNull() || supportLine.isNull()) {
        MLOG(QStringLiteral("images of %1 x %2 cannot be allocated for %3").arg(padded).arg(height).arg(name));
        return -1;
    }
    // A new QImage holds uninitialised memory, so without the fills stray dots could be printed.
    support.fill(0);
    model.fill(0);
    modelLine.fill(0);
    supportLine.fill(0);

    // Nothing is refused from here on, so parameters, path and images change together and keep
    // describing the same model.
    params_ = params;
    model_ = std::move(loaded);
    modelPath_ = name;
    layers_.replace({std::move(support), std::move(model), std::move(modelLine), std::move(supportLine)});
    return 0;
}

// Slice files carry their layer number, so only names with a digit go: slice_m12 is removed, a
// file without a digit stays.
void SliceToImage::clearWorkFolder(const QString& folder)
{
    static const QRegularExpression digit(QStringLiteral("\\d"));
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                             QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().contains(digit))
            continue;
        // Files and links only: a link is removed as a link, a folder is neither entered nor removed.
        if (entry.isDir() && !entry.isSymLink())
            continue;
        if (QFile::remove(entry.filePath()))
            qDebug() << entry.filePath();
    }
}

// The old slicer is closed before the folder is cleared, as it could otherwise write files into
// the new run. The -10000 lies far enough back for even the first layers to be allowed a
// substitute.
bool SliceToImage::waitForStarted()
{
    misLayer_ = -10000;
    substitutedFor_ = 0;
    closeProcess();
    slicer_.forgetLastRun();
    clearHeadMass();
    if (!isSafeModelName(modelPath_)) {
        MLOG(QStringLiteral("model name refused: %1").arg(modelPath_));
        return false;
    }

    const QString folder = workFolder();
    QDir().mkpath(folder);
    slicer_.endLeftOverBeforeStart();
    clearWorkFolder(folder);
    return slicer_.waitForStarted(modelFilePath(modelPath_), folder);
}

void SliceToImage::removeWorkFolder()
{
    if (!isSafeModelName(modelFileName()))
        return;
    // A slicer still running loses its folder and ends on its next write; the home page ends it anyway.
    const QString folder = workFolder();
    if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink() && !QDir(folder).removeRecursively())
        MLOG(QStringLiteral("slicing folder %1 not removed").arg(folder));
}

bool SliceToImage::closeProcess()
{
    slicer_.closeProcess();
    return true;
}

// While the slicer runs only its own count is believed, since a file can exist before it is
// completely written. After it has ended, a support file for layer n is enough: with 11 reported
// and slice_s12 present, asking for 12 returns 12.
int SliceToImage::hasSliceLayer(int n)
{
    const int reported = slicer_.layersDone();
    if (slicer_.running())
        return reported;
    if (reported < n && QFileInfo::exists(supportLayerPath(n))) {
        MLOG(QStringLiteral("get slice layer by qfileinfo"));
        return n;
    }
    return reported;
}

bool SliceToImage::preSliceReady() const
{
    return slicer_.preSliceReady();
}

QString SliceToImage::slicerMemory()
{
    return slicer_.memory();
}

// Judges after the fact whether a full disk explains a failed exit; a crash or exit code 0 is
// ruled out first.
bool SliceToImage::slicerOutOfRoom() const
{
    if (slicerCrashed() || slicerExitCode() == 0)
        return false;
    // Another layer needs about as much as the last one took, and never less than a small layer.
    constexpr qint64 kLeastLayerBytes = 1 << 20;
    const int last = slicer_.layersDone();
    const qint64 layerBytes = QFileInfo(modelLayerPath(last)).size() + QFileInfo(supportLayerPath(last)).size();
    const double availableGiB = GetDiskSpace(workFolder(), nullptr, nullptr);
    // Missing files count as size 0, so the floor of 1 MiB applies then. With 0.0005 GiB left,
    // about 537,000 bytes, the answer is true whatever the last layer took.
    return availableGiB * double(1 << 30) < double(std::max(layerBytes, kLeastLayerBytes));
}

QString SliceToImage::modelLayerPath(int n) const
{
    return QStringLiteral("%1/slice_m%2").arg(workFolder()).arg(n);
}

QString SliceToImage::supportLayerPath(int n) const
{
    return QStringLiteral("%1/slice_s%2").arg(workFolder()).arg(n);
}

bool SliceToImage::loadLayer(int n)
{
    if (!layers_.loadLayer(supportLayerPath(n), modelLayerPath(n), engine_))
        return false;
    QFile::remove(supportLayerPath(n - kLayersKept));
    QFile::remove(modelLayerPath(n - kLayersKept));
    return true;
}

// Tries the layer twice, then prints the previous one in its place if both files exist but would
// not load. substitutedFor_ holds the number of the layer used instead, or 0 when there was no
// substitute.
bool SliceToImage::getLayerImage(int n)
{
    substitutedFor_ = 0;
    if (loadLayer(n) || loadLayer(n))
        return true;
    MLOG(QStringLiteral("m_misLayer=%1 _layer=%2").arg(misLayer_).arg(n));
    if (QFileInfo::exists(supportLayerPath(n)) && QFileInfo::exists(modelLayerPath(n)) &&
        misLayer_ < n - kLayersBetweenSubstitutes) {
        // Noted before the load, so a substitute that fails to load also uses up the allowance for
        // the next 100 layers.
        misLayer_ = n;
        if (!loadLayer(n - 1))
            return false;
        substitutedFor_ = n - 1;
        return true;
    }
    return false;
}

bool SliceToImage::renderPass(QImage* outModel, QImage* outSupport, int srcRow, int startRow, bool flag)
{
    PassCut cut;
    cut.passCount = params_.passCnt;
    cut.sourceRow = srcRow;
    cut.startRow = startRow;
    cut.forward = flag;
    layers_.cutPass(cut, outModel, outSupport);
    return true;
}

bool SliceToImage::getLineImage(quint8 fillSupport, quint8 fillModel)
{
    // The test patterns fill the images a running job prints from.
    if (printStatus_() != PrintState::Idle)
        return false;
    // Without a loaded model no images have been sized to fill.
    if (modelPath_.isEmpty()) {
        MLOG(QStringLiteral("m_fileNmae is null"));
        return false;
    }
    const float extra = params_.extraBlankPixel;
    layers_.write([&](LayerImages& images) { fillLayerPattern(images, fillSupport, fillModel, extra); });
    return true;
}

bool SliceToImage::lineToLayerImage(quint8 target, quint8 /*ignored*/, int spacing)
{
    if (printStatus_() != PrintState::Idle)
        return false;
    // A step below 1 would never reach the right margin.
    const int step = spacing > 0 ? spacing : 100;
    const float extra = params_.extraBlankPixel;
    // The margin goes in twice, as whole pixels and as the unrounded value: 12.5 is passed as 12
    // and 12.5.
    layers_.write([&](LayerImages& images) { drawColumnPattern(images, target, step, truncatedInt(extra), extra); });
    return false;
}

// Counts the images now in layers_, so it belongs after getLayerImage; a substituted layer is
// counted as the layer really used.
bool SliceToImage::calcDotCount(float topMass)
{
    return layers_.read([&](const LayerImages& images) { return budget_.countLayer(images, topMass); });
}

void SliceToImage::clearHeadMass()
{
    budget_.clearHeadMass();
}

bool SliceToImage::checkTotalPot() const
{
    return budget_.checkTotalPot();
}

// waitForStarted clears the head masses but does not call this, so starting the total afresh is
// left to the caller.
void SliceToImage::initTotalPot()
{
    budget_.initTotalPot();
}
