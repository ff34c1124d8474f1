#include "core/ConfigAccessors.h"

#include "core/DamagedFiles.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QStringList>

void loadConfigurationFiles()
{
    Singleton<SysConfig>::instance();
    Singleton<UseInfoConfig>::instance();
    Singleton<InkConfig>::instance();
    Singleton<AirConfig>::instance();
    Singleton<FanConfig>::instance();
    Singleton<MachineNameConfig>::instance();
    Singleton<MaterialsConfig>::instance();
    Singleton<SettingsConfig>::instance();
    Singleton<StylesConfig>::instance();
    emailConfig();
    // Named once here, where the other files are: the feeding that finds no level for a head just leaves it.
    InkConfig* ink = Singleton<InkConfig>::instance();
    if (ink->problem().isEmpty())
        if (const QString missing = missingFullLevels(*ink); !missing.isEmpty())
            reportFileLeftInPlace(ink->fileName(), missing);
}

QString missingFullLevels(JsonConfig& ink)
{
    return missingFullLevels(ink.object());
}

QString missingFullLevels(const QJsonObject& ink)
{
    const QJsonObject full = ink.value(QStringLiteral("NozzleFullValue")).toObject();
    QStringList missing;
    for (int head = 1; head <= 3; ++head)
        for (int level : {1, 3}) {
            const QString member = QStringLiteral("Nozzle%1_%2").arg(head).arg(level);
            if (!full.value(member).isDouble())
                missing << member;
        }
    if (missing.isEmpty())
        return QString();
    return QCoreApplication::translate("MachineFiles", QT_TRANSLATE_NOOP("MachineFiles", "“NozzleFullValue” 缺少 %1"))
        .arg(missing.join(QStringLiteral(", ")));
}
