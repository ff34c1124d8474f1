#include "print/PrintService.h"

#include "print/BoardApi.h"

#include <QDebug>

#include <atomic>

namespace {
QMutex statusLock;
int printStatus = 2;
std::atomic<float> encoderResolution{25400.0f};
std::atomic<unsigned> printResolution{0};

constexpr int kBoards = 3;
constexpr int kJets = 880;
constexpr int kPageLength = 2100;
} // namespace

int PrintService::getPrintStatus()
{
    QMutexLocker lock(&statusLock);
    return printStatus;
}

void PrintService::setPrintStatus(int status)
{
    QMutexLocker lock(&statusLock);
    printStatus = status;
}

void PrintService::setEncoderResolution(float countsPerInch)
{
    encoderResolution = countsPerInch;
}

void PrintService::setPrintResolution(unsigned dpi)
{
    printResolution = dpi;
}

bool PrintService::setDotClock(int type, float freqHz)
{
    for (int board = 1; board <= kBoards; ++board)
        lockTolmAutofireStop(board);
    for (int jet = 1; jet <= kJets; ++jet)
        for (int board = 1; board <= kBoards; ++board)
            lockTolmSetAutofireMask(board, jet, 0);
    DotClockConfig config{};
    config.type = type;
    config.fAutofireFreqHz = freqHz;
    config.bAutoFireFromMasterTolm = 1;
    config.fEncoderResolution = encoderResolution.load() * 0.25f;
    config.uPrintResDpi = printResolution.load();
    config.bEnablePageStart = 1;
    config.bEnablePageStop = 0;
    config.bWaveAmpPresent = 1;
    config.bHeadReadyOverride = 0;
    if (lockTolmSetupAllDotclocks(&config) != tolmSuccess) {
        qDebug().noquote() << "tolmSetupAllDotclocks Errror\r\n";
        return false;
    }
    for (int board = 1; board <= kBoards; ++board)
        lockTolmConfigPage(board, 1.0f, 1.0f, kPageLength, 1);
    return true;
}
