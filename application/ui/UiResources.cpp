#include "ui/UiResources.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QString>

#include <algorithm>
#include <mutex>

// Q_INIT_RESOURCE must stand outside every namespace.
static void registerUiPictures()
{
    Q_INIT_RESOURCE(ui);
    Q_INIT_RESOURCE(tools_pages);
}

void initUiResources()
{
    static std::once_flag once;
    std::call_once(once, registerUiPictures);
}

void installUiFonts()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"));
    });
}

void setElidedText(QLabel* label, const QString& text)
{
    // The style sheet's font counts, and it is applied only when the label is polished.
    label->ensurePolished();
    const int width = label->contentsRect().width() - 2 * label->margin() - 2 * label->indent();
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(width, 0));
    // A label lays its text out left to right: a Hebrew or Arabic name's "…", a neutral mark, would go to the right,
    // beside the name's first word. Embedded as right-to-left text it ends where the name ends, on the left.
    if (text.isRightToLeft() && shown != text)
        label->setText(QChar(0x202B) + shown + QChar(0x202C));
    else
        label->setText(shown);
}
