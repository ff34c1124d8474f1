/*
 * Holds the encoder and print resolutions in atomics and builds the boards' dot-clock
 * configuration from them. setDotClock reads both at the time of the call, so a later change takes
 * effect here only with the next call.
 */
#include "boards/DotClock.h"

#include "boards/BoardApi.h"

#include <QDebug>

#include <atomic>

namespace {

constexpr int kBoards = 3;
constexpr int kJets = 880;
constexpr int kPageLength = 2100;

std::atomic<float> encoderCountsPerInch{25400.0f};
std::atomic<unsigned> lastPrintResolution{0};

} // namespace

void setEncoderResolution(float countsPerInch)
{
    encoderCountsPerInch = countsPerInch;
}

float encoderResolution()
{
    return encoderCountsPerInch.load();
}

void setPrintResolution(unsigned dpi)
{
    lastPrintResolution = dpi;
}

unsigned printResolution()
{
    return lastPrintResolution.load();
}

bool setDotClock(int type, float freqHz)
{
    for (int board = 1; board <= kBoards; ++board)
        lockTolmAutofireStop(board);
    // That is 880 x 3 = 2640 separate locked calls, so other threads' board calls can run in
    // between.
    for (int jet = 1; jet <= kJets; ++jet)
        for (int board = 1; board <= kBoards; ++board)
            lockTolmSetAutofireMask(board, jet, 0);
    DotClockConfig config{};
    config.type = type;
    config.fAutofireFreqHz = freqHz;
    config.bAutoFireFromMasterTolm = 1;
    // The initial 25400 counts per inch gives 6350 here.
    config.fEncoderResolution = encoderCountsPerInch.load() * 0.25f;
    config.uPrintResDpi = lastPrintResolution.load();
    config.bEnablePageStart = 1;
    config.bEnablePageStop = 0;
    config.bWaveAmpPresent = 1;
    config.bHeadReadyOverride = 0;
    if (lockTolmSetupAllDotclocks(&config) != tolmSuccess) {
        qDebug().noquote() << "tolmSetupAllDotclocks Errror\r\n";
        return false;
    }
    // Pages are configured only once the dot clocks were accepted.
    for (int board = 1; board <= kBoards; ++board)
        lockTolmConfigPage(board, 1.0f, 1.0f, kPageLength, 1);
    return true;
}
