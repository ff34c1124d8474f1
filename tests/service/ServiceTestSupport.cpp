#include "ServiceTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

ScopedWorkFolder::ScopedWorkFolder() : previous_(QDir::currentPath())
{
    QDir(root_.path()).mkpath(QStringLiteral("run/config"));
    QDir(root_.path()).mkpath(QStringLiteral(".MerrowTemp/log"));
    QDir::setCurrent(root_.path() + QStringLiteral("/run"));
}

ScopedWorkFolder::~ScopedWorkFolder()
{
    QDir::setCurrent(previous_);
}

QString ScopedWorkFolder::path(const QString& relative) const
{
    return root_.path() + QStringLiteral("/run/") + relative;
}

void ScopedWorkFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString full = path(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray ScopedWorkFolder::read(const QString& relative) const
{
    QFile file(path(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ScopedWorkFolder::exists(const QString& relative) const
{
    return QFileInfo::exists(path(relative));
}

void RecordedMessages::showPrompt(const QString& title, const QString& text, int icon, int btn, const QString&)
{
    std::lock_guard<std::mutex> lock(mutex_);
    shown_ << QStringLiteral("%1|%2|%3|%4").arg(title).arg(icon).arg(btn, 0, 16).arg(text);
}

int RecordedMessages::waitResult()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++waits_;
    return 0;
}

QStringList RecordedMessages::shown() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
}

int RecordedMessages::waits() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
}

void RecordedMessages::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    shown_.clear();
    waits_ = 0;
}

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

#include "boards/BoardApi.h"

namespace RecordedBoards {
namespace {
std::mutex mutex;
QStringList recorded;
float heaterTemps[4][4] = {};
unsigned levels[4][2] = {};
int levelStatus[4] = {};
unsigned boardCount = 3;
int initStatus = 0;

void note(const QString& call)
{
    std::lock_guard<std::mutex> lock(mutex);
    recorded << call;
}

TolmStatus setThermalSetpoint(int board, int channel, int heater, float degrees)
{
    note(QStringLiteral("setpoint %1 %2 %3 %4").arg(board).arg(channel).arg(heater).arg(double(degrees)));
    return tolmSuccess;
}
TolmStatus getHeaterTemp(int board, int heater, float* degrees)
{
    std::lock_guard<std::mutex> lock(mutex);
    *degrees = (board >= 1 && board <= 3 && heater >= 1 && heater <= 3) ? heaterTemps[board][heater] : 0;
    return tolmSuccess;
}
std::function<void(int)> inkLevelsHook;

TolmStatus getHeadInkLevels(int board, u32* a, u32* b, u32* c, u32* d)
{
    std::function<void(int)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex);
        hook = inkLevelsHook;
    }
    if (hook)
        hook(board);
    std::lock_guard<std::mutex> lock(mutex);
    *a = levels[board][0];
    *b = 7;
    *c = levels[board][1];
    *d = 9;
    return static_cast<TolmStatus>(levelStatus[board]);
}
TolmStatus initAllBoards(u32* count, bool master)
{
    note(QStringLiteral("init %1").arg(master));
    std::lock_guard<std::mutex> lock(mutex);
    *count = boardCount;
    return static_cast<TolmStatus>(initStatus);
}
TolmStatus autofireStop(int board)
{
    note(QStringLiteral("autofireStop %1").arg(board));
    return tolmSuccess;
}
TolmStatus setAutofireMask(int, int, int)
{
    return tolmSuccess;
}
TolmStatus setupAllDotclocks(const DotClockConfig* config)
{
    note(QStringLiteral("dotclocks type %1").arg(config->type));
    return tolmSuccess;
}
TolmStatus configPage(int board, float, float, int length, int mode)
{
    note(QStringLiteral("configPage %1 %2 %3").arg(board).arg(length).arg(mode));
    return tolmSuccess;
}
int waveformMaxKnotCount(int board)
{
    note(QStringLiteral("waveformKnots %1").arg(board));
    return -1;
}
} // namespace

void install()
{
    BoardApiTable table;
    table.setThermalSetpoint = setThermalSetpoint;
    table.getHeaterTemp = getHeaterTemp;
    table.getHeadInkLevels = getHeadInkLevels;
    table.initAllBoards = initAllBoards;
    table.autofireStop = autofireStop;
    table.setAutofireMask = setAutofireMask;
    table.setupAllDotclocks = setupAllDotclocks;
    table.configPage = configPage;
    table.waveformMaxKnotCount = waveformMaxKnotCount;
    setBoardApi(table);
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
    for (auto& board : heaterTemps)
        for (float& t : board)
            t = 0;
    for (auto& board : levels)
        board[0] = board[1] = 0;
    for (int& status : levelStatus)
        status = 0;
    boardCount = 3;
    initStatus = 0;
    inkLevelsHook = nullptr;
}

void uninstall()
{
    setBoardApi(libraryBoardApi());
}

QStringList calls()
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

void clearCalls()
{
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
}

void setHeaterTemp(int board, int heater, float degrees)
{
    std::lock_guard<std::mutex> lock(mutex);
    heaterTemps[board][heater] = degrees;
}

void setInkLevels(int board, unsigned support, unsigned structure, int status)
{
    std::lock_guard<std::mutex> lock(mutex);
    levels[board][0] = support;
    levels[board][1] = structure;
    levelStatus[board] = status;
}

void onInkLevelsRead(std::function<void(int board)> hook)
{
    std::lock_guard<std::mutex> lock(mutex);
    inkLevelsHook = std::move(hook);
}

void setBoardCount(unsigned count, int status)
{
    std::lock_guard<std::mutex> lock(mutex);
    boardCount = count;
    initStatus = status;
}
} // namespace RecordedBoards
