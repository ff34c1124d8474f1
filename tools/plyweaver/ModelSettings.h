#pragma once
// The print parameters a slicer needs from a model file: the ini text that the model file carries, read as
// key=value lines (section headers and comments are skipped; a key read twice keeps its last value).

#include <map>
#include <string>

class ModelSettings {
public:
    // Reads the ini text of a model file; false with `error` set when the file or its header is not sound.
    bool load(const std::string& modelPath, std::string& error);
    void parse(const std::string& text);

    // The value of `key`, or `fallback` when it is missing or not a number.
    double number(const std::string& key, double fallback = 0) const;
    std::string text(const std::string& key) const;
    bool has(const std::string& key) const { return values_.count(key) != 0; }

private:
    std::map<std::string, std::string> values_;
};
