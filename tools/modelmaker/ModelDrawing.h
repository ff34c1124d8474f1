#pragma once
// A model described as text: its print parameters and its layers drawn with characters, so a sample model can be
// read, changed and reviewed like source code.
//
//   # a comment
//   layerHeight=0.05          print parameters, embedded in the model's ini text as written
//   dpiX=600
//   cell=8x160                each drawn character is 8 pixels wide (X, along a pass) and 160 rows high (Y)
//   layers 1-3                the drawing that follows is used for layers 1 to 3 ("layer 4" for one layer)
//   ##ss..                    '#' structure wax, 's' support wax, '.' or ' ' nothing; top row first
//
// Layers must follow one another from 1 without gaps; rows shorter than the widest row are empty at their end.

#include <string>
#include <utility>
#include <vector>

class ModelDrawing {
public:
    enum class Cell : char { Empty = '.', Structure = '#', Support = 's' };

    // False with `error` naming the line when the text is not a drawing.
    bool parse(const std::string& text, std::string& error);

    const std::vector<std::pair<std::string, std::string>>& parameters() const { return parameters_; }
    // The value of a parameter, or `fallback` when it is missing or not a number.
    double number(const std::string& key, double fallback = 0) const;

    int cellWidth() const { return cellWidth_; }
    int cellHeight() const { return cellHeight_; }
    int layerCount() const { return static_cast<int>(layerOf_.size()); }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // The drawn cell of layer k (from 1), column c and row r (top row 0).
    Cell cell(int k, int c, int r) const;

private:
    std::vector<std::pair<std::string, std::string>> parameters_;
    int cellWidth_ = 1;
    int cellHeight_ = 1;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::vector<std::string>> drawings_; // each drawing's rows
    std::vector<int> layerOf_;                       // layer k - 1 -> its drawing
};
