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
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(width, 0)));
}
