#include "print/SliceToImage.h"

#include "core/ConfigAccessors.h"
#include "core/LogLine.h"
#include "core/ModelFile.h"
#include "core/PrintParamsCheck.h"
#include "core/WorkPaths.h"
#include "linux/SlicerProcess.h"
#include "machine/MachineHooks.h"
#include "print/DotCounting.h"
#include "print/PassRows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

static_assert(SliceToImage::kLineImageRows == kHeadRowsPerPass, "a pass's line image holds what the heads print");

namespace {

const QString kSlicerProgram = QStringLiteral("Plyweaver/plyweaver.exe");
// Beside the model work folders, with no digit in its name, so clearing a work folder never touches it.
const QString kSlicerPidFile = QStringLiteral("../.MerrowTemp/plyweaver.pid");
constexpr int kStartWaitMs = 5000;
constexpr int kFinishWaitMs = 30000;
constexpr int kLayersKept = 30;
constexpr int kLayersBetweenSubstitutes = 100;

// The "taskkill" of the slicer: a slicer left over from an earlier run, if the record still names one.
void endLeftOverSlicer()
{
    endRecordedProcess(kSlicerPidFile, kSlicerProgram, kFinishWaitMs);
}

// A size from the model's ini as a whole number of pixels, or -1 when it is not a usable one.
int pixelCount(float value)
{
    if (!(value >= 1.0f) || value > static_cast<float>(INT_MAX / 2))
        return -1;
    return static_cast<int>(value);
}

int truncatedInt(float value)
{
    if (!std::isfinite(value) || std::fabs(value) > static_cast<float>(INT_MAX / 2))
        return 0;
    return static_cast<int>(value);
}

// Sets (or clears) column x of every row of a one-bit image whose first pixel is the byte's top bit.
void paintColumn(QImage& image, int x, bool on)
{
    if (x < 0 || x >= image.width())
        return;
    const uchar mask = static_cast<uchar>(0x80u >> (x & 7));
    for (int y = 0; y < image.height(); ++y) {
        uchar* byte = image.scanLine(y) + (x >> 3);
        *byte = on ? (*byte | mask) : (*byte & ~mask);
    }
}

} // namespace

bool isSafeModelName(const QString& name)
{
    if (!isPlainFileName(name) || name == QLatin1String("log") || name == QLatin1String("HistoryIcon"))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

namespace {

// A layer file as read, before decoding: its body and first-stage length, or what went wrong reading it.
struct LayerFileRead {
    QByteArray body;
    std::uint32_t midLen = 0;
    QString error; // empty when read
};

LayerFileRead readLayerFile(const QString& path)
{
    LayerFileRead read;
    if (path.isEmpty()) {
        read.error = QStringLiteral("file name is null");
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.error = QStringLiteral("open %1 error %2").arg(path, file.errorString());
        return read;
    }
    std::uint8_t headerBytes[kLayerHeaderBytes];
    if (file.read(reinterpret_cast<char*>(headerBytes), kLayerHeaderBytes) != qint64(kLayerHeaderBytes)) {
        read.error = QStringLiteral("read layer error %1").arg(file.errorString());
        return read;
    }
    const LayerHeader header = decodeLayerHeader(headerBytes);
    // A length beyond the file is refused before anything is reserved for it.
    if (qint64(header.compLen) <= file.size() - qint64(kLayerHeaderBytes))
        read.body = file.read(header.compLen);
    file.close();
    if (read.body.size() != qint64(header.compLen)) {
        read.error = QStringLiteral("read data  error %1!=readlen").arg(header.compLen);
        read.body.clear();
        return read;
    }
    read.midLen = header.midLen;
    return read;
}

// The decode of a file that was read, into `image`; `scratch` holds its first stage.
LayerImageDecode decodeOf(const LayerFileRead& read, QImage* image, bool blankRest, std::vector<std::uint8_t>& scratch)
{
    LayerImageDecode decode;
    decode.body = reinterpret_cast<const std::uint8_t*>(read.body.constData());
    decode.bodyLength = std::size_t(read.body.size());
    decode.midLen = read.midLen;
    decode.image = image->bits();
    decode.bytesPerLine = std::size_t(image->bytesPerLine());
    decode.rows = std::size_t(image->height());
    decode.blankRest = blankRest;
    decode.scratch = &scratch;
    return decode;
}

// One layer file's outcome: what went wrong reading or decoding it is logged (under this function's name, as the
// layer read has always logged it); true when it decoded.
bool decodeLayerFile(const LayerFileRead& read, const LayerImageDecode& decode)
{
    if (!read.error.isEmpty()) {
        MLOG(read.error);
        return false;
    }
    switch (decode.result.step) {
    case LayerDecodeStep::FirstStage:
        MLOG(QStringLiteral("read  data  error %2").arg(decode.result.code));
        return false;
    case LayerDecodeStep::SecondStage:
        MLOG(QStringLiteral("uncompress  data  error %1")
                 .arg(QString::fromLocal8Bit(std::strerror(decode.errorNumber))));
        return false;
    case LayerDecodeStep::Done:
        break;
    }
    return true;
}

// A file that could not be read: with `blankRest` its image comes out wholly blank.
void blankAfterFailedRead(QImage* image, bool blankRest)
{
    if (blankRest && image->sizeInBytes() > 0)
        std::memset(image->bits(), 0, std::size_t(image->sizeInBytes()));
}

} // namespace

bool binary2Image(const QString& path, QImage* image, InflateEngine engine)
{
    const LayerFileRead read = readLayerFile(path);
    LayerImageDecode decode;
    if (read.error.isEmpty()) {
        thread_local std::vector<std::uint8_t> scratch;
        decode = decodeOf(read, image, false, scratch);
        decodeLayerImage(engine, decode);
    }
    return decodeLayerFile(read, decode);
}

SliceToImage::SliceToImage()
    : process_(new QProcess)
    , printStatus_([] { return PrintState::Idle; })
{
    setSupportWaxFedHandler([this] { initTotalPot(); });
}

SliceToImage::~SliceToImage()
{
    setSupportWaxFedHandler({});
    disconnect(process_, nullptr, this, nullptr);
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(kFinishWaitMs);
    }
    delete process_;
}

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

    QSettings ini(modelIniPath(name), QSettings::IniFormat);
    auto number = [&ini](const char* key) { return ini.value(QLatin1String(key)).toFloat(); };
    SliceParams params;
    params.layerHeight = number("layerHeight");
    params.dpiX = number("dpiX");
    params.dpiY = number("dpiY");
    params.extraBlankPixel = number("extraBlankPixel");
    params.width = number("pixelsX") + 2 * params.extraBlankPixel;
    params.pixelsY = number("pixelsY");
    params.passCnt = truncatedInt(number("passCnt"));
    params.modelMaterial = number("modelMaterial");
    params.supportMaterial = number("supportMaterial");

    // The parameters are checked against the machine before any image is sized by them.
    const QString misfit = printParamsMisfit(number);
    if (!misfit.isEmpty()) {
        MLOG(QStringLiteral("print parameters of %1 refused: %2").arg(name, misfit));
        return -1;
    }
    const int width = pixelCount(params.width);
    const int height = pixelCount(params.pixelsY);
    if (width < 0 || height < 0) {
        MLOG(QStringLiteral("image size %1 x %2 of %3 refused").arg(double(params.width)).arg(double(params.pixelsY))
                 .arg(name));
        return -1;
    }
    // The padded width: a one-bit image's line length in whole 32-bit words, in pixels.
    const int padded = static_cast<int>((qint64(width) + 31) / 32 * 32);
    QImage support(padded, height, QImage::Format_Mono);
    QImage model(padded, height, QImage::Format_Mono);
    QImage modelLine(padded, kLineImageRows, QImage::Format_MonoLSB);
    QImage supportLine(padded, kLineImageRows, QImage::Format_MonoLSB);
    if (support.isNull() || model.isNull() || modelLine.isNull() || supportLine.isNull()) {
        MLOG(QStringLiteral("images of %1 x %2 cannot be allocated for %3").arg(padded).arg(height).arg(name));
        return -1;
    }
    support.fill(0);
    model.fill(0);
    modelLine.fill(0);
    supportLine.fill(0);

    params_ = params;
    modelPath_ = name;
    supportLayerImage_ = std::move(support);
    modelLayerImage_ = std::move(model);
    modelLineImage_ = std::move(modelLine);
    supportLineImage_ = std::move(supportLine);
    return 0;
}

void SliceToImage::resetCounters()
{
    counters_.progress = 0;
    counters_.done = -1;
    counters_.total = -1;
    output_.clear();
}

void SliceToImage::clearWorkFolder(const QString& folder)
{
    static const QRegularExpression digit(QStringLiteral("\\d"));
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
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

bool SliceToImage::waitForStarted()
{
    misLayer_ = -10000;
    substitutedFor_ = 0;
    closeProcess();
    slicerEnded_ = false;
    exitCode_ = 0;
    exitCrashed_ = false;
    clearHeadMass();
    if (!isSafeModelName(modelPath_)) {
        MLOG(QStringLiteral("model name refused: %1").arg(modelPath_));
        return false;
    }

    const QString folder = workFolder();
    QDir().mkpath(folder);
    endLeftOverSlicer();
    clearWorkFolder(folder);

    const QStringList arguments = {QStringLiteral("-X"), modelFilePath(modelPath_), QStringLiteral("-O"), folder};
    MLOG(kSlicerProgram + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));

    disconnect(process_, nullptr, this, nullptr);
    connect(process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
            &SliceToImage::processFinished, Qt::UniqueConnection);
    connect(process_, &QProcess::readyRead, this, &SliceToImage::processReadyRead, Qt::UniqueConnection);

    process_->start(kSlicerProgram, arguments, QIODevice::ReadWrite);
    const bool started = process_->waitForStarted(kStartWaitMs);
    if (started) {
        slicerPid_ = process_->processId();
        slicerRunning_ = true;
        recordProcess(kSlicerPidFile, static_cast<pid_t>(process_->processId()));
    }
    return started;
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
    if (process_->state() != QProcess::NotRunning) {
        MLOG(QStringLiteral("QProcess runing!="));
        process_->close();
        process_->waitForFinished(kFinishWaitMs);
        endLeftOverSlicer();
    }
    slicerRunning_ = false;
    slicerPid_ = 0;
    resetCounters();
    return true;
}

void SliceToImage::processReadyRead()
{
    const QByteArray chunk = process_->readAll();
    if (chunk.isEmpty()) {
        MLOG(QString());
        return;
    }
    output_.read(chunk.constData(), std::size_t(chunk.size()));
}

void SliceToImage::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The last line may have come without its end.
    const QByteArray rest = process_->readAll();
    if (!rest.isEmpty())
        output_.read(rest.constData(), std::size_t(rest.size()));
    output_.finish();
    exitCode_ = exitCode;
    exitCrashed_ = exitStatus == QProcess::CrashExit;
    slicerRunning_ = false;
    slicerEnded_ = true;
    slicerPid_ = 0; // the id may soon belong to another process
    const int done = counters_.done.load();
    const int total = counters_.total.load();
    const QString text = total < 0 || total != done
        ? QStringLiteral("slice error exitCode=%1,exitStatus=%2 m_hasSliceLayer=%3, m_SumSliceLayer=%4")
        : QStringLiteral("slice success exitCode=%1,exitStatus=%2 m_hasSliceLayer=%3, m_SumSliceLayer=%4");
    MLOG(text.arg(exitCode).arg(int(exitStatus)).arg(done).arg(total));
}

int SliceToImage::hasSliceLayer(int n)
{
    const int reported = counters_.done.load(std::memory_order_relaxed);
    if (slicerRunning_.load(std::memory_order_relaxed))
        return reported;
    if (reported < n && QFileInfo::exists(supportLayerPath(n))) {
        MLOG(QStringLiteral("get slice layer by qfileinfo"));
        return n;
    }
    return reported;
}

bool SliceToImage::preSliceReady() const
{
    const int total = counters_.total.load(std::memory_order_relaxed);
    if (counters_.progress.load(std::memory_order_relaxed) >= 1.0f && total >= 5)
        return true;
    if (total < 0)
        return false;
    return counters_.done.load(std::memory_order_relaxed) >= total
        || (slicerEnded_.load() && !slicerRunning_.load());
}

QString SliceToImage::slicerMemory()
{
    QString output = processMemoryListing(static_cast<pid_t>(slicerPid_.load()));
    if (!output.isEmpty()) {
        output.remove(QLatin1Char(','));
        static const QRegularExpression amount(QStringLiteral("(\\d+)(\\s)(K)"));
        const QRegularExpressionMatch match = amount.match(output);
        if (match.hasMatch())
            output = QString::number(match.captured(0).chopped(1).toDouble() / 1024 / 1024, 'f', 2)
                + QLatin1Char('G');
    }
    return QStringLiteral("UsedMem:") + output;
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
    // Both files are read, then decoded at the same time; both images come out as if cleared first and then
    // decoded into. What went wrong is logged file by file, the support file first.
    const LayerFileRead reads[2] = {readLayerFile(supportLayerPath(n)), readLayerFile(modelLayerPath(n))};
    QImage* images[2] = {&supportLayerImage_, &modelLayerImage_};
    LayerImageDecode decodes[2];
    for (int k = 0; k < 2; ++k) {
        if (reads[k].error.isEmpty())
            decodes[k] = decodeOf(reads[k], images[k], true, layerScratch_[k]);
        else
            blankAfterFailedRead(images[k], true);
    }
    if (reads[0].error.isEmpty() && reads[1].error.isEmpty())
        decodeLayerImages(engine_, decodes[0], decodes[1], layerWorker_);
    else
        for (int k = 0; k < 2; ++k)
            if (reads[k].error.isEmpty())
                decodeLayerImage(engine_, decodes[k]);
    const bool support = decodeLayerFile(reads[0], decodes[0]);
    const bool model = decodeLayerFile(reads[1], decodes[1]);
    if (!support || !model)
        return false;
    QFile::remove(supportLayerPath(n - kLayersKept));
    QFile::remove(modelLayerPath(n - kLayersKept));
    return true;
}

bool SliceToImage::getLayerImage(int n)
{
    substitutedFor_ = 0;
    if (loadLayer(n) || loadLayer(n))
        return true;
    MLOG(QStringLiteral("m_misLayer=%1 _layer=%2").arg(misLayer_).arg(n));
    if (QFileInfo::exists(supportLayerPath(n)) && QFileInfo::exists(modelLayerPath(n))
        && misLayer_ < n - kLayersBetweenSubstitutes) {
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
    // The cut clears every line row it does not fill.
    PassCut cut;
    cut.passCount = params_.passCnt;
    cut.sourceRow = srcRow;
    cut.startRow = startRow;
    cut.forward = flag;
    const std::size_t bytesPerLine = std::size_t(modelLineImage_.bytesPerLine());
    if (modelLineImage_.isNull()) {
        // No model loaded: nothing to cut.
    } else if (std::size_t(modelLayerImage_.bytesPerLine()) != bytesPerLine) {
        modelLineImage_.fill(0);
        supportLineImage_.fill(0);
    } else {
        cutPassRows(modelLayerImage_.constBits(), modelLayerImage_.height(), modelLineImage_.bits(),
                    modelLineImage_.height(), bytesPerLine, cut);
        cutPassRows(supportLayerImage_.constBits(), supportLayerImage_.height(), supportLineImage_.bits(),
                    supportLineImage_.height(), bytesPerLine, cut);
    }
    *outModel = modelLineImage_;
    *outSupport = supportLineImage_;
    return true;
}

bool SliceToImage::getLineImage(quint8 fillSupport, quint8 fillModel)
{
    // The test patterns fill the images a running job prints from.
    if (printStatus_() != PrintState::Idle)
        return false;
    if (modelPath_.isEmpty()) {
        MLOG(QStringLiteral("m_fileNmae is null"));
        return false;
    }
    std::memset(supportLayerImage_.bits(), fillSupport, std::size_t(supportLayerImage_.sizeInBytes()));
    std::memset(modelLayerImage_.bits(), fillModel, std::size_t(modelLayerImage_.sizeInBytes()));
    const int width = lineImageWidth();
    const float extra = params_.extraBlankPixel;
    for (int x = 0; x < width; ++x)
        if (x < extra || x >= width - extra) {
            paintColumn(supportLayerImage_, x, false);
            paintColumn(modelLayerImage_, x, false);
        }
    return true;
}

bool SliceToImage::lineToLayerImage(quint8 target, quint8 /*ignored*/, int spacing)
{
    if (printStatus_() != PrintState::Idle)
        return false;
    // A step below 1 would never reach the right margin.
    const int step = spacing > 0 ? spacing : 100;
    supportLayerImage_.fill(0);
    modelLayerImage_.fill(0);
    QImage& image = target == 0xFF ? supportLayerImage_ : modelLayerImage_;
    const float extra = params_.extraBlankPixel;
    const int width = lineImageWidth();
    for (int x = truncatedInt(extra); x < width - extra; x += step)
        paintColumn(image, x, true);
    return false;
}

bool SliceToImage::calcDotCount(float topMass)
{
    const int rows = modelLayerImage_.height();
    if (supportLayerImage_.height() == rows && supportLayerImage_.bytesPerLine() == modelLayerImage_.bytesPerLine()) {
        const auto support =
            countBands(supportLayerImage_.constBits(), std::size_t(supportLayerImage_.bytesPerLine()), rows);
        for (std::uint64_t count : support)
            totalPot_.fetch_add(count);
    }
    if (topMass == 0)
        return false;

    const double dotDropMass = Singleton<SysConfig>::instance()->getNumber(QStringLiteral("DotDropMass"));
    const auto model = countBands(modelLayerImage_.constBits(), std::size_t(modelLayerImage_.bytesPerLine()), rows);
    for (int k = 0; k < 3; ++k)
        headMass_[k] += double(model[std::size_t(k)]) * dotDropMass / 1e9;
    if (headMass_[0] > topMass || headMass_[1] > topMass || headMass_[2] > topMass) {
        qWarning() << (merrowLogPrefix("CheckDropMass", __LINE__)
                       + QStringLiteral("m_head1Mass=%1, m_head2Mass=%2,m_head3mass=%3,dotDropMass=%4,topmass=%5")
                             .arg(headMass_[0])
                             .arg(headMass_[1])
                             .arg(headMass_[2])
                             .arg(dotDropMass)
                             .arg(double(topMass)));
        clearHeadMass();
        return true;
    }
    return false;
}

void SliceToImage::clearHeadMass()
{
    headMass_[0] = headMass_[1] = headMass_[2] = 0;
}

bool SliceToImage::checkTotalPot() const
{
    return supportBudgetLeft(totalPot_.load());
}

void SliceToImage::initTotalPot()
{
    totalPot_.exchange(0);
    qWarning() << (merrowLogPrefix("initTotalPot", __LINE__) + QString::number(totalPot_.load()));
}
