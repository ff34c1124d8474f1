// The material page: slot states and gauges from the card table, the activation dialogue's table and buttons, and
// the switch of the bottle in use; a picture of the four slot states and one of the dialogue.
#include "Screenshot.h"

#include "ui/MaterialForm.h"
#include "ui/MsgForm.h"
#include "machine/MaterialBottles.h"

#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

// The record starts zeroed and at most size - 1 bytes are copied, so both texts stay terminated; a
// longer one is cut.
CardRecord card(const char* type, std::int32_t nominal, const char* serial, std::uint32_t rest)
{
    CardRecord record{};
    std::memcpy(record.typeCode, type, std::min(std::strlen(type), sizeof record.typeCode - 1));
    record.nominalWeight = nominal;
    std::memcpy(record.serial, serial, std::min(std::strlen(serial), sizeof record.serial - 1));
    record.rest_weight = rest;
    return record;
}

// The fixture is the page's card table: the cards it holds, the bottles in use, the switches asked for.
class MaterialFormTest : public testing::Test, public BottleTable {
protected:
    // Bottle numbers are indexes into the cards, while the widget names count one higher: card 2
    // is shown by label_status_3, and structure bottle 4 by slot 5.
    Cards getCards(std::uint8_t& structure, std::uint8_t& support) const override
    {
        structure = structureInUse_;
        support = supportInUse_;
        return cards_;
    }
    // Logs the request, structure first, and then adopts it, so that the next getCards() reports
    // the new bottles as the page expects after a switch.
    void setBottlesInUse(std::uint8_t structure, std::uint8_t support) override
    {
        switches_.append({structure, support});
        structureInUse_ = structure;
        supportInUse_ = support;
    }
    // No fault and a known amount for every card, so that the tests depend only on the card
    // contents and the bottles in use.
    QString faultText(int) const override { return QString(); }
    bool amountKnown(int) const override { return true; }

    void SetUp() override
    {
        // Records what each message showed and then answers it in place of an operator. The lambda
        // holds this fixture while the form outlives it, which is why TearDown() must disconnect.
        connect_ = QObject::connect(Singleton<MsgForm>::instance(), &MsgForm::messageShown,
                                    [this](QString, QString text, int icon, int btn, QString key) {
                                        shown_ = {text, icon, btn, key};
                                        // With 0 the message stays up, and the test itself has to
                                        // close it.
                                        if (answer_ == 0)
                                            return;
                                        // Queued so that the click comes after the signal has been
                                        // handled, while the page waits for an answer. answer_ is
                                        // read again when the timer fires.
                                        QTimer::singleShot(0, [this] {
                                            MsgForm* form = Singleton<MsgForm>::instance();
                                            if (answer_ == PromptButton::kYes)
                                                form->on_pushButton_Yes_clicked();
                                            else
                                                form->on_pushButton_close_clicked();
                                        });
                                    });
        // As the page's first show does.
        page_.buildWidgets();
    }
    void TearDown() override { QObject::disconnect(connect_); }
    // findChild() gives null for an unknown name, and state() and type() use the result unchecked.
    // They need the widgets built and a slot from 3 to 6.
    QLabel* label(const QString& name) { return page_.findChild<QLabel*>(name); }
    QProgressBar* bar(int slot) { return page_.findChild<QProgressBar*>(QStringLiteral("progressBar_%1").arg(slot)); }
    QPushButton* button(int slot) { return page_.findChild<QPushButton*>(QStringLiteral("pushButton_%1").arg(slot)); }
    QString state(int slot) { return label(QStringLiteral("label_status_%1").arg(slot))->text(); }
    QString type(int slot) { return label(QStringLiteral("label_type_%1").arg(slot))->text(); }

    struct Shown {
        QString text;
        int icon = 0;
        int btn = 0;
        QString key;
    };
    // Zeroed records have no type code, so all slots start out as missing.
    MaterialBottles::Cards cards_{};
    std::uint8_t structureInUse_ = 5;
    std::uint8_t supportInUse_ = 3;
    QList<QPair<int, int>> switches_;
    // Closing is the default, so a test that forgets to choose an answer neither hangs on a
    // dialogue nor switches a bottle.
    int answer_ = PromptButton::kClose;
    Shown shown_;
    QMetaObject::Connection connect_;
    // Declared last because it is given this fixture as its card table: it is built after the
    // cards and bottle numbers and destroyed before them.
    MaterialForm page_{nullptr, this};
};

TEST_F(MaterialFormTest, FourSlotStatesAndTheirGauges)
{
    EXPECT_FALSE(button(3)->isEnabled()) << "nothing can be activated before the first refresh";
    cards_[2] = card("SUP-0001", 0, "202301150000001", 1500);  // installed; nominal 0 reads 3000
    cards_[3] = card("SUP-0001", 3000, "202302010000002", 10); // in use; below one per cent
    cards_[4] = card("STR-0002", 3000, "202303010000003", 0);  // installed, empty
    cards_[5] = card("", 0, "", 0);                            // missing
    // Structure bottle 4 is slot 5; support stays at its initial 3, which is slot 4.
    structureInUse_ = 4;
    page_.refresh();

    EXPECT_EQ(type(3), QStringLiteral("SUP-0001"));
    EXPECT_EQ(state(3), QStringLiteral("已安装"));
    EXPECT_EQ(bar(3)->maximum(), 3000);
    EXPECT_EQ(bar(3)->value(), 1500);
    EXPECT_EQ(state(4), QStringLiteral("使用中"));
    // The gauge runs in grams: 10 of 3000 is 0.33 per cent and is lifted to 30, one per cent of
    // 3000.
    EXPECT_EQ(bar(4)->value(), 30) << "a positive remainder below one per cent shows as one per cent";
    EXPECT_EQ(state(5), QStringLiteral("使用中"));
    // The lift applies only above zero; an empty bottle stays at 0 even while in use.
    EXPECT_EQ(bar(5)->value(), 0);
    EXPECT_TRUE(button(5)->isEnabled()) << "an empty bottle can still be chosen";
    EXPECT_EQ(type(6), QStringLiteral("未安装"));
    EXPECT_EQ(state(6), QStringLiteral("缺失"));
    // isHidden() tells whether the bar itself was hidden. isVisible() would be false for every bar
    // here, because the page has not been shown yet.
    EXPECT_TRUE(bar(6)->isHidden());
    EXPECT_FALSE(button(6)->isEnabled());

    // Moving the structure number from 4 to 5 swaps the states of slots 5 and 6; the empty bottle
    // in slot 5 still counts as installed.
    structureInUse_ = 5;
    cards_[5] = card("STR-0002", 3000, "202304010000004", 2400);
    page_.refresh();
    EXPECT_EQ(state(5), QStringLiteral("已安装"));
    EXPECT_EQ(state(6), QStringLiteral("使用中"));
    // Back to the first arrangement, so that the picture has installed, in use, empty and missing
    // side by side.
    cards_[5] = card("", 0, "", 0);
    structureInUse_ = 4;
    page_.refresh();
    page_.show();
    EXPECT_EQ(compareWithReference(page_, QStringLiteral("material_four_states")), QString());
}

TEST_F(MaterialFormTest, TheFirstShowBuildsThePageWithTheCardsOfThatMoment)
{
    // A page of its own is needed, since SetUp() has already built the widgets of page_.
    MaterialForm page(nullptr, this); // the home page refreshes it every few seconds before it is ever shown
    page.refresh();
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("label_status_3")), nullptr);
    // Set after the refresh, so the values below can come only from show() reading the table
    // itself.
    cards_[2] = card("SUP-0001", 3000, "202301150000001", 1500);
    page.show();
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("label_status_3"))->text(), QStringLiteral("已安装"));
    EXPECT_EQ(page.findChild<QProgressBar*>(QStringLiteral("progressBar_3"))->value(), 1500);
}

TEST_F(MaterialFormTest, TheDialogueShowsTheCardAndActivatesOnlyOnYes)
{
    cards_[2] = card("SUP-0001", 0, "202301150000001", 1500);
    cards_[3] = card("SUP-0001", 3000, "202302010000002", 10);
    page_.refresh();

    // Yes is answered although this dialogue offers only Close, which shows that the details of
    // the bottle in use cannot lead to a switch.
    answer_ = PromptButton::kYes;
    button(4)->click(); // the bottle in use: details only
    EXPECT_EQ(shown_.btn, PromptButton::kClose);
    EXPECT_EQ(shown_.key, QStringLiteral("MaterialForm"));
    EXPECT_EQ(shown_.icon, 1);
    const QString table = shown_.text;
    // The angle brackets pin down the whole cell; a bare 1% would also match 51%.
    EXPECT_TRUE(table.contains(QStringLiteral(">1%<"))) << table.toStdString();
    EXPECT_TRUE(table.contains(QStringLiteral(">10/3000 g<")));
    // Serial 20230201..., five years on.
    EXPECT_TRUE(table.contains(QStringLiteral(">2028-02-01<")));
    EXPECT_TRUE(switches_.isEmpty());

    answer_ = PromptButton::kClose;
    button(3)->click();
    EXPECT_EQ(shown_.btn, PromptButton::kYesNo);
    MsgForm* overlay = Singleton<MsgForm>::instance();
    // The captions are set on the shared form and are still there after the dialogue has closed,
    // so they can be read now.
    EXPECT_EQ(overlay->findChild<QPushButton*>(QStringLiteral("pushButton_Yes"))->text(), QStringLiteral("激活"));
    EXPECT_EQ(overlay->findChild<QPushButton*>(QStringLiteral("pushButton_No"))->text(), QStringLiteral("关闭"));
    const QString text = shown_.text;
    // A nominal weight of 0 counts as 3000 here as well: 1500 of 3000 makes 50%.
    for (const char* cell : {">已安装<", ">SUP-0001<", ">2028-01-15<", ">202301150000001<", ">50%<", ">1500/3000 g<"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(cell))) << cell;
    EXPECT_TRUE(switches_.isEmpty()) << "closing switches nothing";

    answer_ = PromptButton::kYes;
    button(3)->click();
    ASSERT_EQ(switches_.size(), 1);
    EXPECT_EQ(switches_[0], qMakePair(5, 2)) << "support card 2 in use, structure unchanged";
    // The test calls no refresh() after the click, so the page has updated its slots by itself
    // after the switch.
    EXPECT_EQ(state(3), QStringLiteral("使用中"));
    EXPECT_EQ(state(4), QStringLiteral("已安装"));

    // The eight digits name month 13, which is no date.
    cards_[4] = card("STR-0002", 3000, "20231301", 100); // no valid date: no expiry
    page_.refresh();
    button(5)->click();
    // Slot 5 is card 4. The 2 is the support bottle activated above, not the initial 3.
    EXPECT_EQ(switches_.last(), qMakePair(4, 2)) << "a structure card keeps the support bottle in use";
    EXPECT_TRUE(shown_.text.contains(QStringLiteral("<td align=\"right\"></td>"))) << "no expiry date";
}

TEST_F(MaterialFormTest, ActivationDialoguePicture)
{
    cards_[2] = card("SUP-0001", 0, "202301150000001", 1500);
    page_.refresh();
    MsgForm* overlay = Singleton<MsgForm>::instance();
    // Keeps the connected handler from closing the dialogue before its picture is taken.
    answer_ = 0;
    // Stays in place if the timer callback never runs, so that the test then fails instead of
    // passing unseen.
    QString difference = QStringLiteral("not shown");
    // Armed before the click, because click() does not return while the dialogue is open. The
    // callback runs during that wait and must close the form to let the test continue.
    QTimer::singleShot(0, [&] {
        difference = compareWithReference(*overlay, QStringLiteral("material_activation"));
        overlay->on_pushButton_close_clicked();
    });
    button(3)->click();
    EXPECT_EQ(difference, QString());
}

// Needs no fixture, as expiryDate() is called without a page and depends only on the serial's
// first eight characters.
TEST(MaterialExpiry, FiveYearsAfterTheSerialsDate)
{
    EXPECT_EQ(MaterialForm::expiryDate(QStringLiteral("202301150000001")), QStringLiteral("2028-01-15"));
    // 2025 has no 29 February, so the date falls back to the 28th.
    EXPECT_EQ(MaterialForm::expiryDate(QStringLiteral("202002290000001")), QStringLiteral("2025-02-28"));
    // Seven digits are too few for a date; the next serial is long enough but has letters where
    // the date belongs. Both give no expiry.
    EXPECT_EQ(MaterialForm::expiryDate(QStringLiteral("2023011")), QString());
    EXPECT_EQ(MaterialForm::expiryDate(QStringLiteral("ABCDEFGH0000001")), QString());
}

} // namespace
