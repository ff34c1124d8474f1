#pragma once
// The type of every value the printer reads from its JSON files, one table per file, and the one check that
// loading, reloading and replacing a file use. A value of the wrong type would be read as 0 or an empty text and
// used without a word (a Z start position of 0, a job filed with 0 layers): it is damage, like a file cut short.
// A key is addressed as JsonConfig addresses it: a top-level name, or a name, a comma and a member of the object
// under it ("NozzleFullValue,Nozzle1_1"). A missing key, and a null (what earlier versions wrote for a key that was
// only read), are no damage: they read as 0 as they always did. Keys a table does not name are not checked.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

enum class ValueType {
    Number,      // any JSON number
    WholeNumber, // a JSON number without a fraction: read as an integer, anything else would read as 0
    Text,
    Flag,   // true or false
    Object, // a JSON object (its members have their own rows)
};

struct WrongValue {
    QString key;
    QJsonValue found;
    ValueType expected;
    // Of the right type but outside what the machine can do (a Z position past the axis's travel, a count below 0):
    // the value must lie within [least, most].
    bool outOfRange = false;
    double least = 0;
    double most = 0;
    // A value that would switch a safety check off (0 makes the head mass check pass everything): refused when a
    // client writes it over a file that has the check on.
    bool switchesCheckOff = false;
    // Of the right type and range, but so small that its reader (a float) reads it as 0.
    bool readAsZero = false;
};

// The values of `object` that do not have their table's type or lie outside their bounds, for the file named
// `fileName` (matched by its last part: "config/Sys.json", "Sys.json"); none for a file without a table.
QList<WrongValue> wrongTypedValues(const QString& fileName, const QJsonObject& object);

// A key of a file's table, with its type and, for the numbers the machine acts on, its bounds.
struct TypedKey {
    QString key;
    ValueType type;
    bool bounded = false;
    double least = 0;
    double most = 0;
};
// Every key of the table of `fileName`; none for a file without a table.
QList<TypedKey> typedKeys(const QString& fileName);
// The keys whose 0 switches a safety check off, for `fileName`.
QStringList safetyCheckKeys(const QString& fileName);

// For a file a client writes over `held`: the values of `written` that would switch off a safety check `held` has on
// (a check that is on stays on whatever a client writes; the machine's own files may still set it off).
QList<WrongValue> checksSwitchedOff(const QString& fileName, const QJsonObject& held, const QJsonObject& written);

// True for a file whose wrong values are counters that start again from 0 once the file is kept aside (the usage
// counters): the rest of the file goes on being used and written. Any other file with a wrong value is unusable
// until it is replaced.
bool countsAgainFromZero(const QString& fileName);

// What is wrong, in the operator's language, one clause per value: “ZStartPos” 为 "50000"，应为数字.
QString describeWrongValues(const QList<WrongValue>& wrong);

// The same values set to 0 in `object` (a counters file after its copy was kept).
void zeroWrongValues(QJsonObject& object, const QList<WrongValue>& wrong);
