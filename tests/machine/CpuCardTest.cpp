// The material-card reader library against the card reader of machine-sim: the chip set-up on the wire, reading
// and writing cards, and the ways an operation fails.
#include "CardTestSupport.h"

#include "machine/card/CardCipher.h"
#include "machine/card/CardPort.h"
#include "machine/card/CpuCard.h"

#include "clock/Clock.h"

#include <gtest/gtest.h>

#include <cctype>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <cstring>
#include <thread>
#include <vector>

namespace {

class CpuCardTest : public CardFixture {
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        ASSERT_TRUE(openReader(reader_));
        sim_->takeFrames();
        clearTrace();
    }

    CpuCard reader_{1};
};

std::size_t countOf(const std::vector<std::string>& items, const std::string& item)
{
    return std::size_t(std::count(items.begin(), items.end(), item));
}

TEST_F(CpuCardTest, ChipSetUpWritesTheRegistersInOrder)
{
    CardRecord record{};
    ASSERT_EQ(reader_.readCard(1, &record), 0) << trace();
    // Select channel 1, soft reset, the antenna, then the card configuration of TagConfig(1).
    const std::vector<std::string> expected = {
        "01 01 01",    "02 02 01 0f", "02 02 0c 10", "02 02 28 3f", "02 02 12 00", "02 02 13 00", "02 02 14 83",
        "02 02 15 40", "02 02 11 3d", "02 02 12 00", "02 02 13 00", "02 02 16 15", "02 02 1d 00", "02 02 17 86",
        "02 02 24 26", "02 02 26 70", "02 02 27 88", "02 02 28 3f", "02 02 29 20", "02 02 2d 1e", "02 02 2c 00",
        "02 02 2a 8d", "02 02 2b 3e", "02 02 0a 80", "02 02 09 40", "02 02 01 0c", "02 02 2d 30", "02 02 2c 00",
        "02 02 2a 8d", "02 02 2b 3e", "02 02 15 40", "02 02 0a 80", "02 02 09 40", "02 02 01 0c",
    };
    const std::vector<std::string> frames = sim_->takeFrames();
    ASSERT_GE(frames.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(frames.begin(), frames.begin() + long(expected.size())), expected);
    EXPECT_NE(trace().find("TagConfig OK\n"), std::string::npos);
}

TEST_F(CpuCardTest, ReadsTheWholeCardIntoTheRecord)
{
    ASSERT_EQ(control("card insert 1 TRKA5200 3000 SN2024011500001 20240115 2935"), "ok");
    CardRecord record;
    std::memset(&record, 0xAB, sizeof record);
    ASSERT_EQ(reader_.readCard(1, &record), 0) << trace();
    EXPECT_EQ(recordHex(&record), "54 52 4B 41 35 32 30 30 00 00 00 00 B8 0B 00 00 53 4E 32 30 32 34 30 31 31 35 30 "
                                  "30 30 30 31 00 F3 D6 34 01 77 0B 00 00");
    EXPECT_NE(trace().find("sn = SN2024011500001\n"), std::string::npos);
    EXPECT_NE(trace().find("remain weight: 2935\n"), std::string::npos);

    // The card commands in order, with the block numbers alternating from 0A after the activation.
    const std::string t = trace();
    const char* const blocks[] = {
        "command send: PCB = 0A, CID = 01, 00 A4 00 00 02 3F 00 \n",
        "command send: PCB = 0A, CID = 01, 00 82 00 00 08 ",
        "command send: PCB = 0B, CID = 01, 00 A4 00 00 02 01 01 \n",
        "command send: PCB = 0A, CID = 01, 00 B0 00 00 20 \n",
        "command send: PCB = 0B, CID = 01, 00 A4 00 00 02 01 02 \n",
        "command send: PCB = 0A, CID = 01, 00 B0 00 00 04 \n",
    };
    std::size_t at = 0;
    for (const char* block : blocks) {
        at = t.find(block, at);
        ASSERT_NE(at, std::string::npos) << block << "\n" << t;
    }
}

// The challenge and the answer made from it with the card key never reach the trace (the standard output on a
// machine): neither as the card sent them nor as the reader sent the answer back.
TEST_F(CpuCardTest, TheAuthenticationBytesStayOutOfTheTrace)
{
    CardRecord record{};
    ASSERT_EQ(reader_.readCard(1, &record), 0) << trace();
    std::vector<std::string> secrets;
    for (const std::string& apdu : sim_->apdus()) {
        // "<channel>: <command bytes> -> <answer bytes>", lower case.
        const std::size_t arrow = apdu.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        std::string upper = apdu;
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (upper.find(": 00 84 ") != std::string::npos)
            secrets.push_back(upper.substr(arrow + 4, 8 * 3)); // the challenge
        if (upper.find(": 00 82 ") != std::string::npos)
            secrets.push_back(upper.substr(upper.find(": 00 82 ") + 2 + 5 * 3, 8 * 3)); // the answer
    }
    ASSERT_EQ(secrets.size(), 2u);
    const std::string t = trace();
    for (const std::string& secret : secrets)
        EXPECT_EQ(t.find(secret), std::string::npos) << secret << "\n" << t;
    EXPECT_NE(t.find("command send: PCB = 0A, CID = 01, 00 82 00 00 08 (8 bytes not shown)"), std::string::npos) << t;
}

TEST_F(CpuCardTest, WritesTheWeightToTheWeightFile)
{
    ASSERT_TRUE(reader_.writeWeight(2, 3000)) << trace();
    const auto apdus = sim_->apdus();
    ASSERT_GE(apdus.size(), 2u);
    EXPECT_EQ(apdus[apdus.size() - 2], "2: 00 d6 00 00 04 b8 0b 00 00 -> 90 00");
    // Read back: the card's 90 00 does not say which bytes it was given.
    EXPECT_EQ(apdus.back(), "2: 00 b0 00 00 04 -> b8 0b 00 00 90 00");
    EXPECT_EQ(control("card file 2 0102"), "ok b8 0b 00 00");
    EXPECT_NE(trace().find("command send: PCB = 0A, CID = 01, 00 D6 00 00 04 B8 0B 00 00 \n"), std::string::npos);
}

TEST_F(CpuCardTest, NoCardMeansTwoDetectionsAndAZeroRecord)
{
    ASSERT_EQ(control("card remove 4"), "ok");
    CardRecord record;
    std::memset(&record, 0xAB, sizeof record);
    EXPECT_EQ(reader_.readCard(4, &record), -1);
    const CardRecord zero{};
    EXPECT_EQ(recordHex(&record), recordHex(&zero));
    // A wake-up request is the one byte 52 written to the FIFO.
    EXPECT_EQ(countOf(sim_->takeFrames(), "02 02 09 52"), 2u);
    EXPECT_EQ(trace().find("find card["), std::string::npos);

    EXPECT_FALSE(reader_.writeWeight(4, 10));
    EXPECT_NE(trace().find("not find card\n"), std::string::npos);
}

TEST_F(CpuCardTest, ChannelsFromSevenOnAreRefusedWithoutTouchingTheRecord)
{
    CardRecord record;
    std::memset(&record, 0xAB, sizeof record);
    const CardRecord before = record;
    EXPECT_EQ(reader_.readCard(7, &record), -1);
    EXPECT_EQ(trace(), "card num > MAX_DEV_NUM\n");
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_FALSE(reader_.writeWeight(7, 100));
    EXPECT_TRUE(sim_->takeFrames().empty());
}

TEST_F(CpuCardTest, AWrongKeyLeavesTheFilesClosed)
{
    ASSERT_EQ(control("card key 1 0F0E0D0C0B0A09080706050403020100"), "ok");
    CardRecord record{};
    EXPECT_EQ(reader_.readCard(1, &record), -1);
    EXPECT_NE(trace().find("card[1]: get baseinfo failed\n"), std::string::npos);
    EXPECT_EQ(record.typeCode[0], 0);
    EXPECT_FALSE(reader_.writeWeight(1, 5));
    EXPECT_EQ(control("card file 1 0102"), "ok b8 0b 00 00");
}

TEST_F(CpuCardTest, ABlockAnswerOfTwoBytesFailsTheCommand)
{
    ASSERT_EQ(control("card bare 1 on"), "ok");
    CardRecord record{};
    EXPECT_EQ(reader_.readCard(1, &record), -1);
    EXPECT_NE(trace().find("CPUExternalAuth: ChallengeLen is 0\ncard[1]: external authentication failed\n"),
              std::string::npos)
        << trace();
}

TEST_F(CpuCardTest, ChallengesThatDoNotFitAreRefused)
{
    for (int length : {0, 17, 58}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(control("card challenge 1 " + std::to_string(length)), "ok");
        clearTrace();
        CardRecord record{};
        EXPECT_EQ(reader_.readCard(1, &record), -1);
        EXPECT_NE(trace().find("CPUGetChallenge: FIFOLevel " + std::to_string(length + 4) + " is out of range\n"),
                  std::string::npos)
            << trace();
    }
    ASSERT_EQ(control("card challenge 1 16"), "ok");
    CardRecord record{};
    EXPECT_EQ(reader_.readCard(1, &record), 0) << trace();
}

TEST_F(CpuCardTest, TheKeyFileMustBeOwnerOnlyAndWellFormed)
{
    struct Case {
        std::string content;
        unsigned mode;
    };
    const Case cases[] = {
        {std::string(CardReaderSim::testKey()) + "\n", 0644},
        {std::string(CardReaderSim::testKey()).substr(0, 30) + "\n", 0600},
        {std::string(CardReaderSim::testKey()).replace(4, 1, "G"), 0600},
    };
    for (const Case& c : cases) {
        writeCardKeyFile(c.content, c.mode);
        clearTrace();
        CardRecord record{};
        EXPECT_EQ(reader_.readCard(3, &record), -1);
        EXPECT_NE(trace().find("card[3]: external authentication failed\n"), std::string::npos) << trace();
        EXPECT_EQ(trace().find(CardReaderSim::testKey()), std::string::npos);
    }
    ::unlink("CardKey");
    CardRecord record{};
    EXPECT_EQ(reader_.readCard(3, &record), -1);
    writeCardKeyFile(std::string(CardReaderSim::testKey()) + "\r\n");
    EXPECT_EQ(reader_.readCard(3, &record), 0) << trace();
}

// Every frame of a write can be lost on the line. Whichever it is, a write reported done means the card holds the
// amount, and the card never ends up holding a third amount built from a half-sent command.
TEST_F(CpuCardTest, AWriteReportedDoneMeansTheCardHoldsTheAmount)
{
    ASSERT_EQ(control("card insert 1 TRKA5200 3000 SUP000000000001 20260101 1200"), "ok");
    ASSERT_TRUE(reader_.writeWeight(1, 771)) << trace();
    const std::vector<std::string> frames = sim_->takeFrames();
    auto after = [&](const std::string& frame, std::size_t from) {
        const auto it = std::find(frames.begin() + long(from), frames.end(), frame);
        return std::size_t(it - frames.begin());
    };
    // The update's command in the FIFO: 00 D6 00 00 04 03 03 00 00 (searched whole: the cryptogram before it
    // is random and may hold any byte).
    const std::vector<std::string> update = {"02 02 09 00", "02 02 09 d6", "02 02 09 00", "02 02 09 00",
                                             "02 02 09 04", "02 02 09 03", "02 02 09 03"};
    const std::size_t length = std::size_t(std::search(frames.begin(), frames.end(), update.begin(), update.end()) -
                                           frames.begin()) +
                               4;
    ASSERT_LT(length + 2, frames.size());
    const std::size_t startSend = after("02 02 0d 80", length);
    const std::size_t readBack = after("02 02 09 b0", length);
    ASSERT_LT(readBack, frames.size());
    const struct {
        const char* what;
        std::size_t index;
    } lost[] = {
        {"channel selection", 0},
        {"chip reset", 1},
        {"wake-up request", after("02 02 09 52", 0)},
        {"update length byte", length},
        {"first weight byte", length + 1},
        {"update start", startSend},
        {"read-back command", readBack},
        {"halt", frames.size() - 3},
    };
    for (const auto& frame : lost) {
        SCOPED_TRACE(frame.what);
        ASSERT_EQ(control("card insert 1 TRKA5200 3000 SUP000000000001 20260101 1200"), "ok");
        ASSERT_EQ(control("card drop " + std::to_string(frame.index + 1)), "ok");
        const bool written = reader_.writeWeight(1, 771);
        ASSERT_EQ(control("card drop 0"), "ok");
        const std::string held = control("card file 1 0102");
        if (written)
            EXPECT_EQ(held, "ok 03 03 00 00");
        else
            EXPECT_NE(reader_.lastFault(), CardFault::None);
        EXPECT_TRUE(held == "ok 03 03 00 00" || held == "ok b0 04 00 00") << held;
    }
}

TEST_F(CpuCardTest, ABoardThatAnswersWronglyFailsTheChannelSelection)
{
    ASSERT_EQ(control("card garbage on"), "ok");
    CardRecord record{};
    EXPECT_EQ(reader_.readCard(2, &record), -1);
    EXPECT_EQ(trace(), "now search card[2]\nerror: source value 02 but return value ff\nselect dev 2 failed\n");

    ASSERT_EQ(control("card garbage off"), "ok");
    ASSERT_EQ(control("card silent on"), "ok");
    clearTrace();
    EXPECT_FALSE(reader_.writeWeight(2, 1));
    EXPECT_EQ(trace(), "uart recv error\nselect dev 2 failed\n");
}

// A frame the board leaves unanswered costs the read its time-out of 1.5 s on the clock, and only that: the read
// waits for the answer until the clock reaches its end.
TEST_F(CpuCardTest, AnUnansweredFrameEndsTheOperationWhenTheClockPassesTheReadsTimeOut)
{
    sim_->followSilences(nullptr);
    ASSERT_EQ(control("card silent on"), "ok");
    std::atomic<bool> done{false};
    bool written = true;
    std::thread operation([&] {
        written = reader_.writeWeight(2, 1);
        done = true;
    });
    // Real time only bounds a read that never begins.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    for (int i = 0; i < 20000 && !deadline; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        deadline = readerPort()->readDeadline();
    }
    ASSERT_TRUE(deadline);
    auto& clock = wax::Clock::instance();
    EXPECT_EQ(*deadline - clock.now(), std::chrono::milliseconds(1500));
    EXPECT_FALSE(done);
    clock.advance(*deadline - clock.now());
    operation.join();
    EXPECT_FALSE(written);
    EXPECT_EQ(reader_.lastFault(), CardFault::NoReader);
    EXPECT_EQ(trace(), "uart recv error\nselect dev 2 failed\n");
}

// An answer belongs to its request: one the board sent too late (after the read for it gave up) costs the
// operation that waited for it, and is not taken for the answer to any later frame.
TEST_F(CpuCardTest, ALateAnswerIsNotTakenForTheNextOne)
{
    const struct {
        int lateFrame;
        CardFault fault;
    } cases[] = {
        {1, CardFault::NoReader},     // the channel selection
        {4, CardFault::ReaderFailed}, // a register access of the chip set-up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lateFrame);
        ASSERT_EQ(control("card late " + std::to_string(c.lateFrame)), "ok");
        CardRecord record{};
        EXPECT_EQ(reader_.readCard(1, &record), -1);
        EXPECT_EQ(reader_.lastFault(), c.fault);
        // The next operations, on another channel and on the same one, get their own answers.
        for (int channel : {2, 3, 1}) {
            EXPECT_EQ(reader_.readCard(channel, &record), 0) << channel;
            EXPECT_EQ(reader_.lastFault(), CardFault::None);
        }
        EXPECT_STREQ(record.serial, "SUP202601010001");
        EXPECT_TRUE(reader_.writeWeight(3, 2900));
        EXPECT_EQ(control("card file 3 0102"), "ok 54 0b 00 00");
    }
}

TEST_F(CpuCardTest, AReaderBoardPulledOutAndPutBackIsOpenedAgain)
{
    CardRecord record{};
    ASSERT_EQ(reader_.readCard(1, &record), 0) << trace();
    ASSERT_EQ(control("unplug cards"), "ok");
    EXPECT_EQ(reader_.readCard(1, &record), -1);
    EXPECT_FALSE(reader_.writeWeight(1, 2900));
    ASSERT_EQ(control("plug cards"), "ok");
    // The same reader object takes the board back after its pause; a safety net bounds the wait.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int read = -1;
    while (read != 0 && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        read = reader_.readCard(1, &record);
    }
    EXPECT_EQ(read, 0) << trace();
    EXPECT_TRUE(reader_.writeWeight(1, 2900)) << trace();
}

TEST(CardCipherTest, PadsWithZerosToTheNextWholeBlock)
{
    const std::uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Vectors from `openssl enc -des-ede-ecb -nopad` over the zero-padded data.
    const std::vector<std::uint8_t> four = {0x4C, 0xF1, 0x98, 0x04, 0x96, 0x1B, 0xEE, 0xEE};
    const std::vector<std::uint8_t> eight = {0xA8, 0x5C, 0xEB, 0x8C, 0xDA, 0xDF, 0xF8, 0x08,
                                             0x08, 0xD7, 0xB4, 0xFB, 0x62, 0x9D, 0x08, 0x85};
    std::uint8_t out[24];
    int length = sizeof out;
    ASSERT_TRUE(CPU3DESencrypt(data, 4, out, &length, key, 16));
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + length), four);
    length = sizeof out;
    ASSERT_TRUE(CPU3DESencrypt(data, 8, out, &length, key, 16));
    EXPECT_EQ(std::vector<std::uint8_t>(out, out + length), eight);

    length = 8;
    EXPECT_FALSE(CPU3DESencrypt(data, 8, out, &length, key, 16));
    EXPECT_EQ(length, 0);
    length = sizeof out;
    EXPECT_FALSE(CPU3DESencrypt(data, 8, out, &length, key, 12));
}

} // namespace
