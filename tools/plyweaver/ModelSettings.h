#pragma once
// The print parameters a slicer needs from a model file: the ini text that the model file carries, read by the
// printer's own model ini reader, so that the slicer slices the parameters the printer checked. A text that
// readers could take differently (sections, a key given twice, escapes) is refused, as the printer refuses it.

#include <map>
#include <string>

class ModelSettings {
public:
    // Reads the ini text of a model file; false with `error` set when the file or its header is not sound.
    bool load(const std::string& modelPath, std::string& error);
    // False with `error` set when the text is not one every reader takes the same way.
    bool parse(const std::string& text, std::string& error);

    // The value of `key`, or `fallback` when it is missing or not a number.
    double number(const std::string& key, double fallback = 0) const;
    // The value of a count (digits alone), or `fallback` when it is missing or no count.
    int count(const std::string& key, int fallback = 0) const;
    std::string text(const std::string& key) const;
    bool has(const std::string& key) const { return values_.count(key) != 0; }

private:
    std::map<std::string, std::string> values_;
};
