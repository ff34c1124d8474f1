#pragma once
// A model's print parameters as every part of the printer takes them: the ini text inside the model file, read by
// the one reading of ModelIni that the check at the door judges. The queue's row, the job, the history, the pages
// and the slicer all take their values from here, so no reader can see a value the door did not see (an ini reader
// of its own would split lines at a carriage return, read a text in another encoding, or read "1e4" as no number).
// A text the door calls unreadable gives no values at all.

#include "core/ModelIni.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class ModelParams {
public:
    ModelParams() = default;
    explicit ModelParams(const QByteArray& iniText);
    // The parameters inside the model file at `path` (nothing is written beside it).
    static ModelParams ofModelFile(const QString& path);

    // Whether the file held an ini text at all (false when the file, its header or the section is not sound).
    bool found() const { return found_; }
    const ModelIni& ini() const { return ini_; }

    // The value as a number; 0 when it is absent or holds no number, as for a missing key.
    double number(const char* key) const;
    // The value as a whole number the way the job takes it: the number truncated towards zero and held within an
    // int's range (so a bound checked on it is the bound the job keeps); 0 when absent or no number.
    std::int32_t wholeNumber(const char* key) const;
    // The value as a count (digits only, as the door judges "layerCnt"); 0 when absent or no count.
    std::int32_t count(const char* key) const;
    // The value as written (UTF-8); `absent` when the key is not there.
    QString text(const char* key, const QString& absent = {}) const;

private:
    ModelIni ini_;
    bool found_ = false;
};
