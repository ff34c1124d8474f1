#include "core/SteadyPaletteStyle.h"

#include <QStyleOption>

#include <utility>

namespace {

uint lookHash(const QPalette& palette)
{
    uint hash = 0;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const QBrush& brush = palette.brush(QPalette::ColorGroup(group), QPalette::ColorRole(role));
            hash = hash * 31 + uint(brush.style());
            hash = hash * 31 + uint(brush.color().rgba());
        }
    return hash;
}

// While it lives, the option carries the steady palette of its look; its own palette is put back when it ends.
// The options a style is handed are the drawing widget's own copies, made for this one drawing.
class SteadyPaletteOn {
public:
    SteadyPaletteOn(const SteadyPaletteStyle& style, const QStyleOption* option)
        : option_(const_cast<QStyleOption*>(option))
    {
        if (!option_)
            return;
        QPalette steady = style.steady(option_->palette);
        if (steady.cacheKey() == option_->palette.cacheKey()) {
            option_ = nullptr;
            return;
        }
        own_ = std::exchange(option_->palette, steady);
    }
    ~SteadyPaletteOn()
    {
        if (option_)
            option_->palette = own_;
    }
    SteadyPaletteOn(const SteadyPaletteOn&) = delete;
    SteadyPaletteOn& operator=(const SteadyPaletteOn&) = delete;

private:
    QStyleOption* option_;
    QPalette own_;
};

} // namespace

SteadyPaletteStyle::SteadyPaletteStyle(QStyle* base) : QProxyStyle(base)
{
}

QPalette SteadyPaletteStyle::steady(const QPalette& palette) const
{
    const uint hash = lookHash(palette);
    for (const Look& look : std::as_const(looks_))
        // Which roles were set apart from the defaults counts too: a style may draw differently by it.
        if (look.hash == hash && look.palette.resolve() == palette.resolve() && look.palette == palette)
            return look.palette;
    if (looks_.size() < kKeptLooks)
        looks_.append({hash, palette});
    return palette;
}

void SteadyPaletteStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const
{
    const SteadyPaletteOn steady(*this, option);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SteadyPaletteStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                     const QWidget* widget) const
{
    const SteadyPaletteOn steady(*this, option);
    QProxyStyle::drawControl(element, option, painter, widget);
}

void SteadyPaletteStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                            QPainter* painter, const QWidget* widget) const
{
    const SteadyPaletteOn steady(*this, option);
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}
