// Temperature profiles against machine-sim's heater channels and a recording board library: the file as the
// tables hold it, what a profile sends, the readings that reach temp.csv and the events they raise.
#include "ServiceTestSupport.h"
#include "SimulatedMachine.h"

#include "clock/Clock.h"
#include "core/EventHandler.h"
#include "machine/BusSilence.h"
#include "machine/Usb2Can.h"
#include "service/TempCtl.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr double kFrozenMachine = 0.001;

// A profile file with wrong node and command bytes everywhere (they must be forced) and known set points:
// channel c, profile p, value k holds 100 + 10p + k; head set point i of profile p is 130 + p.
QByteArray handMadeFile()
{
    TempTables tables;
    for (auto& channel : tables.frames)
        for (auto& frame : channel)
            frame.fill(0xEE);
    for (int c = 0; c < TempTables::kChannels; ++c)
        for (int p = 0; p < 3; ++p)
            for (int k = 1; k <= 7; ++k)
                tables.setDataByte(c, p, k, static_cast<std::uint8_t>(100 + 10 * p + k));
    for (int p = 0; p < 3; ++p)
        tables.headSetpoints[static_cast<std::size_t>(p)].fill(static_cast<std::uint8_t>(130 + p));
    const std::vector<std::uint8_t> bytes = tables.fileBytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

class TempCtlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { folder_ = new ScopedWorkFolder(); }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }
    void SetUp() override
    {
        RecordedBoards::install();
        QFile::remove(folder_->path("config/temp.bin"));
        for (int c = 0; c < TempTables::kUsedChannels; ++c)
            for (int k = 1; k <= 7; ++k)
                EventHandler::clearEvent(heaterEventCode(c, k));
        for (EventCode code : {0xFFFF01u, 0xFFFF02u, 0xFFFF03u})
            EventHandler::clearEvent(code);
        // A node an earlier test's machine left silent is not this machine's: the bus hears it answer again.
        for (std::uint32_t node = 2; node <= 8; ++node)
            BusSilence::instance().answered(node);
    }
    void TearDown() override { RecordedBoards::uninstall(); }
    static QStringList csvLines()
    {
        QStringList lines = QString::fromUtf8(QFile(folder_->path("../.MerrowTemp/log/temp.csv")).exists()
                                                  ? folder_->read("../.MerrowTemp/log/temp.csv")
                                                  : QByteArray())
                                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.section(',', 1); // without the time stamp
        return lines;
    }

    // Time moves only by the code's own sleeps, the test's steps and the time-outs of the requests the machine
    // leaves unanswered.
    wax::ManualClock clock_{wax::Clock::ManualSleeps::Jump};
    static ScopedWorkFolder* folder_;
};
ScopedWorkFolder* TempCtlTest::folder_ = nullptr;

TEST_F(TempCtlTest, TheFileIsReadWithNodeAndCommandBytesForcedAndAProfileComesBackAsRecord)
{
    folder_->write("config/temp.bin", handMadeFile());
    TempCtl ctl;
    const TempTables tables = ctl.tables();
    EXPECT_EQ(tables.node(4), 6u);
    EXPECT_EQ(tables.frames[4][3][4], 0x41);
    EXPECT_EQ(tables.frames[7][2][4], 0x72);
    EXPECT_EQ(tables.frames[9][0][4], 0xEE); // channels 8-11 are kept as stored

    RecordedBoards::setHeaterTemp(2, 3, 77.9f);
    TempProfileBuffer buffer;
    buffer.bytes[0] = 1;
    ASSERT_TRUE(ctl.getTempProfile(buffer));
    EXPECT_EQ(buffer.bytes[1], 131);
    EXPECT_EQ(buffer.bytes[20 + 10 * 6], 5);    // channel 6: node 5
    EXPECT_EQ(buffer.bytes[21 + 10 * 6], 0x40); // its set command
    EXPECT_EQ(buffer.bytes[22 + 10 * 6], 111);  // value 1 of profile 1
    EXPECT_EQ(buffer.bytes[29 + 10 * 6], 0);

    buffer.bytes[0] = 3; // the readings
    ASSERT_TRUE(ctl.getTempProfile(buffer));
    EXPECT_EQ(buffer.bytes[6], 77);
    EXPECT_EQ(buffer.bytes[21], 0x31);
}

// A fresh machine: setting profile 1 while 0 is in force writes the file and sends nothing.
TEST_F(TempCtlTest, SettingAProfileNotInForceOnlyWritesTheFile)
{
    SimulatedMachine machine(kFrozenMachine);
    ASSERT_TRUE(machine.connect());
    TempCtl ctl;
    TempProfileBuffer buffer;
    buffer.bytes[0] = 1;
    buffer.bytes[1] = 140;
    buffer.bytes[22] = 150;
    EXPECT_TRUE(ctl.setTempProfile(buffer));
    EXPECT_TRUE(machine.takeRequests().empty());
    EXPECT_TRUE(RecordedBoards::calls().isEmpty());

    const QByteArray file = folder_->read("config/temp.bin");
    ASSERT_EQ(file.size(), 808);
    EXPECT_EQ(file.left(4), QByteArray::fromHex("10000000"));
    EXPECT_EQ(static_cast<std::uint8_t>(file[772 + 9]), 140);     // row 1, head 1 heater 1
    EXPECT_EQ(static_cast<std::uint8_t>(file[4 + 16 + 5]), 150);  // channel 0, profile 1, data byte 1
    EXPECT_EQ(static_cast<std::uint8_t>(file[4 + 16 + 4]), 0x37); // command forced on save too
}

TEST_F(TempCtlTest, ProfileNumbersOutsideTheTablesAreRefused)
{
    SimulatedMachine machine(kFrozenMachine);
    ASSERT_TRUE(machine.connect());
    TempCtl ctl;
    TempProfileBuffer buffer;
    buffer.bytes.fill(0xAB);
    for (std::uint8_t p : {std::uint8_t(4), std::uint8_t(255)}) {
        buffer.bytes[0] = p;
        EXPECT_FALSE(ctl.getTempProfile(buffer));
        EXPECT_FALSE(ctl.setTempProfile(buffer));
    }
    buffer.bytes[0] = 3;
    EXPECT_FALSE(ctl.setTempProfile(buffer)); // the readings are not a profile
    ctl.applyTempProfile(3);
    EXPECT_EQ(ctl.getTempProfileIndex(), 0);
    EXPECT_TRUE(machine.takeRequests().empty());
    EXPECT_FALSE(QFile::exists(folder_->path("config/temp.bin")));
}

// The set point is asked in two rounds of two on the silent node, which names it; its other channels are then
// skipped.
TEST_F(TempCtlTest, ASilentNodeSkipsItsOtherChannelsWhileApplying)
{
    SimulatedMachine machine(kFrozenMachine);
    ASSERT_TRUE(machine.connect());
    ASSERT_EQ(machine.control("silent 6 on"), "ok");
    folder_->write("config/temp.bin", handMadeFile());
    TempCtl ctl;
    QSignalSpy status(&ctl, &TempCtl::tempStatus);
    ctl.applyTempProfile(1);

    EXPECT_EQ(ctl.getTempProfileIndex(), 1);
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status[0][0].toInt(), 1);
    const std::vector<std::string> expected{"3/37-6f-70-71-72-73-74-75", "3/38-6f-70-71-72-73-74-75",
                                            "3/39-6f-70-71-72-73-74-75", "3/3a-6f-70-71-72-73-74-75",
                                            "6/44-6f-70-71-72-73-74-75", "6/44-6f-70-71-72-73-74-75",
                                            "6/44-6f-70-71-72-73-74-75", "6/44-6f-70-71-72-73-74-75",
                                            "5/40-6f-70-71-72-73-74-75", "5/72-6f-70-71-72-73-74-75"};
    EXPECT_EQ(machine.takeRequests(), expected);
    const QStringList calls = RecordedBoards::calls();
    ASSERT_EQ(calls.size(), 9);
    EXPECT_EQ(calls.first(), "setpoint 1 1 1 131");
    EXPECT_EQ(calls.last(), "setpoint 3 1 3 131");
}

// Only node 3 answers: 4 channels x 7 (reading, set point) pairs; the line is written once a minute; readings
// outside 15 degrees raise their value's event.
TEST_F(TempCtlTest, ReadingsOfAnsweredChannelsReachTheCsvOnceAMinute)
{
    SimulatedMachine machine(kFrozenMachine);
    ASSERT_TRUE(machine.connect());
    ASSERT_EQ(machine.control("silent 5 on"), "ok");
    ASSERT_EQ(machine.control("silent 6 on"), "ok");
    for (const char* command : {"set setpoint.0.1 120", "set temp.0.1 108", "set setpoint.1.2 90", "set temp.1.2 60"})
        ASSERT_EQ(machine.control(command), "ok") << command;
    folder_->write("config/temp.bin", handMadeFile());
    TempCtl ctl;
    for (int i = 0; i < 3; ++i)
        RecordedBoards::setHeaterTemp(i + 1, 1, 130);
    const QStringList header = csvLines();
    ASSERT_FALSE(header.isEmpty());
    EXPECT_TRUE(header.last().startsWith("33101,,33102,,")) << header.last().toStdString();
    EXPECT_TRUE(header.last().endsWith("57107,,\n"));
    EXPECT_EQ(header.last().count(",,"), 56);

    ctl.logTemperatures();
    EXPECT_EQ(csvLines().size(), header.size()); // not a minute yet
    clock_.advanceMs(61000);
    ctl.logTemperatures();

    const QStringList lines = csvLines();
    ASSERT_EQ(lines.size(), header.size() + 1);
    const QStringList columns = lines.last().chopped(1).split(',', Qt::SkipEmptyParts);
    ASSERT_EQ(columns.size(), 4 * 7 * 2);
    EXPECT_EQ(columns[0], "108");
    EXPECT_EQ(columns[1], "101");                       // value 1 of channel 0 in profile 0
    EXPECT_EQ(columns[16], "60");                       // channel 1, value 2
    EXPECT_FALSE(EventHandler::isEventActive(0x33101)); // 108 against 101
    EXPECT_TRUE(EventHandler::isEventActive(0x33202));  // 60 against 102
    EXPECT_FALSE(ctl.isTempReady());
}

// A heater reading the machine loses once is asked again: its channel is in the minute's line like the others.
TEST_F(TempCtlTest, ALostHeaterReadingIsAskedAgain)
{
    SimulatedMachine machine(kFrozenMachine);
    ASSERT_TRUE(machine.connect());
    folder_->write("config/temp.bin", handMadeFile());
    TempCtl ctl;
    ctl.logTemperatures();
    const qsizetype before = csvLines().size();
    clock_.advanceMs(61000);
    ASSERT_EQ(machine.control("lose 8"), "ok"); // the last of the eight answers
    ctl.logTemperatures();
    ASSERT_EQ(machine.control("lose 0"), "ok");
    EXPECT_EQ(machine.control("unanswered"), "ok 1");
    const QStringList lines = csvLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.last().chopped(1).split(',', Qt::SkipEmptyParts).size(), TempTables::kUsedChannels * 7 * 2);
}

// One reading lost twice while its node answers the other seven is a lost answer: the node is not named silent.
TEST_F(TempCtlTest, AReadingLostTwiceWhileItsNodeAnswersNamesNoSilence)
{
    SimulatedMachine machine(kFrozenMachine);
    ASSERT_TRUE(machine.connect());
    folder_->write("config/temp.bin", handMadeFile());
    TempCtl ctl;
    ctl.logTemperatures();
    clock_.advanceMs(61000);
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    ASSERT_EQ(machine.control("lose 3"), "ok"); // the 3rd and 6th of the eight, then the 3rd's second ask
    ctl.logTemperatures();
    ASSERT_EQ(machine.control("lose 0"), "ok");
    qInstallMessageHandler(previous);
    EXPECT_EQ(machine.control("unanswered"), "ok 3");
    EXPECT_FALSE(logged.join(QLatin1Char('\n')).contains(QStringLiteral("no answer from node")))
        << logged.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TempCtlTest, AHeadReadingIsTruncatedAndComparedWithinFiveDegrees)
{
    folder_->write("config/temp.bin", handMadeFile());
    TempCtl ctl;
    RecordedBoards::setHeaterTemp(1, 1, 124.9f);
    RecordedBoards::setHeaterTemp(2, 1, 125.0f);
    RecordedBoards::setHeaterTemp(3, 1, 999.0f);
    RecordedBoards::setHeaterTemp(3, 2, -40.0f);
    ctl.checkHeadTemps();
    const TempTables tables = ctl.tables();
    EXPECT_EQ(tables.headSetpoints[3][0], 124);
    EXPECT_EQ(tables.headSetpoints[3][6], 255); // held inside a byte
    EXPECT_EQ(tables.headSetpoints[3][7], 0);
    EXPECT_TRUE(EventHandler::isEventActive(0xFFFF01));
    EXPECT_FALSE(EventHandler::isEventActive(0xFFFF02));
    EXPECT_TRUE(EventHandler::isEventActive(0xFFFF03));
    EXPECT_FALSE(ctl.isTempReady());

    RecordedBoards::setHeaterTemp(1, 1, 127.0f);
    ctl.checkHeadTemps();
    EXPECT_FALSE(EventHandler::isEventActive(0xFFFF01));
}

// The start-up profile gives way to the holding profile once the machine is warm and a minute has passed.
TEST_F(TempCtlTest, ProfileZeroLeadsToTheHoldingProfileWhenWarmAfterAMinute)
{
    machineBus().close();   // no machine: no channel readings, no channel events, no exchange waits
    wax::ManualClock clock; // the minute is the test's, never this machine's
    TempCtl ctl;            // set points 0, head readings 0: warm enough
    ctl.logTemperatures();
    EXPECT_EQ(ctl.getTempProfileIndex(), 0);
    clock.advanceMs(59999);
    ctl.logTemperatures();
    EXPECT_EQ(ctl.getTempProfileIndex(), 0);

    EventHandler::raiseEvent(0x33101, QString());
    clock.advanceMs(2);
    ctl.logTemperatures();
    EXPECT_EQ(ctl.getTempProfileIndex(), 0); // not warm
    EventHandler::clearEvent(0x33101);
    ctl.logTemperatures();
    EXPECT_EQ(ctl.getTempProfileIndex(), 2);
}

} // namespace
