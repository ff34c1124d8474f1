#pragma once
// The application's style: the platform's own, drawing every control under one palette per look. Under style sheets
// each paint of a button hands the style a palette copied and changed anew (its light and dark shades worked out
// again from the sheet's background), equal in every colour to the last one yet with a new identity. The base style
// keeps the pictures it draws of button frames and other panels in Qt's pixmap cache under that identity, so each
// such paint (a tap on a button, a message shown) left a new picture there that no later paint found again, and the
// cache grew with every job up to its bound of megabytes. Here a palette equal to one seen before is replaced by that
// one before the base style draws, so the base style finds its pictures again; what is drawn is the same.

#include <QPalette>
#include <QProxyStyle>
#include <QVector>

class SteadyPaletteStyle : public QProxyStyle {
public:
    // Draws with `base`, or with the platform's default style when null (the style takes ownership of `base`).
    explicit SteadyPaletteStyle(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    // The palette kept for `palette`'s look: the first palette seen with the same brushes in every group and role
    // (and the same roles set apart from the defaults).
    // Palettes of as many looks as kKeptLooks are kept; beyond them a new look is drawn under its own palette.
    QPalette steady(const QPalette& palette) const;

    static constexpr int kKeptLooks = 64;

private:
    struct Look {
        uint hash;
        QPalette palette;
    };
    mutable QVector<Look> looks_;
};
