// The application's style: a push button under a style sheet, painted again and again, reaches the platform's style
// under one palette (so the pictures that style keeps of its frame are found again), and looks exactly as under
// the platform's style alone.
#include "core/SteadyPaletteStyle.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QStyleFactory>
#include <QStyleOption>

#include <memory>

namespace {

// The platform's style, noting the palette each button frame is drawn under.
class FramePalettes : public QProxyStyle {
public:
    explicit FramePalettes(QSet<qint64>& keys)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), keys_(keys)
    {
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_PanelButtonCommand)
            keys_.insert(option->palette.cacheKey());
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    QSet<qint64>& keys_;
};

// The sheet the message overlay and the pages give their buttons: a transparent background over the native frame.
const char* const kSheet = "background-color: rgba(255, 255, 255, 0); color: rgb(255, 255, 255);";

struct ButtonCase {
    const char* name;
    bool flat;
    bool down;
    bool enabled;
};

std::unique_ptr<QPushButton> styledButton(QStyle* style, const ButtonCase& look)
{
    auto button = std::make_unique<QPushButton>(QStringLiteral("OK"));
    button->setStyle(style);
    button->setStyleSheet(QString::fromLatin1(kSheet));
    button->resize(71, 41);
    button->setFlat(look.flat);
    button->setDown(look.down);
    button->setEnabled(look.enabled);
    return button;
}

TEST(SteadyPaletteStyleTest, RepaintedButtonReachesTheStyleUnderOnePaletteAndLooksTheSame)
{
    const ButtonCase cases[] = {
        {"raised", false, false, true},
        {"pressed", false, true, true},
        {"flat pressed", true, true, true},
        {"disabled", false, false, false},
    };
    for (const ButtonCase& look : cases) {
        SCOPED_TRACE(look.name);
        QSet<qint64> plainKeys;
        QSet<qint64> steadyKeys;
        FramePalettes plain(plainKeys);
        SteadyPaletteStyle steady(new FramePalettes(steadyKeys));
        const auto plainButton = styledButton(&plain, look);
        const auto steadyButton = styledButton(&steady, look);
        QImage plainPicture;
        QImage steadyPicture;
        for (int paint = 0; paint < 3; ++paint) {
            plainPicture = plainButton->grab().toImage();
            steadyPicture = steadyButton->grab().toImage();
        }
        // Without it every paint is handed a palette of its own: the case shows what is mended.
        EXPECT_EQ(plainKeys.size(), 3);
        EXPECT_EQ(steadyKeys.size(), 1);
        EXPECT_EQ(steadyPicture, plainPicture);
    }
}

TEST(SteadyPaletteStyleTest, KeepsOnePalettePerLookUpToItsBound)
{
    SteadyPaletteStyle style;
    QPalette first(Qt::darkBlue);
    QPalette equal = first;
    equal.setColor(QPalette::Button, QColor(Qt::red));
    equal.setColor(QPalette::Button, first.color(QPalette::Button));
    ASSERT_NE(equal.cacheKey(), first.cacheKey());
    EXPECT_EQ(style.steady(first).cacheKey(), first.cacheKey());
    EXPECT_EQ(style.steady(equal).cacheKey(), first.cacheKey());

    QPalette other = first;
    other.setColor(QPalette::Disabled, QPalette::Light, QColor(1, 2, 3));
    EXPECT_EQ(style.steady(other).cacheKey(), other.cacheKey());
    EXPECT_EQ(style.steady(QPalette(other)).cacheKey(), other.cacheKey());

    // Beyond its bound a new look is drawn under the palette it came with.
    for (int look = 2; look < SteadyPaletteStyle::kKeptLooks; ++look)
        style.steady(QPalette(QColor(look, 0, 0)));
    const QPalette beyond(QColor(0, 200, 0));
    QPalette beyondAgain = beyond;
    beyondAgain.setColor(QPalette::Base, beyond.color(QPalette::Base).darker());
    beyondAgain.setColor(QPalette::Base, beyond.color(QPalette::Base));
    EXPECT_EQ(style.steady(beyond).cacheKey(), beyond.cacheKey());
    EXPECT_EQ(style.steady(beyondAgain).cacheKey(), beyondAgain.cacheKey());
    EXPECT_EQ(style.steady(equal).cacheKey(), first.cacheKey());
}

} // namespace
