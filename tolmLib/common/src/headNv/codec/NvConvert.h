#pragma once
// Base of every head memory item: the operations a collection uses to print and import its items generically.

#include <cstddef>

namespace tolm {

class NvConvert {
public:
    NvConvert() = default;
    NvConvert(const NvConvert&) = delete; // items register their address with their collection
    NvConvert& operator=(const NvConvert&) = delete;
    virtual ~NvConvert() = default;

    virtual const char* getName() const { return nullptr; }
    // level is passed through by collections; items ignore it.
    virtual void print(int /*level*/, int /*indent*/) const {}
    virtual bool import(const NvConvert* /*other*/) { return false; }
    virtual bool testKind() const { return false; }
    // Writes one value as text, at most size bytes including the NUL; a null format takes the default.
    virtual void toText(char* /*buffer*/, std::size_t /*size*/, std::size_t /*index*/, const char* /*format*/) const {}
};

} // namespace tolm
