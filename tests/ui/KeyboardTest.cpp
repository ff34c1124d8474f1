// The on-screen keyboard typing into a focused field: case and special-character modes, function keys, symbols, and
// its look in the three modes.
#include "Screenshot.h"

#include "ui/Keyboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A bound that only keeps a broken run from hanging: the window system answers as soon as it can.
constexpr int kWindowNetMs = 60000;

using Vokra::KeyButton;
using Vokra::Keyboard;

// Row and position (both from 1) of a key on the keyboard.
constexpr int kRowStart[] = {0, 10, 19, 28};

class KeyboardTest : public testing::Test {
protected:
    KeyboardTest()
    {
        auto* layout = new QVBoxLayout(&host_);
        field_ = new QLineEdit(&host_);
        layout->addWidget(field_);
        keyboard_ = new Keyboard(&host_);
        keyboard_->setGeometry(0, 100, 595, 280);
        host_.resize(600, 400);
        host_.show();
        QApplication::setActiveWindow(&host_);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host_, kWindowNetMs));
        field_->setFocus();
        keys_ = keyboard_->findChildren<KeyButton*>();
    }

    KeyButton* key(int row, int position) const { return keys_.at(kRowStart[row - 1] + position - 1); }
    void press(int row, int position) { QTest::mouseClick(key(row, position), Qt::LeftButton); }

    QWidget host_;
    QLineEdit* field_ = nullptr;
    Keyboard* keyboard_ = nullptr;
    QList<KeyButton*> keys_;
};

TEST_F(KeyboardTest, TypesCaseAndDigitsAndDeletes)
{
    ASSERT_EQ(keys_.size(), 32);
    press(3, 1); // caps lock
    press(2, 1); // A
    press(3, 1);
    press(3, 6); // b
    press(4, 1); // ?123
    press(1, 1); // 1
    EXPECT_EQ(field_->text(), QStringLiteral("Ab1"));
    EXPECT_EQ(QApplication::focusWidget(), field_) << "a key press must not take the focus";
    press(3, 9); // backspace
    EXPECT_EQ(field_->text(), QStringLiteral("Ab"));

    QSignalSpy finished(field_, &QLineEdit::returnPressed);
    press(4, 4); // enter
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(KeyboardTest, SymbolKeysSendTheirTextAndCapsLockLeavesThemAlone)
{
    press(4, 1);
    press(3, 1); // caps lock while the special characters show: nothing changes
    EXPECT_EQ(key(2, 7)->text(), QStringLiteral("&&"));
    struct Case {
        int row, position;
        int code;
        const char* text;
    };
    const Case cases[] = {
        {2, 1, Qt::Key_unknown, "~"},    {2, 7, Qt::Key_unknown, "&"}, {2, 3, Qt::Key_At, "@"},
        {3, 3, Qt::Key_ParenRight, ")"}, {3, 5, Qt::Key_unknown, "_"}, {3, 6, Qt::Key_unknown, ":"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key(c.row, c.position)->currentMode().key, c.code) << c.text;
        EXPECT_EQ(key(c.row, c.position)->currentMode().value, QString::fromLatin1(c.text));
    }
    field_->clear();
    for (const Case& c : cases)
        press(c.row, c.position);
    EXPECT_EQ(field_->text(), QStringLiteral("~&@)_:"));
    press(4, 1); // back to the case in force before: lower
    press(1, 1);
    press(4, 2); // space
    press(4, 3); // period
    EXPECT_EQ(field_->text(), QStringLiteral("~&@)_:q ."));
}

TEST_F(KeyboardTest, WithoutAFocusWidgetNothingIsSent)
{
    field_->clearFocus();
    host_.setFocus();
    QApplication::setActiveWindow(nullptr);
    press(1, 1);
    EXPECT_TRUE(field_->text().isEmpty());
}

TEST_F(KeyboardTest, ScreenshotsOfTheThreeModes)
{
    EXPECT_EQ(compareWithReference(*keyboard_, QStringLiteral("keyboard_lower")), QString());
    press(3, 1);
    EXPECT_EQ(compareWithReference(*keyboard_, QStringLiteral("keyboard_upper")), QString());
    press(4, 1);
    EXPECT_EQ(compareWithReference(*keyboard_, QStringLiteral("keyboard_special")), QString());
}

} // namespace
