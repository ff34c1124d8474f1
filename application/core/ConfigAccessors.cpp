/*
 * Creates the configuration singletons at the start and then checks the ink settings for the
 * heads' full levels. Both forms of missingFullLevels end in the one taking a QJsonObject, which
 * gets its member names from fullLevelName.
 */
#include "core/ConfigAccessors.h"

#include "core/DamagedFiles.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QStringList>

#include <array>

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
    // An ink file that already has a problem gets no second report about its levels.
    if (ink->problem().isEmpty())
        if (const QString missing = missingFullLevels(*ink); !missing.isEmpty())
            reportFileLeftInPlace(ink->fileName(), missing);
}

QString missingFullLevels(JsonConfig& ink)
{
    return missingFullLevels(ink.object());
}

QString fullLevelName(int head, bool structure)
{
    const auto named = [](int h, bool s) { return QStringLiteral("Nozzle%1_%2").arg(h).arg(s ? 3 : 1); };
    // The order must match the index below: head 2 with structure gives (2 - 1) * 2 + 1 = 3,
    // "Nozzle2_3".
    static const std::array<QString, 6> kNames = {named(1, false), named(1, true),  named(2, false),
                                                  named(2, true),  named(3, false), named(3, true)};
    // Any other head would index outside the array, so its name is built on each call.
    if (head < 1 || head > 3)
        return named(head, structure);
    return kNames[static_cast<std::size_t>((head - 1) * 2 + (structure ? 1 : 0))];
}

QString missingFullLevels(const QJsonObject& ink)
{
    // If this member is absent or no object, toObject gives an empty one and all six names are
    // listed.
    const QJsonObject full = ink.value(QStringLiteral("NozzleFullValue")).toObject();
    QStringList missing;
    for (int head = 1; head <= 3; ++head)
        for (int level : {1, 3}) {
            // A level written as quoted text counts as missing too.
            const QString member = fullLevelName(head, level == 3);
            if (!full.value(member).isDouble())
                missing << member;
        }
    if (missing.isEmpty())
        return QString();
    return QCoreApplication::translate("MachineFiles", QT_TRANSLATE_NOOP("MachineFiles", "“NozzleFullValue” 缺少 %1"))
        .arg(missing.join(QStringLiteral(", ")));
}
