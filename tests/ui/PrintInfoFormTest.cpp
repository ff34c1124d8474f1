// The model detail page: values from the model file's ini text (the print mode under the key the queue uses),
// the view picture, the start button only for an idle printer, and its picture.
#include "ModelFiles.h"
#include "Screenshot.h"

#include "ui/ModelPictureLoader.h"
#include "ui/MsgForm.h"
#include "ui/PrintInfoForm.h"
#include "boards/PrintStatus.h"

#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// The model files are found relative to the working folder, so each test runs inside a temporary
// one with its own model folder.
class PrintInfoFormTest : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = QDir::currentPath();
        QDir(folder_.path()).mkpath(QStringLiteral("run/model"));
        QDir::setCurrent(folder_.filePath(QStringLiteral("run")));
    }
    void TearDown() override
    {
        // The print state is shared by the whole process; left at Printing it would block the
        // start in the next test.
        PrintStatus::setState(PrintState::Idle);
        // Must happen before the temporary folder is removed with the fixture, or the process
        // would be left in a deleted folder.
        QDir::setCurrent(previous_);
    }
    QString text(PrintInfoForm& page, const char* name)
    {
        return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
    }
    QTemporaryDir folder_;
    QString previous_;
};

// Hours and minutes, with the seconds cut off: 3725.9 s is 1 h 2 min 5.9 s, shown as 01:02. Hours
// have at least two digits and don't wrap into days, so 360000 s is 100:00.
TEST(PrintInfoFormTexts, PrintTime)
{
    EXPECT_EQ(PrintInfoForm::printTimeText(3725.9), QStringLiteral("01:02"));
    EXPECT_EQ(PrintInfoForm::printTimeText(360000), QStringLiteral("100:00"));
    EXPECT_EQ(PrintInfoForm::printTimeText(0), QStringLiteral("00:00"));
}

TEST_F(PrintInfoFormTest, ShowsTheModelFilesValuesAndStartsOnlyFromAnIdlePrinter)
{
    writePictureModel(QStringLiteral("model/gear.mrv"),
                      "[General]\nprintTime=3725.9\nmodelMaterial=12.34\nsupportMaterial=5\nlayerCnt=420\n"
                      "extentX=10\nextentY=20.25\nextentZ=30\nPrintModeName=Fine\n");
    QWidget host;
    host.resize(600, 770);
    auto* page = new PrintInfoForm(&host);
    // Takes the bare file name; the model folder is added by the page's side, not by the caller.
    page->showModelInfo(QStringLiteral("gear.mrv"));
    host.show();
    EXPECT_EQ(text(*page, "label_modelName"), QStringLiteral("gear.mrv"));
    EXPECT_EQ(text(*page, "label_printTime"), QStringLiteral("01:02"));
    EXPECT_EQ(text(*page, "label_structMaterial"), QStringLiteral("12.3 g"));
    EXPECT_EQ(text(*page, "label_supportMaterial"), QStringLiteral("5.0 g"));
    EXPECT_EQ(text(*page, "label_modelLayer"), QStringLiteral("420"));
    // 20.25 has to become 20.3. Formatting that rounds exact halves to the even digit would give
    // 20.2.
    EXPECT_EQ(text(*page, "label_modelVolume"), QStringLiteral("10.0 x 20.3 x 30.0"));
    EXPECT_EQ(text(*page, "label_printModel"), QStringLiteral("Fine"));
    EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("label_Image"))->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(page->findChild<QPushButton*>(QStringLiteral("pushButton_printImage"))->isEnabled());
    EXPECT_EQ(compareWithReference(*page, QStringLiteral("detail_page")), QString());

    PrintStatus::setState(PrintState::Printing);
    // The button follows the print state at the time the page is filled, so the page is filled
    // again after the change.
    page->showModelInfo(QStringLiteral("gear.mrv"));
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("pushButton_printImage"))->isEnabled());
    // A click that still arrives (the printer left idle after the page was filled) starts nothing, and says why.
    page->on_pushButton_printImage_clicked();
    EXPECT_EQ(PrintStatus::state(), PrintState::Printing);
    EXPECT_TRUE(Singleton<MsgForm>::instance()->isUp());
    // The message names the model without its .mrv ending, while the page's label keeps it.
    EXPECT_EQ(Singleton<MsgForm>::instance()->shownText(), QStringLiteral("正在打印，模型 gear 不能开始"));
    Singleton<MsgForm>::instance()->closeWithResult(0);
}

TEST_F(PrintInfoFormTest, AModelThatCannotBeReadShowsItsNameAndStartsNothing)
{
    QWidget host;
    auto* page = new PrintInfoForm(&host);
    page->showModelInfo(QStringLiteral("missing.mrv"));
    EXPECT_EQ(text(*page, "label_modelName"), QStringLiteral("missing.mrv"));
    // An unreadable model leaves the time empty, so it can't be taken for a real 00:00.
    EXPECT_TRUE(text(*page, "label_printTime").isEmpty());
    // Pictures are decoded on another thread; waiting here makes sure the label holds its final
    // picture.
    ModelPictureLoader::settle();
    const QImage picture = page->findChild<QLabel*>(QStringLiteral("label_Image"))->pixmap(Qt::ReturnByValue).toImage();
    ASSERT_FALSE(picture.isNull());
    // Alpha 0 in the middle means a transparent pixmap: the label is filled, but with nothing to
    // see.
    EXPECT_EQ(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 0) << "no picture, only the blank";
    page->on_pushButton_printImage_clicked(); // the slicer refuses the model: no questions, no start
    EXPECT_TRUE(Singleton<MsgForm>::instance()->isUp()) << "the operator is told which model and why";
    EXPECT_EQ(Singleton<MsgForm>::instance()->shownText(), QStringLiteral("模型 missing 的打印参数无法读取，不能打印"));
    Singleton<MsgForm>::instance()->closeWithResult(0);
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle);
}

} // namespace
