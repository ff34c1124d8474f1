#include "core/ConfigTypes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

struct KeyType {
    const char* key;
    ValueType type;
};

struct FileTypes {
    const char* name;
    std::initializer_list<KeyType> keys;
    bool countersStartAgain = false;
    // Its numbers are read through JsonConfig::getNumber, as a float: a number a float cannot hold is read as
    // infinity or, when it is tiny, as 0.
    bool numbersReadAsFloat = false;
};

constexpr ValueType kNumber = ValueType::Number;
constexpr ValueType kWhole = ValueType::WholeNumber;
constexpr ValueType kText = ValueType::Text;
constexpr ValueType kFlag = ValueType::Flag;
constexpr ValueType kObject = ValueType::Object;

// Every key the printer itself reads, with the type its reader takes. Materials.json, Settings.json and
// Styles.json belong to the remote client alone and have no table.
const FileTypes kFiles[] = {
    {"Sys.json",
     {{"CheckDropMass", kNumber},    {"DotDropMass", kNumber},      {"ForwardStartPos", kNumber},
      {"ForwardYOffset1", kNumber},  {"ForwardYOffset2", kNumber},  {"ForwardYOffset3", kNumber},
      {"LevelSpeed", kNumber},       {"PullInkStack", kNumber},     {"ReverseStartPos", kNumber},
      {"ReverseYOffset1", kNumber},  {"ReverseYOffset2", kNumber},  {"ReverseYOffset3", kNumber},
      {"StartLayer", kNumber},       {"TopDropMass", kNumber},      {"WaveFormVoltage1", kNumber},
      {"WaveFormVoltage2", kNumber}, {"WaveFormVoltage3", kNumber}, {"XMoveSpeed", kNumber},
      {"XScrapEndPos", kNumber},     {"YCleanPos", kNumber},        {"ZStartPos", kNumber},
      {"xDaoMoPos", kNumber},        {"xPreDaoMo", kNumber},        {"xPressInkPos", kNumber},
      {"zDaoMoPos", kNumber},        {"zPreDaoMo", kNumber},        {"zPressScrapPos", kNumber}},
     false,
     true},
    {"UseInfo.json",
     {{"SystemTotalRunTime", kNumber},
      {"SystemSingleRunTime", kNumber},
      {"PowerOn", kText},
      {"PrintingTotalLayer", kNumber},
      {"PrintTotalTime", kNumber},
      {"UsedStructMaterialWeight", kNumber},
      {"UsedSupportMaterialWeight", kNumber}},
     true},
    {"Ink.json",
     {{"NozzleFullValue", kObject},
      {"NozzleFullValue,Nozzle1_1", kWhole},
      {"NozzleFullValue,Nozzle1_3", kWhole},
      {"NozzleFullValue,Nozzle2_1", kWhole},
      {"NozzleFullValue,Nozzle2_3", kWhole},
      {"NozzleFullValue,Nozzle3_1", kWhole},
      {"NozzleFullValue,Nozzle3_3", kWhole},
      {"PressTime", kWhole},
      {"StrFeedingTime", kWhole},
      {"StrValveInhaleTime", kWhole},
      {"SupFeedingTime", kWhole},
      {"SupValveInhaleTime", kWhole}}},
    {"Air.json",
     {{"PosPressure", kWhole},
      {"NegSorce", kWhole},
      {"NegSorceOffset", kWhole},
      {"NegPumpSpeed1", kWhole},
      {"NegPumpSpeed2", kWhole},
      {"NegPumpSpeed3", kWhole},
      {"NegPumpSpeed4", kWhole},
      {"NegPumpSpeed5", kWhole},
      {"NegPumpSpeed6", kWhole},
      {"Nozzle1Str1", kWhole},
      {"Nozzle1Str2", kWhole},
      {"Nozzle1Str3", kWhole},
      {"Nozzle1Sup1", kWhole},
      {"Nozzle1Sup2", kWhole},
      {"Nozzle1Sup3", kWhole},
      {"StrValve", kWhole},
      {"SupValve", kWhole}}},
    {"Fan.json",
     {{"Nozzle1Fan", kObject},
      {"Nozzle1Fan,top2Temp", kNumber},
      {"Nozzle1Fan,top2Rpm", kNumber},
      {"Nozzle1Fan,top1Temp", kNumber},
      {"Nozzle1Fan,top1Rpm", kNumber},
      {"Nozzle1Fan,norTemp", kNumber},
      {"Nozzle1Fan,norRpm", kNumber},
      {"Nozzle1Fan,low1Temp", kNumber},
      {"Nozzle1Fan,low1Rpm", kNumber},
      {"Nozzle1Fan,low2Rpm", kNumber},
      {"Nozzle2Fan", kObject},
      {"Nozzle2Fan,top2Temp", kNumber},
      {"Nozzle2Fan,top2Rpm", kNumber},
      {"Nozzle2Fan,top1Temp", kNumber},
      {"Nozzle2Fan,top1Rpm", kNumber},
      {"Nozzle2Fan,norTemp", kNumber},
      {"Nozzle2Fan,norRpm", kNumber},
      {"Nozzle2Fan,low1Temp", kNumber},
      {"Nozzle2Fan,low1Rpm", kNumber},
      {"Nozzle2Fan,low2Rpm", kNumber},
      {"Nozzle3Fan", kObject},
      {"Nozzle3Fan,top2Temp", kNumber},
      {"Nozzle3Fan,top2Rpm", kNumber},
      {"Nozzle3Fan,top1Temp", kNumber},
      {"Nozzle3Fan,top1Rpm", kNumber},
      {"Nozzle3Fan,norTemp", kNumber},
      {"Nozzle3Fan,norRpm", kNumber},
      {"Nozzle3Fan,low1Temp", kNumber},
      {"Nozzle3Fan,low1Rpm", kNumber},
      {"Nozzle3Fan,low2Rpm", kNumber},
      {"TopFan", kObject},
      {"TopFan,top2Temp", kNumber},
      {"TopFan,top2Rpm", kNumber},
      {"TopFan,top1Temp", kNumber},
      {"TopFan,top1Rpm", kNumber},
      {"TopFan,norTemp", kNumber},
      {"TopFan,norRpm", kNumber},
      {"TopFan,low1Temp", kNumber},
      {"TopFan,low1Rpm", kNumber},
      {"TopFan,low2Rpm", kNumber}},
     false,
     true},
    {"MachineName.json",
     {{"Name", kText}, {"Material", kText}, {"Precision", kText}, {"Volume", kText}, {"Style", kText}}},
    {"email.json",
     {{"Host", kText},
      {"From", kText},
      {"Password", kText},
      {"Cc", kText},
      {"SslOnConnect", kFlag},
      {"Ink", kFlag},
      {"Maintain", kFlag},
      {"PrintStop", kFlag},
      {"Error", kFlag}}},
    // The maintenance plan: the day each task was last done. The page writes 50 entries and uses the first 12.
    {"MaintainPlan.json",
     {{"0", kText},  {"1", kText},  {"2", kText},  {"3", kText},  {"4", kText},  {"5", kText},  {"6", kText},
      {"7", kText},  {"8", kText},  {"9", kText},  {"10", kText}, {"11", kText}, {"12", kText}, {"13", kText},
      {"14", kText}, {"15", kText}, {"16", kText}, {"17", kText}, {"18", kText}, {"19", kText}, {"20", kText},
      {"21", kText}, {"22", kText}, {"23", kText}, {"24", kText}, {"25", kText}, {"26", kText}, {"27", kText},
      {"28", kText}, {"29", kText}, {"30", kText}, {"31", kText}, {"32", kText}, {"33", kText}, {"34", kText},
      {"35", kText}, {"36", kText}, {"37", kText}, {"38", kText}, {"39", kText}, {"40", kText}, {"41", kText},
      {"42", kText}, {"43", kText}, {"44", kText}, {"45", kText}, {"46", kText}, {"47", kText}, {"48", kText},
      {"49", kText}}},
    // The mark of a running print job, as JobRecord writes it.
    {"printjob.json",
     {{"ModelName", kText},
      {"StartTime", kText},
      {"EndTime", kText},
      {"SupWax", kNumber},
      {"StrWax", kNumber},
      {"PrintLayer", kWhole},
      {"SumLayer", kWhole},
      {"StrWaxSn", kText},
      {"SupWaxSn", kText},
      {"PrintMode", kText},
      {"Volume", kText},
      {"modelMaterialName", kText},
      {"ReplacedLayers", kText},
      {"QueueStatus", kWhole},
      {"Icon", kText},
      {"UsageLayers", kNumber},
      {"UsageHours", kNumber},
      {"MayHavePrintedMore", kFlag},
      // Written only when the layer counter went past the mark.
      {"CountedLayers", kWhole},
      {"Check", kText}}},
};

// The bounds of the numbers the machine acts on: what lies outside them drives an axis past its travel or reads as
// a count that never was. Keys without a row here are only typed.
struct KeyBound {
    const char* file;
    const char* key;
    double least;
    double most;
};
constexpr double kNoMost = std::numeric_limits<double>::max();
// The largest number a float holds: a drop mass is read as one.
constexpr double kFloatMost = std::numeric_limits<float>::max();
// Speeds and X positions are read as a float and cut to the int the motion node takes: the largest float below
// 2^31 is the last one that conversion holds.
constexpr double kIntOfFloatMost = 2147483520.0;
// The feeding and press times go to their nodes as one byte each.
constexpr double kByteMost = 255;
// The Z axis travels from 0 to 145000 micrometres (the platform's lowest point, where the cleaning parks it).
constexpr double kZTravelMicrometres = 145000;
// The first layer a job prints: a job resumed part-way starts there. The check of a model's layers counts from it,
// so an unbounded start layer would let any number of layers in; ten thousand layers fill the Z travel at 14.5 um
// a layer, finer than any layer this machine prints.
constexpr double kMostStartLayer = 10000;

const KeyBound kBounds[] = {
    {"Sys.json", "ZStartPos", 0, kZTravelMicrometres},
    {"Sys.json", "zDaoMoPos", 0, kZTravelMicrometres},
    {"Sys.json", "zPreDaoMo", 0, kZTravelMicrometres},
    {"Sys.json", "zPressScrapPos", 0, kZTravelMicrometres},
    {"Sys.json", "StartLayer", 0, kMostStartLayer},
    {"Sys.json", "CheckDropMass", 0, kFloatMost},
    {"Sys.json", "DotDropMass", 0, kFloatMost},
    {"Sys.json", "TopDropMass", 0, kFloatMost},
    {"Sys.json", "LevelSpeed", 0, kIntOfFloatMost},
    {"Sys.json", "XMoveSpeed", 0, kIntOfFloatMost},
    {"Sys.json", "PullInkStack", 0, kIntOfFloatMost},
    {"Sys.json", "XScrapEndPos", 0, kIntOfFloatMost},
    {"Sys.json", "YCleanPos", 0, kIntOfFloatMost},
    {"Sys.json", "xDaoMoPos", 0, kIntOfFloatMost},
    {"Sys.json", "xPreDaoMo", 0, kIntOfFloatMost},
    {"Sys.json", "xPressInkPos", 0, kIntOfFloatMost},
    {"Ink.json", "PressTime", 0, kByteMost},
    {"Ink.json", "StrFeedingTime", 0, kByteMost},
    {"Ink.json", "StrValveInhaleTime", 0, kByteMost},
    {"Ink.json", "SupFeedingTime", 0, kByteMost},
    {"Ink.json", "SupValveInhaleTime", 0, kByteMost},
    {"Ink.json", "NozzleFullValue,Nozzle1_1", 0, kNoMost},
    {"Ink.json", "NozzleFullValue,Nozzle1_3", 0, kNoMost},
    {"Ink.json", "NozzleFullValue,Nozzle2_1", 0, kNoMost},
    {"Ink.json", "NozzleFullValue,Nozzle2_3", 0, kNoMost},
    {"Ink.json", "NozzleFullValue,Nozzle3_1", 0, kNoMost},
    {"Ink.json", "NozzleFullValue,Nozzle3_3", 0, kNoMost},
};

// Checks that 0 switches off: the head mass limit (0 keeps no head masses) and the mass of a dot (0 adds nothing).
struct SafetyCheck {
    const char* file;
    const char* key;
};
const SafetyCheck kSafetyChecks[] = {{"Sys.json", "TopDropMass"}, {"Sys.json", "DotDropMass"}};

const KeyBound* boundOf(const char* file, const QString& key)
{
    for (const KeyBound& bound : kBounds)
        if (key == QLatin1String(bound.key) && qstrcmp(file, bound.file) == 0)
            return &bound;
    return nullptr;
}

const FileTypes* typesOf(const QString& fileName)
{
    QString name = QFileInfo(fileName).fileName();
    // The job's mark renamed when it fell behind the job holds the same values.
    if (name.endsWith(QLatin1String(".stale")))
        name.chop(6);
    for (const FileTypes& file : kFiles)
        if (name == QLatin1String(file.name))
            return &file;
    return nullptr;
}

bool isWhole(double number)
{
    return std::isfinite(number) && std::trunc(number) == number &&
           std::fabs(number) <= double(std::numeric_limits<int>::max());
}

bool hasType(const QJsonValue& value, ValueType type)
{
    switch (type) {
    case ValueType::Number: return value.isDouble();
    case ValueType::WholeNumber: return value.isDouble() && isWhole(value.toDouble());
    case ValueType::Text: return value.isString();
    case ValueType::Flag: return value.isBool();
    case ValueType::Object: return value.isObject();
    }
    return false;
}

// The value at a key as JsonConfig addresses it; undefined when the outer member is missing or no object.
QJsonValue valueAt(const QJsonObject& object, const QString& key)
{
    const QStringList parts = key.split(QLatin1Char(','));
    if (parts.size() == 1)
        return object.value(parts[0]);
    const QJsonValue outer = object.value(parts[0]);
    return outer.isObject() ? outer.toObject().value(parts[1]) : QJsonValue(QJsonValue::Undefined);
}

QString typeName(ValueType type)
{
    switch (type) {
    case ValueType::Number: return QCoreApplication::translate("ConfigTypes", "数字");
    case ValueType::WholeNumber: return QCoreApplication::translate("ConfigTypes", "整数");
    case ValueType::Text: return QCoreApplication::translate("ConfigTypes", "文字");
    case ValueType::Flag: return QCoreApplication::translate("ConfigTypes", "true 或 false");
    case ValueType::Object: return QCoreApplication::translate("ConfigTypes", "对象");
    }
    return QString();
}

// A value as the file spells it.
QString jsonText(const QJsonValue& value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // A one-element array spells any other value exactly as JSON does; the brackets are cut off.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// A number its float reader would read as another: past a float's range (infinity) or so small it reads as 0.
void appendIfNoFloat(QList<WrongValue>& wrong, const QString& key, const QJsonValue& value)
{
    const double number = value.toDouble();
    if (std::fabs(number) > kFloatMost) {
        wrong.append(WrongValue{key, value, ValueType::Number, true, -kFloatMost, kFloatMost});
        return;
    }
    if (number != 0 && float(number) == 0) {
        WrongValue lost{key, value, ValueType::Number};
        lost.readAsZero = true;
        wrong.append(lost);
    }
}

} // namespace

QList<WrongValue> wrongTypedValues(const QString& fileName, const QJsonObject& object)
{
    QList<WrongValue> wrong;
    const FileTypes* file = typesOf(fileName);
    if (!file)
        return wrong;
    for (const KeyType& row : file->keys) {
        const QString key = QString::fromLatin1(row.key);
        const QJsonValue value = valueAt(object, key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!hasType(value, row.type)) {
            wrong.append(WrongValue{key, value, row.type});
            continue;
        }
        const KeyBound* bound = boundOf(file->name, key);
        if (bound && !(value.toDouble() >= bound->least && value.toDouble() <= bound->most))
            wrong.append(WrongValue{key, value, row.type, true, bound->least, bound->most});
        else if (file->numbersReadAsFloat && row.type == ValueType::Number)
            appendIfNoFloat(wrong, key, value);
    }
    return wrong;
}

QList<WrongValue> checksSwitchedOff(const QString& fileName, const QJsonObject& held, const QJsonObject& written)
{
    QList<WrongValue> wrong;
    const QString name = QFileInfo(fileName).fileName();
    for (const SafetyCheck& check : kSafetyChecks) {
        const QString key = QString::fromLatin1(check.key);
        if (name != QLatin1String(check.file) || !(valueAt(held, key).toDouble() > 0))
            continue;
        const QJsonValue value = valueAt(written, key);
        if (!(value.toDouble() > 0)) {
            WrongValue off{key, value, ValueType::Number};
            off.switchesCheckOff = true;
            wrong.append(off);
        }
    }
    return wrong;
}

QList<TypedKey> typedKeys(const QString& fileName)
{
    QList<TypedKey> keys;
    const FileTypes* file = typesOf(fileName);
    if (!file)
        return keys;
    for (const KeyType& row : file->keys) {
        TypedKey typed{QString::fromLatin1(row.key), row.type};
        if (const KeyBound* bound = boundOf(file->name, typed.key)) {
            typed.bounded = true;
            typed.least = bound->least;
            typed.most = bound->most;
        }
        keys.append(typed);
    }
    return keys;
}

QStringList safetyCheckKeys(const QString& fileName)
{
    QStringList keys;
    const QString name = QFileInfo(fileName).fileName();
    for (const SafetyCheck& check : kSafetyChecks)
        if (name == QLatin1String(check.file))
            keys << QString::fromLatin1(check.key);
    return keys;
}

bool countsAgainFromZero(const QString& fileName)
{
    const FileTypes* file = typesOf(fileName);
    return file && file->countersStartAgain;
}

QString describeWrongValues(const QList<WrongValue>& wrong)
{
    QStringList clauses;
    for (const WrongValue& value : wrong) {
        if (value.switchesCheckOff)
            clauses << QCoreApplication::translate("ConfigTypes", "“%1” 为 %2，会关闭本机的安全检查，应大于 0")
                           .arg(value.key, value.found.isUndefined() ? QCoreApplication::translate("ConfigTypes", "空")
                                                                     : jsonText(value.found));
        else if (value.readAsZero)
            clauses << QCoreApplication::translate("ConfigTypes", "“%1” 为 %2，本机读作 0")
                           .arg(value.key, jsonText(value.found));
        else if (!value.outOfRange)
            clauses << QCoreApplication::translate("ConfigTypes", "“%1” 为 %2，应为%3")
                           .arg(value.key, jsonText(value.found), typeName(value.expected));
        else if (value.most == kNoMost)
            clauses << QCoreApplication::translate("ConfigTypes", "“%1” 为 %2，应不小于 %3")
                           .arg(value.key, jsonText(value.found), QString::number(value.least));
        else
            clauses << QCoreApplication::translate("ConfigTypes", "“%1” 为 %2，应在 %3 至 %4 之间")
                           .arg(value.key, jsonText(value.found), QString::number(value.least),
                                QString::number(value.most));
    }
    return clauses.join(QCoreApplication::translate("ConfigTypes", "；"));
}

void zeroWrongValues(QJsonObject& object, const QList<WrongValue>& wrong)
{
    for (const WrongValue& value : wrong) {
        const QStringList parts = value.key.split(QLatin1Char(','));
        if (parts.size() == 1) {
            object.insert(parts[0], 0);
            continue;
        }
        QJsonObject inner = object.value(parts[0]).toObject();
        inner.insert(parts[1], 0);
        object.insert(parts[0], inner);
    }
}
