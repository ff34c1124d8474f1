#include "ui/UiResources.h"

#include <QFont>
#include <QString>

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
