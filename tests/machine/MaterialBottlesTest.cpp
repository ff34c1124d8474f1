// The bottles and their cards: reading the cards at a door close, booking fillings, writing weights back and
// switching bottles, against machine-sim's card reader (and its bus for the ink-box door).
#include "CardTestSupport.h"
#include "MessageAnswerer.h"

#include "core/EventHandler.h"
#include "machine/MachineCommands.h"
#include "machine/MaterialBottles.h"
#include "machine/card/CardPort.h"
#include "machine/card/CpuCard.h"
#include "ui/MsgForm.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>

#include <atomic>
#include <functional>
#include <utility>
#include <optional>
#include <chrono>
#include <thread>

namespace {

class MaterialBottlesTest : public CardFixture {
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        // The event registry lives as long as the program: a case starts with none left up by an earlier one.
        for (const EventCode code : EventHandler::activeEvents().keys())
            EventHandler::clearEvent(code);
        ASSERT_TRUE(openReader(reader_));
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            std::lock_guard<std::mutex> lock(logMutex());
            logLines().append(message);
        });
        std::lock_guard<std::mutex> lock(logMutex());
        logLines().clear();
    }
    void TearDown() override
    {
        qInstallMessageHandler(nullptr);
        CardFixture::TearDown();
    }

    static std::mutex& logMutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& logLines()
    {
        static QStringList lines;
        return lines;
    }
    static QStringList log()
    {
        std::lock_guard<std::mutex> lock(logMutex());
        return logLines();
    }
    static int logCount(const QString& text)
    {
        int n = 0;
        for (const QString& line : log())
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    std::function<bool()> door()
    {
        return [this] { return door_.load(); };
    }

    // One pass of the watch with the door as given.
    void pass(bool doorClosed)
    {
        door_ = doorClosed;
        runOnWorker([this] { bottles_.cardWatchPass(); });
    }
    void book(std::uint8_t entry, bool filled)
    {
        runOnWorker([&] { bottles_.handleRestWeight(entry, filled); });
    }
    MaterialBottles::Cards cards()
    {
        std::uint8_t s = 0, p = 0;
        return bottles_.getCards(s, p);
    }

    CpuCard reader_{1};
    MsgForm form_;
    MessageAnswerer answerer_{form_};
    MessageSender sender_{form_};
    std::atomic<bool> door_{true};
    MaterialBottles bottles_{reader_, sender_, door()};
};

// A read the door cut short takes its progress down: nothing is read until the door shuts again (and with the bus
// gone, nobody knows when), and a notice without buttons left up keeps every other notice waiting behind it.
TEST_F(MaterialBottlesTest, AReadTheDoorCutShortLeavesNoProgressUp)
{
    pass(true);
    pass(false);
    QObject::connect(&form_, &MsgForm::messageShown, &form_,
                     [this](const QString&, const QString& text, int, int, const QString&) {
                         if (text == QStringLiteral("更新第2个墨瓶"))
                             door_ = false;
                     });
    door_ = true;
    runOnWorker([this] { bottles_.cardWatchPass(); });
    EXPECT_FALSE(bottles_.doorClosed());
    EXPECT_EQ(answerer_.shown().back().text, QStringLiteral("更新第2个墨瓶"));
    EXPECT_FALSE(form_.isUp()) << "the progress of a read that stopped stays on the screen";
}

TEST(MaterialBottlesRules, WeightsAfterFillingsAndFailures)
{
    std::vector<std::int32_t> chain = {200};
    while (chain.size() < 10)
        chain.push_back(MaterialBottles::weightAfterFilling(chain.back()));
    EXPECT_EQ(chain, (std::vector<std::int32_t>{200, 135, 70, 5, 4, 3, 2, 1, 0, 0}));
    EXPECT_EQ(MaterialBottles::weightAfterFilling(64), 10);
    EXPECT_EQ(MaterialBottles::weightAfterFilling(65), 0);
    EXPECT_EQ(MaterialBottles::weightAfterFilling(11), 10);
    EXPECT_EQ(MaterialBottles::weightAfterFilling(-5), -5);

    const std::pair<std::int32_t, std::int32_t> failed[] = {{3000, 2999}, {12, 11},     {11, 0},  {5000, 0},
                                                            {0, 0},       {4601, 4600}, {4602, 0}};
    for (const auto& [before, after] : failed)
        EXPECT_EQ(MaterialBottles::weightAfterFailedFilling(before), after) << before;
}

TEST_F(MaterialBottlesTest, ADoorCloseReadsTheFourCards)
{
    pass(true);
    const auto c = cards();
    EXPECT_STREQ(c[2].typeCode, "TRKA5200");
    EXPECT_STREQ(c[5].typeCode, "TRKB6200");
    EXPECT_EQ(c[4].rest_weight, 3000u);
    EXPECT_EQ(c[0].typeCode[0], 0);
    EXPECT_TRUE(bottles_.doorClosed());
    EXPECT_FALSE(form_.isUp());

    const auto shown = answerer_.shown();
    ASSERT_EQ(shown.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(shown[i].title, QStringLiteral("提示"));
        EXPECT_EQ(shown[i].text, QStringLiteral("更新第%1个墨瓶").arg(i + 1));
        EXPECT_EQ(shown[i].btn, 0);
        EXPECT_EQ(shown[i].key, QStringLiteral("BackgroundService"));
    }
    EXPECT_EQ(logCount(QStringLiteral("card[1]=SUP202601010001 3000/3000  card[2]=")), 1)
        << log().join("\n").toStdString();
}

TEST_F(MaterialBottlesTest, AWrongWaxEndsTheReadAtItsChannel)
{
    ASSERT_EQ(control("card insert 3 TRKA5200 3000 SUP000000000009 20260101 2000"), "ok");
    ASSERT_EQ(control("card insert 4 XY123456 1000 OTHER0000000001 20260101 900"), "ok");
    pass(true);
    const auto c = cards();
    EXPECT_STREQ(c[2].typeCode, "TRKA5200");
    EXPECT_STREQ(c[3].typeCode, "TRKA5200");
    EXPECT_EQ(c[4].typeCode[0], 0);
    EXPECT_EQ(c[5].typeCode[0], 0);
    const auto shown = answerer_.shown();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.back().title, QStringLiteral("错误 (00000004)"));
    EXPECT_EQ(shown.back().text, QStringLiteral("墨瓶3放错位置"));
    EXPECT_EQ(shown.back().btn, PromptButton::kClose);
    EXPECT_EQ(logCount(QStringLiteral("card[1]=")), 0);

    // Any type code that does not begin with "TR" passes in any channel.
    ASSERT_EQ(control("card insert 3 XY123456 1000 OTHER0000000002 20260101 800"), "ok");
    pass(false);
    pass(true);
    EXPECT_STREQ(cards()[4].typeCode, "XY123456");
    EXPECT_STREQ(cards()[5].typeCode, "XY123456");
}

TEST_F(MaterialBottlesTest, ABottleInUseThatReadsEmptyGivesWayToOneWithWax)
{
    ASSERT_EQ(control("card insert 4 TRKB6200 3000 STR000000000004 20260101 0"), "ok");
    pass(true);
    EXPECT_EQ(bottles_.structureInUse(), 4);

    ASSERT_EQ(control("card insert 3 TRKB6200 3000 STR000000000003 20260101 0"), "ok");
    pass(false);
    pass(true);
    EXPECT_EQ(bottles_.structureInUse(), 4); // both empty: no better bottle
    bottles_.switchStrBottle();
    EXPECT_EQ(bottles_.structureInUse(), 4);
}

TEST_F(MaterialBottlesTest, BottlesInUseAreChosenOnlyAmongTheBottlesOfTheirWax)
{
    ASSERT_EQ(control("card remove 2"), "ok");
    ASSERT_EQ(control("card remove 4"), "ok");
    pass(true);
    bottles_.setBottlesInUse(4, 2);
    bottles_.switchStrBottle();
    bottles_.switchSupBottle();
    EXPECT_EQ(bottles_.structureInUse(), 4);
    EXPECT_EQ(bottles_.supportInUse(), 2);

    for (auto [s, p] : {std::pair<int, int>{7, 2}, {5, 1}, {0, 0}, {2, 4}}) {
        bottles_.setBottlesInUse(std::uint8_t(s), std::uint8_t(p));
        EXPECT_EQ(bottles_.structureInUse(), 4);
        EXPECT_EQ(bottles_.supportInUse(), 2);
    }
    EXPECT_EQ(logCount(QStringLiteral("refused")), 4);
}

TEST_F(MaterialBottlesTest, FillingsAreWrittenToTheCardOfTheBottle)
{
    pass(true);
    book(5, true);
    EXPECT_EQ(cards()[5].rest_weight, 2935u);
    EXPECT_EQ(control("card file 4 0102"), "ok 77 0b 00 00");
    EXPECT_EQ(logCount(QStringLiteral("write num=4,weight=2935 i=0")), 1);
    book(2, false);
    EXPECT_EQ(control("card file 1 0102"), "ok b7 0b 00 00");
}

TEST_F(MaterialBottlesTest, TenRefusedWritesTellTheOperatorAndKeepTheWeight)
{
    pass(true);
    ASSERT_EQ(control("card refuse 3 10"), "ok");
    answerer_.clear();
    book(4, true);
    EXPECT_EQ(cards()[4].rest_weight, 2935u);
    EXPECT_EQ(control("card count 3 0xd6"), "ok 10");
    EXPECT_EQ(logCount(QStringLiteral("not write num=3,weight=2935 i=10")), 1);
    const auto shown = answerer_.shown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, QStringLiteral("错误 (00000008)"));
    EXPECT_EQ(shown[0].text, QStringLiteral("卡片写入失败3"));
    EXPECT_FALSE(form_.isUp());

    // The next filling of that bottle writes again, and a door cycle does not bring the old weight back.
    pass(false);
    pass(true);
    EXPECT_EQ(cards()[4].rest_weight, 2935u);
    EXPECT_EQ(control("card file 3 0102"), "ok 77 0b 00 00");
}

TEST_F(MaterialBottlesTest, ABookingMadeWithTheDoorOpenSurvivesTheNextDoorClose)
{
    pass(true);
    pass(false);
    EXPECT_FALSE(bottles_.doorClosed());
    book(5, true);
    EXPECT_EQ(cards()[5].rest_weight, 2935u);
    EXPECT_EQ(control("card file 4 0102"), "ok b8 0b 00 00"); // nothing written while the door is open
    EXPECT_EQ(logCount(QStringLiteral("write num=4,weight=2935 i=0")), 1);

    pass(true);
    EXPECT_EQ(cards()[5].rest_weight, 2935u);
    EXPECT_EQ(control("card file 4 0102"), "ok 77 0b 00 00");

    // A card swapped for a fuller one with another serial number keeps its own weight.
    pass(false);
    book(5, true);
    ASSERT_EQ(control("card insert 4 TRKB6200 3000 STR000000000099 20260101 3000"), "ok");
    pass(true);
    EXPECT_EQ(cards()[5].rest_weight, 3000u);
}

TEST_F(MaterialBottlesTest, ReadersMeetWholeRecordsWhileTheCardsAreReadAgain)
{
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread readerThread([&] {
        while (!stop) {
            std::uint8_t s = 0, p = 0;
            const auto c = bottles_.getCards(s, p);
            for (int entry = 2; entry <= 5; ++entry) {
                const bool empty = c[std::size_t(entry)].typeCode[0] == 0;
                const bool whole = c[std::size_t(entry)].serial[0] != 0 && c[std::size_t(entry)].nominalWeight == 3000;
                if (!empty && !whole)
                    ++torn;
            }
        }
    });
    pass(true);
    pass(false);
    book(3, true);
    pass(true);
    stop = true;
    readerThread.join();
    EXPECT_EQ(torn.load(), 0);
}

// A weight read that fails leaves the bottle's amount unknown: it is not booked, written, switched to or
// activated, even when the card answers again later.
TEST_F(MaterialBottlesTest, ABottleWhoseAmountWasNotReadIsNeverUsedOrWritten)
{
    ASSERT_EQ(control("card insert 4 TRKB6200 3000 STR000000000004 20260101 1200"), "ok");
    ASSERT_EQ(control("card files 4 base"), "ok");
    pass(true);
    EXPECT_EQ(bottles_.fault(5), BottleFault::WeightUnread);
    EXPECT_STREQ(cards()[5].serial, "STR000000000004");
    EXPECT_EQ(bottles_.structureInUse(), 4); // the bottle in use gave way

    ASSERT_EQ(control("card files 4 all"), "ok");
    bottles_.setBottlesInUse(5, 3);
    EXPECT_EQ(bottles_.structureInUse(), 4);
    book(5, true);
    book(5, false);
    EXPECT_EQ(control("card count 4 0xd6"), "ok 0");
    EXPECT_EQ(control("card file 4 0102"), "ok b0 04 00 00");
    EXPECT_FALSE(bottles_.usable(5));
}

// Kept bookings (not on their card yet) are the change from the amount they were booked against: applied when
// the card still holds that amount (or an amount a write of the booking sent, which the card may have taken
// without confirming it), dropped when the card changed meanwhile, kept while the amount is unknown, and kept across
// a restart. A filling that ends while the cards are read again is booked once its bottle's card is read.
TEST_F(MaterialBottlesTest, KeptBookingsApplyOnlyToTheAmountTheyWereBookedAgainst)
{
    enum class Booked {
        DoorOpen,         // the filling ends while the door is open
        DuringRead,       // the filling ends while the cards are read again after the door closed
        UnconfirmedWrite, // a first filling's write reached the card unconfirmed, a second ends with the door open
    };
    struct Case {
        const char* name;
        Booked booked;
        std::vector<std::string> beforeClose; // control commands while the door is open
        bool restart;
        const char* heldAfter; // the weight file after the door closed
        std::uint32_t shown;
    };
    const Case cases[] = {
        {"same serial with more wax",
         Booked::DoorOpen,
         {"card insert 4 TRKB6200 3000 STR202601010004 20260101 3500"},
         false,
         "ok ac 0d 00 00",
         3500},
        {"card with less wax",
         Booked::DoorOpen,
         {"card insert 4 TRKB6200 3000 STR202601010004 20260101 2000"},
         false,
         "ok d0 07 00 00",
         2000},
        {"unchanged card", Booked::DoorOpen, {}, false, "ok 77 0b 00 00", 2935},
        {"unchanged card after a restart", Booked::DoorOpen, {}, true, "ok 77 0b 00 00", 2935},
        {"filling ending during the read", Booked::DuringRead, {}, false, "ok 77 0b 00 00", 2935},
        // The card holds 2935, the amount the first booking's write sent: the second filling goes on from there.
        {"card holding an amount a write sent",
         Booked::UnconfirmedWrite,
         {"card insert 4 TRKB6200 3000 STR202601010004 20260101 2935"},
         false,
         "ok 36 0b 00 00",
         2870},
        {"the same after a restart",
         Booked::UnconfirmedWrite,
         {"card insert 4 TRKB6200 3000 STR202601010004 20260101 2935"},
         true,
         "ok 36 0b 00 00",
         2870},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(control("card insert 4 TRKB6200 3000 STR202601010004 20260101 3000"), "ok");
        pass(false);
        pass(true);
        if (c.booked == Booked::UnconfirmedWrite) {
            ASSERT_EQ(control("card refuse 4 10"), "ok");
            book(5, true); // 3000 -> 2935: each write sent, none confirmed
        }
        pass(false);
        QMetaObject::Connection duringRead;
        if (c.booked == Booked::DuringRead) {
            // The filling began with the door open; its result arrives while the first card is being read.
            const FillingSource source = bottles_.fillingSource(5);
            duringRead = QObject::connect(&form_, &MsgForm::messageShown, &form_,
                                          [this, source](QString, QString text, int, int, QString) {
                                              if (text == QStringLiteral("更新第1个墨瓶"))
                                                  bottles_.handleRestWeight(source, true);
                                          });
        } else {
            book(5, true); // kept: the door is open
        }
        for (const std::string& command : c.beforeClose)
            ASSERT_EQ(control(command), "ok");
        if (c.restart) {
            MaterialBottles restarted(reader_, sender_, door());
            door_ = true;
            runOnWorker([&] { restarted.cardWatchPass(); });
            std::uint8_t s = 0, p = 0;
            EXPECT_EQ(restarted.getCards(s, p)[5].rest_weight, c.shown);
            // The fixture's own bottles still keep the booking: they meet the card the restarted ones wrote.
            pass(false);
            pass(true);
        } else {
            pass(true);
            EXPECT_EQ(cards()[5].rest_weight, c.shown);
        }
        QObject::disconnect(duringRead);
        EXPECT_EQ(control("card file 4 0102"), c.heldAfter);
    }
}

// A kept booking whose card has left the machine is told once, not at every door close, and again only after the
// card came back and left again.
TEST_F(MaterialBottlesTest, AKeptBookingWhoseCardLeftIsToldOnce)
{
    pass(true);
    pass(false);
    book(5, true); // 2935 kept
    ASSERT_EQ(control("card remove 4"), "ok");
    answerer_.clear();
    const QString told = QStringLiteral("卡片STR202601010004未写入的用量(应为2935 g)已保留：卡片不在机内");
    const auto toldCount = [&] {
        int n = 0;
        for (const ShownMessage& m : answerer_.shown())
            n += m.text.contains(told) ? 1 : 0;
        return n;
    };
    pass(true);
    EXPECT_EQ(toldCount(), 1);
    pass(false);
    pass(true);
    EXPECT_EQ(toldCount(), 1);
    EXPECT_EQ(logCount(told), 1);

    // Back, it is written.
    ASSERT_EQ(control("card insert 4 TRKB6200 3000 STR202601010004 20260101 3000"), "ok");
    pass(false);
    pass(true);
    EXPECT_EQ(control("card file 4 0102"), "ok 77 0b 00 00");
}

TEST_F(MaterialBottlesTest, AKeptBookingOutlivesAFailedReadAndTenFailedWritesAndARestart)
{
    pass(true);
    pass(false);
    book(5, true); // 2935 kept
    ASSERT_EQ(control("card files 4 base"), "ok");
    pass(true);
    EXPECT_EQ(bottles_.fault(5), BottleFault::WeightUnread);
    ASSERT_EQ(control("card files 4 all"), "ok");
    pass(false);
    pass(true);
    EXPECT_EQ(control("card file 4 0102"), "ok 77 0b 00 00");

    // Ten refused writes, then a restart: the booking is on disk and reaches the card.
    ASSERT_EQ(control("card refuse 4 10"), "ok");
    book(5, true); // 2870
    EXPECT_EQ(control("card file 4 0102"), "ok 77 0b 00 00");
    EXPECT_EQ(bottles_.fault(5), BottleFault::WriteFailed);
    MaterialBottles restarted(reader_, sender_, door());
    door_ = true;
    runOnWorker([&] { restarted.cardWatchPass(); });
    EXPECT_EQ(control("card file 4 0102"), "ok 36 0b 00 00");
}

// After the wrong-bottle stop the bottles that were read still decide the bottle in use.
TEST_F(MaterialBottlesTest, AWrongBottleStopStillLeavesABottleInUseThatCanBeBooked)
{
    ASSERT_EQ(control("card insert 1 TRKA5200 4000 SUP000000000001 20260101 4000"), "ok");
    ASSERT_EQ(control("card insert 2 TRKA5200 0 BLANK0000000002 0 0"), "ok");
    ASSERT_EQ(control("card insert 3 TRKA5200 3000 SUP000000000009 20260101 2000"), "ok");
    pass(true);
    EXPECT_EQ(bottles_.supportInUse(), 2);
    EXPECT_EQ(bottles_.fault(4), BottleFault::WrongWax);
}

// Each card fault is named by bottle, once, with event 7; a wax without a usable bottle raises its event.
TEST_F(MaterialBottlesTest, CardFaultsAreShownByBottle)
{
    const struct {
        const char* command;
        int channel;
        BottleFault fault;
    } cases[] = {
        {"card key 1 0F0E0D0C0B0A09080706050403020100", 1, BottleFault::AuthRefused},
        {"card files 2 none", 2, BottleFault::Blank},
        {"card remove 3", 3, BottleFault::NoCard},
        {"card files 4 base", 4, BottleFault::WeightUnread},
    };
    for (const auto& c : cases)
        ASSERT_EQ(control(c.command), "ok");
    pass(true);
    QStringList lines;
    for (const auto& c : cases) {
        EXPECT_EQ(bottles_.fault(c.channel + 1), c.fault) << c.command;
        lines << QStringLiteral("卡片读取失败%1：").arg(c.channel) + MaterialBottles::faultText(c.fault);
    }
    EXPECT_TRUE(EventHandler::isEventActive(7));
    EXPECT_TRUE(EventHandler::isEventActive(0x22));
    EXPECT_TRUE(EventHandler::isEventActive(0x23));
    auto shownWith = [&](const QString& title) {
        QStringList texts;
        for (const ShownMessage& m : answerer_.shown())
            if (m.title.contains(title))
                texts << m.text;
        return texts;
    };
    // One message: the faults by bottle, then the waxes left without a usable bottle.
    lines << QStringLiteral("结构墨瓶空") << QStringLiteral("支撑墨瓶空");
    EXPECT_EQ(shownWith(QStringLiteral("00000007")), QStringList{lines.join(QLatin1Char('\n'))});
    EXPECT_TRUE(shownWith(QStringLiteral("00000022")).isEmpty());

    // The same faults again: not shown again. Mended: the events go.
    pass(false);
    pass(true);
    EXPECT_EQ(shownWith(QStringLiteral("00000007")).size(), 1);
    ASSERT_EQ(control("card key 1 " + std::string(CardReaderSim::testKey())), "ok");
    ASSERT_EQ(control("card insert 3 TRKB6200 3000 STR202601010003 20260101 3000"), "ok");
    ASSERT_EQ(control("card files 2 all"), "ok");
    ASSERT_EQ(control("card files 4 all"), "ok");
    pass(false);
    pass(true);
    EXPECT_FALSE(EventHandler::isEventActive(7));
    EXPECT_FALSE(EventHandler::isEventActive(0x22));
    EXPECT_FALSE(EventHandler::isEventActive(0x23));

    // A key file others can read, and a reader that answers garbage.
    writeCardKeyFile(std::string(CardReaderSim::testKey()) + "\n", 0644);
    pass(false);
    pass(true);
    EXPECT_EQ(bottles_.fault(2), BottleFault::KeyFile);
    writeCardKeyFile(std::string(CardReaderSim::testKey()) + "\n");
    ASSERT_EQ(control("card garbage on"), "ok");
    pass(false);
    pass(true);
    EXPECT_EQ(bottles_.fault(5), BottleFault::NoReader);
}

// The operator's answer to a write failure is waited for with no card lock held: the other wax books and writes
// meanwhile, and the door is watched.
TEST_F(MaterialBottlesTest, AWriteFailureMessageHoldsUpNothingElse)
{
    pass(true);
    ASSERT_EQ(control("card refuse 3 10"), "ok");
    std::atomic<bool> otherDone{false};
    MaterialBottles* self = nullptr;
    // While the operator is asked, the other wax books.
    class BookingOperator : public OperatorPrompt {
    public:
        BookingOperator(MessageSender& sender, std::function<int()> wait) : sender_(sender), wait_(std::move(wait)) {}
        void showPrompt(const QString& title, const QString& text, int icon, int btn, const QString& key) override
        {
            sender_.showPrompt(title, text, icon, btn, key);
        }
        int waitResult() override { return wait_(); }

    private:
        MessageSender& sender_;
        std::function<int()> wait_;
    } asked(sender_, [&] {
        std::thread other([&] {
            self->handleRestWeight(2, true);
            otherDone = true;
        });
        // Real time is only a safety net: a held lock would never let the other booking end.
        for (int i = 0; i < 6000 && !otherDone; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (otherDone)
            other.join();
        else
            other.detach();
        return 0;
    });
    MaterialBottles bottles(reader_, asked, door());
    self = &bottles;
    door_ = true;
    runOnWorker([&] {
        bottles.cardWatchPass();
        bottles.handleRestWeight(4, true);
    });
    EXPECT_TRUE(otherDone.load());
    EXPECT_EQ(control("card file 1 0102"), "ok 77 0b 00 00");
}

// The operator as a feeding thread meets it while nobody stands at the machine: every message is recorded, no
// answer comes within a wait that has an end, and `onWait` runs at each such wait (the machine changing meanwhile).
class AbsentOperator : public OperatorPrompt {
public:
    explicit AbsentOperator(std::function<void(int)> onWait = {}) : onWait_(std::move(onWait)) {}
    void showPrompt(const QString& title, const QString& text, int, int btn, const QString&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_.append({title, text, 0, btn, QString()});
    }
    int waitResult() override { return 0; }
    std::optional<int> waitResultFor(int) override
    {
        const int count = ++waits_;
        if (onWait_)
            onWait_(count);
        // A safety net only: the writes decide when the wait ends.
        if (count > 2000)
            return 0;
        return std::nullopt;
    }
    QList<ShownMessage> shown() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }
    int waits() const { return waits_.load(); }
    void withdraw(const QString& text, const QString& key) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        withdrawn_ << key + QLatin1Char('|') + text;
    }
    QStringList withdrawn() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return withdrawn_;
    }

private:
    std::function<void(int)> onWait_;
    mutable std::mutex mutex_;
    QList<ShownMessage> shown_;
    QStringList withdrawn_;
    std::atomic<int> waits_{0};
};

// The card reader unplugged in the middle of a job and plugged in again: the feeding thread that could not write
// is told the reader is gone, does not wait for good, and writes the card as soon as the reader is back; the
// message, no longer true, is taken down.
TEST_F(MaterialBottlesTest, AFailedWriteIsMadeOnceTheReaderIsBackAndItsMessageTakenDown)
{
    AbsentOperator absent([this](int wait) {
        if (wait == 2)
            EXPECT_EQ(control("plug cards"), "ok");
        else if (wait > 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the port's own pause before it reopens
    });
    MaterialBottles bottles(reader_, absent, door());
    door_ = true;
    runOnWorker([&] { bottles.cardWatchPass(); });
    ASSERT_EQ(control("unplug cards"), "ok");
    bool written = false;
    runOnWorker([&] {
        bottles.handleRestWeight(5, true);
        written = true;
    });
    EXPECT_TRUE(written);
    EXPECT_EQ(control("card file 4 0102"), "ok 77 0b 00 00");
    EXPECT_EQ(bottles.fault(5), BottleFault::None);
    EXPECT_FALSE(EventHandler::isEventActive(8));
    QList<ShownMessage> shown = absent.shown();
    ASSERT_GE(shown.size(), 1);
    const QString told = QStringLiteral("卡片写入失败4：") + MaterialBottles::faultText(BottleFault::NoReader);
    EXPECT_EQ(shown.back().title, QStringLiteral("00000008"));
    EXPECT_EQ(shown.back().text, told);
    EXPECT_EQ(absent.withdrawn(), QStringList{QStringLiteral("BackgroundService|") + told});
    EXPECT_LT(absent.waits(), 2000);
}

// While the reader stays away the operator is told once, the feeding is held up by each failure only for a
// while, and once the reader is back the door watch writes what the cards are owed without anyone asking.
TEST_F(MaterialBottlesTest, AReaderThatStaysAwayIsToldOnceAndTheWatchWritesWhenItIsBack)
{
    AbsentOperator absent([](int) { wax::Clock::instance().advance(std::chrono::seconds(1)); });
    MaterialBottles bottles(reader_, absent, door());
    door_ = true;
    runOnWorker([&] { bottles.cardWatchPass(); });
    ASSERT_EQ(control("unplug cards"), "ok");
    runOnWorker([&] {
        bottles.handleRestWeight(5, true);
        bottles.handleRestWeight(5, true);
    });
    int told = 0;
    for (const ShownMessage& message : absent.shown())
        told += message.title == QStringLiteral("00000008") ? 1 : 0;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(bottles.fault(5), BottleFault::WriteFailed);
    EXPECT_TRUE(EventHandler::isEventActive(8));
    EXPECT_LE(absent.waits(), 2 * 31) << "each failure holds its thread up for a bounded time";

    ASSERT_EQ(control("plug cards"), "ok");
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (control("card file 4 0102") != "ok 36 0b 00 00" && std::chrono::steady_clock::now() < guard) {
        wax::Clock::instance().advance(std::chrono::seconds(2));
        runOnWorker([&] { bottles.cardWatchPass(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the port's own pause before it reopens
    }
    EXPECT_EQ(control("card file 4 0102"), "ok 36 0b 00 00");
    EXPECT_EQ(bottles.fault(5), BottleFault::None);
    EXPECT_FALSE(EventHandler::isEventActive(8));
    // The feeding thread stopped waiting long ago; the watch's write takes the message down, and the reader's own
    // message goes with its return.
    EXPECT_TRUE(absent.withdrawn().contains(QStringLiteral("BackgroundService|卡片写入失败4：") +
                                            MaterialBottles::faultText(BottleFault::NoReader)))
        << absent.withdrawn().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(absent.withdrawn().size(), 2);
}

// A booking is written to its card once: the door watch that found it unwritten while a feeding thread was
// writing it looks again once it holds the card, and a feeding thread that waited for the watch's write does too.
TEST_F(MaterialBottlesTest, ABookingIsWrittenToItsCardOnce)
{
    pass(true);
    // Bottle 1's booking stays unwritten, so that the watch writes it now and then.
    ASSERT_EQ(control("card refuse 1 10"), "ok");
    book(2, true);
    ASSERT_EQ(bottles_.fault(2), BottleFault::WriteFailed);

    // The watch's write of bottle 1 hangs on a silent board, holding the card, while bottle 4 books a filling.
    sim_->followSilences(nullptr);
    ASSERT_EQ(control("card silent on"), "ok");
    auto& clock = wax::Clock::instance();
    clock.advance(std::chrono::seconds(3));
    std::thread watch([&] { bottles_.cardWatchPass(); });
    auto waitFor = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 6000 && !done(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    std::optional<std::chrono::steady_clock::time_point> deadline;
    EXPECT_TRUE(waitFor([&] { return (deadline = readerPort()->readDeadline()).has_value(); }));
    std::thread feeding([&] { bottles_.handleRestWeight(5, true); });
    EXPECT_TRUE(waitFor([&] { return cards()[5].rest_weight == 2935u; }));

    ASSERT_EQ(control("card silent off"), "ok");
    if (deadline)
        clock.advance(*deadline - clock.now());
    watch.join();
    feeding.join();
    EXPECT_EQ(control("card file 4 0102"), "ok 77 0b 00 00");
    EXPECT_EQ(control("card count 4 0xd6"), "ok 1");
}

// A reader pulled out is told at the watch's next look, not at the next card read; the bottles keep the amounts
// last known (no bottle reads empty, no gauge jumps), their fillings are booked and kept, and once the reader is
// back the cards are read again and what they are owed is written.
TEST_F(MaterialBottlesTest, AReaderPulledOutIsToldAndTheBottlesKeepTheirAmounts)
{
    for (EventCode code : {7, 8, 0x22, 0x23})
        EventHandler::clearEvent(code);
    pass(true);
    book(5, true); // 2935 on the card
    answerer_.clear();
    ASSERT_EQ(control("unplug cards"), "ok");
    pass(true);
    const QString away = MaterialBottles::faultText(BottleFault::ReaderAway);
    EXPECT_FALSE(away.isEmpty());
    QStringList lines;
    for (int bottle = 1; bottle <= 4; ++bottle)
        lines << QStringLiteral("卡片读取失败%1：").arg(bottle) + away;
    ASSERT_EQ(answerer_.shown().size(), 1);
    EXPECT_EQ(answerer_.shown()[0].text, lines.join(QLatin1Char('\n')));
    const QString event = EventHandler::activeEvents().value(7);
    EXPECT_TRUE(event.contains(QStringLiteral("卡片读取失败1 2 3 4"))) << event.toStdString();
    EXPECT_FALSE(event.contains(QLatin1Char('%'))) << event.toStdString();

    // With the door shut the bottles are the same: their fillings are booked and kept.
    book(5, true); // 2870, kept
    EXPECT_EQ(cards()[5].rest_weight, 2870u);
    EXPECT_TRUE(bottles_.usable(2));
    EXPECT_FALSE(EventHandler::isEventActive(8));
    EXPECT_EQ(answerer_.shown().size(), 1);

    // Plugged back with the door shut: what is known stays known (no bottle read, none blanked, none switched),
    // what is owed is written and the reader's message is taken down.
    const std::uint8_t supportInUse = bottles_.supportInUse();
    const std::uint8_t structureInUse = bottles_.structureInUse();
    ASSERT_EQ(control("plug cards"), "ok");
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (bottles_.fault(5) != BottleFault::None && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the port's own pause before it reopens
        wax::Clock::instance().advance(std::chrono::seconds(3));
        pass(true);
    }
    EXPECT_EQ(bottles_.fault(5), BottleFault::None);
    EXPECT_EQ(control("card file 4 0102"), "ok 36 0b 00 00");
    EXPECT_EQ(control("card count 4 0xd6"), "ok 2");
    EXPECT_EQ(cards()[5].rest_weight, 2870u);
    EXPECT_EQ(cards()[2].rest_weight, 3000u);
    EXPECT_FALSE(EventHandler::isEventActive(7));
    EXPECT_EQ(bottles_.supportInUse(), supportInUse);
    EXPECT_EQ(bottles_.structureInUse(), structureInUse);
    for (const ShownMessage& message : answerer_.shown())
        EXPECT_NE(message.text, QStringLiteral("更新第1个墨瓶")) << "nothing read again";
    EXPECT_TRUE(sender_.withdrawn().contains(QStringLiteral("BackgroundService|") + lines.join(QLatin1Char('\n'))));
}

// A door cycle while the reader is away: any bottle may have changed and none can be read, so no amount is known,
// nothing is booked, nothing drawn; once the reader is back the cards are read and the new card is its own.
TEST_F(MaterialBottlesTest, ADoorCycleWithoutTheReaderLeavesNoAmountKnown)
{
    pass(true);
    book(2, true); // 2935 on card 1
    ASSERT_EQ(control("unplug cards"), "ok");
    pass(true);
    pass(false);
    ASSERT_EQ(control("card insert 1 TRKA5200 3000 SUP000000000077 20260101 3000"), "ok");
    pass(true);
    for (int entry = 2; entry <= 5; ++entry) {
        EXPECT_FALSE(bottles_.amountKnown(entry)) << entry;
        EXPECT_FALSE(bottles_.usable(entry)) << entry;
    }
    EXPECT_FALSE(EventHandler::isEventActive(0x22)) << "an unknown bottle is not an empty one";
    book(2, true);
    EXPECT_EQ(logCount(QStringLiteral("no booking on bottle 1")), 1);

    ASSERT_EQ(control("plug cards"), "ok");
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bottles_.amountKnown(2) && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the port's own pause before it reopens
        pass(true);
    }
    EXPECT_EQ(cards()[2].rest_weight, 3000u);
    EXPECT_STREQ(cards()[2].serial, "SUP000000000077");
    EXPECT_EQ(control("card file 1 0102"), "ok b8 0b 00 00");
    EXPECT_EQ(cards()[3].rest_weight, 3000u);
}

// A reader missing when the printer starts is opened once it appears, and its cards are read.
TEST_F(MaterialBottlesTest, AReaderMissingAtTheStartIsUsedOnceItAppears)
{
    ASSERT_EQ(control("unplug cards"), "ok");
    CpuCard reader(1);
    EXPECT_NE(reader.open("COM5", 9600), 0);
    MaterialBottles bottles(reader, sender_, door());
    door_ = true;
    runOnWorker([&] { bottles.cardWatchPass(); });
    EXPECT_FALSE(bottles.amountKnown(2));
    ASSERT_EQ(control("plug cards"), "ok");
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!bottles.amountKnown(5) && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the port's own pause before it reopens
        runOnWorker([&] { bottles.cardWatchPass(); });
    }
    EXPECT_TRUE(bottles.usable(2));
    EXPECT_TRUE(bottles.usable(5));
    std::uint8_t s = 0, p = 0;
    EXPECT_EQ(bottles.getCards(s, p)[5].rest_weight, 3000u);
}

// Both waxes running out at once: the operator sees both.
TEST_F(MaterialBottlesTest, BothWaxesEmptyAreShownTogether)
{
    for (EventCode code : {0x22, 0x23})
        EventHandler::clearEvent(code);
    ASSERT_EQ(control("card insert 1 TRKA5200 3000 SUP000000000051 20260101 65"), "ok");
    ASSERT_EQ(control("card insert 2 TRKA5200 3000 SUP000000000052 20260101 0"), "ok");
    ASSERT_EQ(control("card insert 3 TRKB6200 3000 STR000000000053 20260101 65"), "ok");
    ASSERT_EQ(control("card insert 4 TRKB6200 3000 STR000000000054 20260101 0"), "ok");
    pass(true);
    answerer_.clear();
    book(4, true);
    book(2, true);
    ASSERT_FALSE(answerer_.shown().isEmpty());
    EXPECT_EQ(answerer_.shown().back().text, QStringLiteral("结构墨瓶空\n支撑墨瓶空"));
    for (EventCode code : {0x22, 0x23})
        EventHandler::clearEvent(code);
}

// A stop ends the card work: a silent reader is given up after the read in progress.
TEST_F(MaterialBottlesTest, AStopEndsTheCardWork)
{
    // Nobody moves the clock: the read for the unanswered selection can end only by the stop.
    sim_->followSilences(nullptr);
    ASSERT_EQ(control("card silent on"), "ok");
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::thread watch([&] {
        bottles_.cardWatchService(&stop);
        finished = true;
    });
    // Real time is only a guard: the frames and the thread's end decide. The GUI thread keeps the overlay's
    // events going for the progress messages.
    auto waitFor = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 6000 && !done(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    std::vector<std::string> frames;
    EXPECT_TRUE(waitFor([&] {
        for (const std::string& frame : sim_->takeFrames())
            frames.push_back(frame);
        return !frames.empty();
    }));
    stop = true;
    EXPECT_TRUE(waitFor([&] { return finished.load(); }));
    // A stop that ends nothing is a failure above; the clock then ends the read so that the thread can be joined.
    while (!finished) {
        wax::Clock::instance().advance(std::chrono::seconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    watch.join();
    // One channel selection got no answer; nothing followed it: no repeat, no other channel.
    for (const std::string& frame : sim_->takeFrames())
        frames.push_back(frame);
    EXPECT_EQ(frames, std::vector<std::string>{"01 01 01"});
    EXPECT_FALSE(bottles_.doorClosed());
}

// The operator's side of a feeding thread's write failure, with hooks: `onShow` runs at each message (the card
// watch's progress messages come while its read holds the records cleared), `onWait` at each look for an answer
// (the feeding thread between two writes of its booking). No answer ever comes.
class ScriptedOperator : public OperatorPrompt {
public:
    std::function<void(const QString&)> onShow;
    std::function<void(int)> onWait;
    void showPrompt(const QString&, const QString& text, int, int, const QString&) override
    {
        if (onShow)
            onShow(text);
    }
    int waitResult() override { return 0; }
    std::optional<int> waitResultFor(int) override
    {
        const int count = ++waits_;
        if (onWait)
            onWait(count);
        return count > 200 ? std::optional<int>(0) : std::nullopt; // a safety net: the writes end the wait
    }

private:
    std::atomic<int> waits_{0};
};

// Real time is only a safety net here: the threads' own steps decide.
bool waitUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 6000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

// A filling of bottle 1 is booked (3000 g -> 2935 g) while its card refuses writes; between two of the feeding
// thread's writes the operator acts. Whatever happens, a card holds only its own amount or its own booking: never
// an amount booked to another card, never 0 g from a record cleared for a read, never written with the door open.
TEST_F(MaterialBottlesTest, ACardIsWrittenOnlyItsOwnBooking)
{
    enum class Act {
        DoorOpened,       // the door opens and stays open
        DoorCycle,        // the door opens and shuts, nothing changed; the watch reads while the writes go on
        DoorCycleLate,    // the same with an answer of the read coming late
        DoorCycleNewCard, // the door opens, bottle 1 is replaced by a full one, the door shuts
        ShortSwap,        // bottle 1 replaced behind a door opening the watch did not see
        AwaySwap,         // reader unplugged, door opened, bottle 1 replaced, door shut, reader plugged back
    };
    struct Case {
        const char* name;
        Act act;
        bool newCard;
    };
    const Case cases[] = {
        {"door opened", Act::DoorOpened, false},
        {"door cycle", Act::DoorCycle, false},
        {"door cycle, late answer", Act::DoorCycleLate, false},
        {"door cycle, new card", Act::DoorCycleNewCard, true},
        {"short swap", Act::ShortSwap, true},
        {"swap while the reader is away", Act::AwaySwap, true},
    };
    int index = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Serial numbers of their own in each case: the bookings of one case's cards stay kept in the next.
        ++index;
        const std::string newCard = "card insert 1 TRKA5200 3000 SUP0000000000" + std::to_string(index) +
                                    " 20260101 3000";
        ASSERT_EQ(control("card insert 1 TRKA5200 3000 SUP2026010100" + std::to_string(index) + " 20260101 3000"),
                  "ok");
        ScriptedOperator op;
        door_ = true;
        MaterialBottles bottles(reader_, op, door());
        bottles.cardWatchPass();
        ASSERT_EQ(bottles.fault(2), BottleFault::None);
        // Ten writes of the first try and the first write of the wait are refused; the second write of the wait
        // would go through.
        ASSERT_EQ(control("card refuse 1 11"), "ok");
        std::atomic<bool> cleared{false}, attempted{false};
        std::thread watch;
        op.onShow = [&](const QString& text) {
            if (text != QStringLiteral("更新第1个墨瓶"))
                return;
            cleared = true;
            waitUntil([&] { return attempted.load(); }); // the feeding thread's write meets the cleared records
        };
        std::string refusedAtAct;
        op.onWait = [&](int wait) {
            if (wait > 2)
                attempted = true; // the write after the act was made
            if (wait != 2)
                return;
            refusedAtAct = control("card count 1 0xd6");
            switch (c.act) {
            case Act::DoorOpened: door_ = false; break;
            case Act::DoorCycleLate: ASSERT_EQ(control("card late 9"), "ok"); [[fallthrough]];
            case Act::DoorCycle:
            case Act::DoorCycleNewCard:
                door_ = false;
                bottles.cardWatchPass();
                if (c.act == Act::DoorCycleNewCard) {
                    ASSERT_EQ(control(newCard), "ok");
                }
                door_ = true;
                watch = std::thread([&] { bottles.cardWatchPass(); });
                EXPECT_TRUE(waitUntil([&] { return cleared.load(); }));
                break;
            case Act::ShortSwap: ASSERT_EQ(control(newCard), "ok"); break;
            case Act::AwaySwap:
                ASSERT_EQ(control("unplug cards"), "ok");
                bottles.cardWatchPass();
                door_ = false;
                bottles.cardWatchPass();
                ASSERT_EQ(control(newCard), "ok");
                door_ = true;
                bottles.cardWatchPass();
                ASSERT_EQ(control("plug cards"), "ok");
                std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the port's own pause before it reopens
                break;
            }
        };
        bottles.handleRestWeight(2, true);
        attempted = true;
        if (watch.joinable())
            watch.join();
        if (c.act == Act::DoorOpened) {
            EXPECT_EQ(control("card count 1 0xd6"), refusedAtAct) << "written with the door open";
        }
        const std::string heldNow = control("card file 1 0102");
        EXPECT_TRUE(heldNow == "ok b8 0b 00 00" || (!c.newCard && heldNow == "ok 77 0b 00 00")) << heldNow;

        // The operator shuts the door and the watch settles what is owed.
        for (int settle = 0; settle < 3; ++settle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the port's own pause before it reopens
            door_ = false;
            bottles.cardWatchPass();
            door_ = true;
            bottles.cardWatchPass();
            wax::Clock::instance().advance(std::chrono::seconds(3));
            bottles.cardWatchPass();
        }
        EXPECT_EQ(control("card file 1 0102"), c.newCard ? "ok b8 0b 00 00" : "ok 77 0b 00 00");
        EXPECT_EQ(bottles.fault(2), BottleFault::None);
        std::uint8_t s = 0, p = 0;
        EXPECT_EQ(bottles.getCards(s, p)[2].rest_weight, c.newCard ? 3000u : 2935u);
        ASSERT_EQ(control("card late 0"), "ok");
        ASSERT_EQ(control("card refuse 1 0"), "ok");
    }
}

// A job started meanwhile waits while the cards are being read: from the start until the watch's first read has
// ended, and from a door opening until the read of its close has ended, an answer of the reader coming late or not.
// A read that finds no reader has ended too: the job goes on and feeds nothing from the unknown bottles.
TEST_F(MaterialBottlesTest, TheCardsAreBeingReadFromTheStartOrADoorOpeningUntilTheirReadEnds)
{
    struct Case {
        const char* name;
        const char* before; // a control command before the first read, or none
        bool readerThere;
    };
    const Case cases[] = {
        {"answers on time", nullptr, true},
        {"an answer comes late", "card late 3", true},
        {"no reader", "unplug cards", false}, // last: the reader stays away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedOperator op;
        door_ = true;
        MaterialBottles bottles(reader_, op, door());
        QList<bool> duringRead;
        op.onShow = [&](const QString& text) {
            if (text.startsWith(QStringLiteral("更新第")))
                duringRead << bottles.readingCards();
        };
        if (c.before) {
            ASSERT_EQ(control(c.before), "ok");
        }
        EXPECT_TRUE(bottles.readingCards()) << "before the watch's first look";
        bottles.cardWatchPass();
        EXPECT_FALSE(bottles.readingCards());
        EXPECT_EQ(duringRead, c.readerThere ? (QList<bool>{true, true, true, true}) : QList<bool>{});
        EXPECT_EQ(bottles.amountKnown(2), c.readerThere);

        door_ = false;
        bottles.cardWatchPass();
        EXPECT_TRUE(bottles.readingCards()) << "the door is open";
        door_ = true;
        duringRead.clear();
        bottles.cardWatchPass();
        EXPECT_FALSE(bottles.readingCards());
        EXPECT_EQ(duringRead.size(), c.readerThere ? 4 : 0);
        ASSERT_EQ(control("card late 0"), "ok");
    }
}

// The door is looked at during a read of the cards: a door opened (and shut again) while they are read, or a reader
// lost, makes that read one that did not happen. Each case acts at one moment of the read (the progress message of a
// channel); afterwards every card holds its own amount less exactly what was booked to it, and the record holds the
// card that is in the bottle.
TEST_F(MaterialBottlesTest, AReadThatADoorOrAReaderInterruptedIsReadAgain)
{
    enum class Act {
        Burst,      // the door is open for 0.2 s
        HeldOpen,   // the door is open for 1.5 s, shut again before the read would have ended
        ReaderLost, // the reader is pulled out
    };
    struct Case {
        const char* name;
        Act act;
        int channel; // the act comes with this channel's progress message
        bool swap;   // bottle 1 is replaced by a full new one with the act
    };
    const Case cases[] = {
        {"burst at channel 2, swap", Act::Burst, 2, true},
        {"burst at channel 4, swap", Act::Burst, 4, true},
        {"held open at channel 2, swap", Act::HeldOpen, 2, true},
        {"burst at channel 1, no swap", Act::Burst, 1, false},
        {"reader lost at channel 2", Act::ReaderLost, 2, false},
        {"reader lost at channel 4", Act::ReaderLost, 4, false},
    };
    wax::Clock& clock = wax::Clock::instance();
    int index = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        const std::string oldSerial = "SUP2026010100" + std::to_string(index);
        const std::string newSerial = "SUP0000000000" + std::to_string(index);
        ASSERT_EQ(control("card insert 1 TRKA5200 3000 " + oldSerial + " 20260101 2000"), "ok");
        ScriptedOperator op;
        // The door is open until this moment of the shared clock.
        std::atomic<std::chrono::steady_clock::time_point::rep> openUntil{0};
        const auto openFor = [&](int ms) {
            openUntil = (clock.now() + std::chrono::milliseconds(ms)).time_since_epoch().count();
        };
        MaterialBottles bottles(reader_, op, [&] { return clock.now().time_since_epoch().count() >= openUntil; });
        bottles.cardWatchPass();
        ASSERT_EQ(bottles.fault(2), BottleFault::None);
        bottles.handleRestWeight(2, true); // 2000 -> 1935 on the old card

        std::atomic<bool> acted{false};
        QStringList shown;
        op.onShow = [&](const QString& text) {
            shown << text;
            if (acted || text != QStringLiteral("更新第%1个墨瓶").arg(c.channel))
                return;
            acted = true;
            if (c.act == Act::ReaderLost) {
                ASSERT_EQ(control("unplug cards"), "ok");
                return;
            }
            openFor(c.act == Act::Burst ? 200 : 1500);
            if (c.swap) {
                ASSERT_EQ(control("card insert 1 TRKA5200 3000 " + newSerial + " 20260101 3000"), "ok");
            }
        };
        // The operator's door cycle, then the read of its close.
        openFor(100);
        bottles.cardWatchPass();
        clock.advance(std::chrono::milliseconds(200));
        shown.clear();
        bottles.cardWatchPass();
        ASSERT_TRUE(acted.load());
        if (c.act == Act::ReaderLost) {
            // The watch's next look finds the reader gone. The message on the screen names every card not read,
            // not only the ones read before the reader went.
            bottles.cardWatchPass();
            const QString away = MaterialBottles::faultText(BottleFault::NoReader);
            QString told;
            for (const QString& text : shown)
                if (!text.isEmpty())
                    told = text;
            for (int channel = c.channel; channel <= 4; ++channel)
                EXPECT_TRUE(told.contains(QStringLiteral("卡片读取失败%1：").arg(channel) + away))
                    << told.toStdString();
            ASSERT_EQ(control("plug cards"), "ok");
        }
        for (int settle = 0; settle < 8; ++settle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the port's own pause before it reopens
            clock.advance(std::chrono::seconds(2));
            bottles.cardWatchPass();
        }
        ASSERT_TRUE(bottles.doorClosed());
        for (int entry = 2; entry <= 5; ++entry)
            EXPECT_EQ(bottles.fault(entry), BottleFault::None) << entry;
        std::uint8_t s = 0, p = 0;
        EXPECT_EQ(bottles.getCards(s, p)[2].serial, c.swap ? newSerial : oldSerial);

        // The next filling of bottle 1 is drawn from the card in the bottle and charged to it alone.
        bottles.handleRestWeight(2, true);
        EXPECT_EQ(control("card file 1 0102"), c.swap ? "ok 77 0b 00 00" : "ok 4e 07 00 00"); // 2935 or 1870
        EXPECT_EQ(bottles.getCards(s, p)[2].rest_weight, c.swap ? 2935u : 1870u);
        EXPECT_EQ(bottles.getCards(s, p)[3].rest_weight, 3000u);
    }
}

// The reader's port with the operator's hand in it: once armed, a burst (the door opened, perhaps a bottle changed,
// the door shut) comes in the middle of the given read of one channel (1: the first after arming), a given number
// of frames after the frame that selects it, where the bottles cannot look at the door.
class BurstPort : public CardPort {
public:
    explicit BurstPort(std::unique_ptr<CardPort> inner) : inner_(std::move(inner)) {}
    void arm(int channel, int read, int framesAfterSelection, std::function<void()> burst)
    {
        channel_ = channel;
        read_ = read;
        selections_ = 0;
        framesAfter_ = framesAfterSelection;
        sinceSelection_ = -1;
        burst_ = std::move(burst);
    }
    bool fired() const { return !burst_; }

    int read(std::uint8_t* buffer, int count) override { return inner_->read(buffer, count); }
    int write(const std::uint8_t* bytes, int count) override
    {
        if (burst_) {
            if (count == 3 && bytes[0] == kSelection && bytes[1] == 0x01)
                sinceSelection_ = bytes[2] == channel_ && ++selections_ == read_ ? 0 : -1;
            else if (sinceSelection_ >= 0 && ++sinceSelection_ == framesAfter_)
                std::exchange(burst_, {})();
        }
        return inner_->write(bytes, count);
    }
    bool present() override { return inner_->present(); }
    void discardUnread() override { inner_->discardUnread(); }
    std::string lastError() const override { return inner_->lastError(); }
    std::optional<std::chrono::steady_clock::time_point> readDeadline() const override
    {
        return inner_->readDeadline();
    }

private:
    // The reader board's frame that selects a channel: kind, length, channel.
    static constexpr std::uint8_t kSelection = 0x01;
    std::unique_ptr<CardPort> inner_;
    int channel_ = 0;
    int read_ = 1;
    int selections_ = 0;
    int framesAfter_ = 0;
    int sinceSelection_ = -1;
    std::function<void()> burst_;
};

// The door opened and shut within one card's read of the four after a close, a support bottle changed meanwhile:
// no look at the door sees it, and the card read before it (or half of the card read during it) is no longer the
// card in the bottle. The read must not keep it: once it has settled, the record holds the card in each bottle and
// the next filling is charged to that card. A door still open when the read ends is never taken for shut.
TEST_F(MaterialBottlesTest, AnOpeningWithinOneCardsReadIsNotMissed)
{
    struct Case {
        const char* name;
        int channel; // the burst comes during this channel's read
        int read;    // its first read (the whole card) or its second (the serial number read again at the end)
        int frames;  // this many frames after the channel's selection
        int bottle;  // the support bottle (card channel) changed in it; 0: none
        bool shut;   // the door is shut again within the read; else once the read has ended
    };
    // A whole read is some 370 register frames after the selection: the reader chip set up, the card woken and
    // authenticated, its base information (serial number) read, then its weight; frame 345 comes after the serial.
    const Case cases[] = {
        {"during card 1's read, bottle 1 changed after its serial was read", 1, 1, 345, 1, true},
        {"during card 2's read, bottle 1 changed", 2, 1, 5, 1, true},
        {"during card 3's read, bottle 1 changed", 3, 1, 5, 1, true},
        {"during card 4's read, bottle 2 changed", 4, 1, 5, 2, true},
        {"during card 4's read, bottle 1 changed", 4, 1, 200, 1, true},
        {"during card 2's read, nothing changed", 2, 1, 5, 0, true},
        {"during card 4's read, nothing changed", 4, 1, 5, 0, true},
        {"during card 4's serial read, bottle 1 changed, the door shut after the read", 4, 2, 5, 1, false},
    };
    wax::Clock& clock = wax::Clock::instance();
    sim_->followSilences(nullptr);
    reader_.attachPort(nullptr);
    auto inner = openComPort("COM5", 9600);
    ASSERT_TRUE(inner);
    sim_->followSilences(inner.get());
    auto owned = std::make_unique<BurstPort>(std::move(inner));
    BurstPort& port = *owned;
    reader_.attachPort(std::move(owned));

    int index = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        std::string serials[3];
        for (int bottle : {1, 2}) {
            serials[bottle] = "SUP2026010" + std::to_string(bottle) + "00" + std::to_string(index);
            ASSERT_EQ(control("card insert " + std::to_string(bottle) + " TRKA5200 3000 " + serials[bottle] +
                              " 20260101 2000"),
                      "ok");
        }
        const std::string newSerial = "SUP0000000000" + std::to_string(index);
        ScriptedOperator op;
        std::atomic<bool> doorClosed{true};
        MaterialBottles bottles(reader_, op, [&] { return doorClosed.load(); });
        bottles.cardWatchPass();
        ASSERT_EQ(bottles.fault(2), BottleFault::None);
        bottles.handleRestWeight(2, true); // 2000 -> 1935 on bottle 1's card
        bottles.handleRestWeight(3, true); // and on bottle 2's
        ASSERT_EQ(control("card file 1 0102"), "ok 8f 07 00 00");

        // The operator's door cycle; the burst comes during the read of its close.
        doorClosed = false;
        bottles.cardWatchPass();
        doorClosed = true;
        port.arm(c.channel, c.read, c.frames, [&] {
            doorClosed = false;
            if (c.bottle != 0) {
                EXPECT_EQ(control("card insert " + std::to_string(c.bottle) + " TRKA5200 3000 " + newSerial +
                                  " 20260101 3000"),
                          "ok");
            }
            doorClosed = c.shut;
        });
        bottles.cardWatchPass();
        ASSERT_TRUE(port.fired());
        if (!c.shut) {
            EXPECT_FALSE(bottles.doorClosed());
            doorClosed = true;
        }
        for (int settle = 0; settle < 4; ++settle) {
            bottles.cardWatchPass();
            clock.advance(std::chrono::seconds(1));
        }
        ASSERT_TRUE(bottles.doorClosed());
        std::uint8_t s = 0, p = 0;
        const MaterialBottles::Cards records = bottles.getCards(s, p);
        for (int bottle : {1, 2}) {
            const bool changed = bottle == c.bottle;
            EXPECT_EQ(bottles.fault(bottle + 1), BottleFault::None) << bottle;
            EXPECT_EQ(records[std::size_t(bottle + 1)].serial, changed ? newSerial : serials[bottle]) << bottle;
            EXPECT_EQ(records[std::size_t(bottle + 1)].rest_weight, changed ? 3000u : 1935u) << bottle;
        }

        // The next filling of the changed bottle (else bottle 1) is charged to the card in it alone.
        const int filled = c.bottle != 0 ? c.bottle : 1;
        bottles.handleRestWeight(std::uint8_t(filled + 1), true);
        for (int bottle : {1, 2}) {
            const bool changed = bottle == c.bottle;
            const char* expected = bottle != filled ? (changed ? "ok b8 0b 00 00" : "ok 8f 07 00 00")  // 3000, 1935
                                                    : (changed ? "ok 77 0b 00 00" : "ok 4e 07 00 00"); // 2935, 1870
            EXPECT_EQ(control("card file " + std::to_string(bottle) + " 0102"), expected) << bottle;
        }
    }
}

// A card whose remaining weight reads negative or more than a bottle holds is refused as unreadable, with its reason
// on the screen: its bottle is not used, booked or written.
TEST_F(MaterialBottlesTest, ACardWithAnImpossibleWeightIsRefused)
{
    const std::pair<int, const char*> refused[] = {{1, "2147483648"}, {2, "4294967295"}, {3, "4601"}};
    for (const auto& [channel, rest] : refused) {
        const char* wax = channel <= 2 ? "TRKA5200" : "TRKB6200";
        ASSERT_EQ(control("card insert " + std::to_string(channel) + " " + wax + " 3000 SUP00000000006" +
                          std::to_string(channel) + " 20260101 " + rest),
                  "ok");
    }
    pass(true);
    QStringList texts;
    for (const ShownMessage& m : answerer_.shown())
        texts << m.text;
    for (const auto& [channel, rest] : refused) {
        SCOPED_TRACE(rest);
        const int entry = channel + 1;
        EXPECT_EQ(bottles_.fault(entry), BottleFault::WeightImpossible);
        EXPECT_FALSE(bottles_.usable(entry));
        EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("卡片读取失败%1：").arg(channel) +
                                              MaterialBottles::faultText(BottleFault::WeightImpossible)))
            << texts.join('\n').toStdString();
        book(std::uint8_t(entry), true);
        EXPECT_EQ(control("card count " + std::to_string(channel) + " 0xd6"), "ok 0");
    }
    EXPECT_EQ(bottles_.structureInUse(), 5);
    EXPECT_EQ(cards()[5].rest_weight, 3000u);
}

// A filling of bottle 1 begins (its source fixed as the wax starts to flow); the operator or the reader acts while the
// wax flows; the filling ends. Once the watch has settled, every card holds its own amount less exactly what was drawn
// from it: the card the filling began with is charged once, any other card not at all.
TEST_F(MaterialBottlesTest, AFillingIsChargedToTheCardItBeganWith)
{
    enum class Act { None, BottleChosen, DoorCycle, Swap, SwapEndingOpen, ReaderLost };
    struct Case {
        const char* name;
        Act act;
    };
    const Case cases[] = {
        {"nothing", Act::None},
        {"the other bottle chosen", Act::BottleChosen},
        {"door opened and shut", Act::DoorCycle},
        {"bottle swapped behind the door", Act::Swap},
        {"bottle swapped, the filling ending with the door open", Act::SwapEndingOpen},
        {"reader lost and back", Act::ReaderLost},
    };
    int index = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++index;
        const std::string oldCard = "card insert 1 TRKA5200 3000 SUP2026010100" + std::to_string(index) +
                                    " 20260101 3000";
        const std::string newCard = "card insert 1 TRKA5200 3000 SUP0000000000" + std::to_string(index) +
                                    " 20260101 3000";
        ASSERT_EQ(control(oldCard), "ok");
        ASSERT_EQ(control("card insert 2 TRKA5200 3000 SUP2026010200" + std::to_string(index) + " 20260101 3000"),
                  "ok");
        pass(false);
        pass(true);
        bottles_.setBottlesInUse(5, 2);
        const FillingSource source = bottles_.fillingSource(2);
        const bool swapped = c.act == Act::Swap || c.act == Act::SwapEndingOpen;
        switch (c.act) {
        case Act::None: break;
        case Act::BottleChosen: bottles_.setBottlesInUse(5, 3); break;
        case Act::DoorCycle:
        case Act::Swap:
            pass(false);
            if (swapped) {
                ASSERT_EQ(control(newCard), "ok");
            }
            pass(true);
            break;
        case Act::SwapEndingOpen:
            pass(false);
            ASSERT_EQ(control(newCard), "ok");
            break;
        case Act::ReaderLost:
            ASSERT_EQ(control("unplug cards"), "ok");
            pass(true);
            break;
        }
        runOnWorker([&] { bottles_.handleRestWeight(source, true); });
        if (c.act == Act::ReaderLost) {
            ASSERT_EQ(control("plug cards"), "ok");
        }
        for (int settle = 0; settle < 4; ++settle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the port's own pause before it reopens
            wax::Clock::instance().advance(std::chrono::seconds(3));
            pass(true);
        }
        // The card in bottle 1 now, and bottle 2's, which nothing was drawn from.
        EXPECT_EQ(control("card file 1 0102"), swapped ? "ok b8 0b 00 00" : "ok 77 0b 00 00");
        EXPECT_EQ(cards()[2].rest_weight, swapped ? 3000u : 2935u);
        EXPECT_EQ(control("card file 2 0102"), "ok b8 0b 00 00");
        EXPECT_EQ(cards()[3].rest_weight, 3000u);
        if (swapped) {
            // The card the wax came from is charged once it is back.
            ASSERT_EQ(control(oldCard), "ok");
            pass(false);
            pass(true);
            EXPECT_EQ(control("card file 1 0102"), "ok 77 0b 00 00");
            EXPECT_EQ(cards()[2].rest_weight, 2935u);
        }
    }
}

// After the reader came back with the door shut, the cards whose amounts are unknown are read; a switch asked while
// the bottle in use waits for its read (a feeding thread finding it not usable yet) leaves it in use.
TEST_F(MaterialBottlesTest, ABottleInUseWaitingForItsReadIsNotLeft)
{
    pass(true);
    ASSERT_EQ(control("unplug cards"), "ok");
    pass(true);
    pass(false);
    ASSERT_EQ(control("card insert 2 TRKA5200 3000 SUP000000000071 20260101 3000"), "ok");
    pass(true);
    ASSERT_EQ(bottles_.supportInUse(), 3);
    ASSERT_EQ(control("plug cards"), "ok");
    QMetaObject::Connection feeder = QObject::connect(&form_, &MsgForm::messageShown, &form_,
                                                      [this](QString, QString text, int, int, QString) {
                                                          if (text == QStringLiteral("更新第2个墨瓶"))
                                                              bottles_.switchSupBottle();
                                                      });
    for (int settle = 0; settle < 20 && !bottles_.amountKnown(3); ++settle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the port's own pause before it reopens
        pass(true);
    }
    QObject::disconnect(feeder);
    EXPECT_TRUE(bottles_.usable(2));
    EXPECT_TRUE(bottles_.usable(3));
    EXPECT_EQ(bottles_.supportInUse(), 3);
}

// The door as the machine reports it over the bus.
using MaterialBottlesDoorTest = MaterialBottlesTest;

TEST_F(MaterialBottlesDoorTest, ADoorCycleOnTheMachineReadsTheCardsOnce)
{
    ASSERT_TRUE(sim_->connectBus());
    MaterialBottles bottles(reader_, sender_);
    ASSERT_EQ(control("set door 0"), "ok");
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<int> passes{0};
    std::thread watch([&] {
        while (!stop) {
            bottles.cardWatchPass();
            ++passes;
        }
        finished = true;
    });
    // Real time is only a guard here: the passes and the door decide.
    auto waitFor = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 6000 && !done(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    };
    EXPECT_TRUE(waitFor([&] { return passes > 2; }));
    EXPECT_TRUE(answerer_.shown().isEmpty());

    ASSERT_EQ(control("set door 1"), "ok");
    EXPECT_TRUE(waitFor([&] { return bottles.doorClosed(); }));
    const int after = passes;
    EXPECT_TRUE(waitFor([&] { return passes > after + 2; }));
    stop = true;
    EXPECT_TRUE(waitFor([&] { return finished.load(); }));
    watch.join();

    const auto shown = answerer_.shown();
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[3].text, QStringLiteral("更新第4个墨瓶"));
    // One progress message per channel, then the release.
    EXPECT_EQ(sender_.sentTitles(),
              (QStringList{QStringLiteral("00000003"), QStringLiteral("00000003"), QStringLiteral("00000003"),
                           QStringLiteral("00000003"), QStringLiteral("00000000")}));
    EXPECT_FALSE(form_.isUp());
    EXPECT_EQ(logCount(QStringLiteral("card[4]=STR202601010004 3000/3000")), 1);
    std::uint8_t s = 0, p = 0;
    EXPECT_STREQ(bottles.getCards(s, p)[3].serial, "SUP202601010002");
}

} // namespace
