#pragma once
// The head memory items: a single named value (NvItem<T>) and a counted array of values (NvScalarArr<T>). Each
// registers with its collection on construction, in member order, which is the order of print and import.

#include "NvCollection.h"
#include "headNv/codec/NvConvert.h"
#include "NvEnums.h"
#include "headNv/codec/NvTextOut.h"

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <span>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace tolm {

// Writes one value with the given format, or the type's default: "%d" for integers (unsigned 32-bit values go
// through "%d" too), "%3.6f" for floats, the table's padded "%Ns" for enumerations.
template <typename T>
void nvFormatValue(char* buffer, std::size_t size, const char* format, T value)
{
    if (!buffer)
        return;
    if constexpr (NvEnumeration<T>) {
        const NvEnumTable& table = NvEnumTraits<T>::table();
        std::snprintf(buffer, size, format ? format : table.defaultFormat,
                      table.textOf(static_cast<std::int32_t>(value)));
    } else if constexpr (std::is_floating_point_v<T>) {
        std::snprintf(buffer, size, format ? format : "%3.6f", static_cast<double>(value));
    } else {
        std::snprintf(buffer, size, format ? format : "%d", static_cast<int>(static_cast<std::int32_t>(value)));
    }
}

inline void nvReportImportMismatch(const char* name, const NvConvert* other)
{
    std::printf("%s: Cannot import %s\n", nvName(name), other ? "mismatched type" : "null ptr");
}

template <typename T>
class NvItem : public NvConvert {
public:
    NvItem(NvCollection* parent, const char* name) : value{}, name_(name), parent_(parent)
    {
        if (parent_)
            parent_->addItem(this);
    }

    const char* getName() const override { return name_; }
    NvCollection* parent() const { return parent_; }

    void toText(char* buffer, std::size_t size, std::size_t, const char* format) const override
    {
        nvFormatValue(buffer, size, format, value);
    }

    void print(int, int indent) const override
    {
        char text[kNvValueTextSize];
        nvFormatValue(text, sizeof text, nullptr, value);
        nvPrintItemLine(name_, text, indent);
    }

    // Copies the value from an item of exactly this class; a mismatch is reported and still answers true.
    bool import(const NvConvert* other) override
    {
        if (other && typeid(*other) == typeid(NvItem<T>))
            value = static_cast<const NvItem<T>*>(other)->value;
        else
            nvReportImportMismatch(name_, other);
        return true;
    }

    T value;

private:
    const char* name_;
    NvCollection* parent_;
};

template <typename T>
class NvScalarArr : public NvConvert {
public:
    NvScalarArr(NvCollection* parent, const char* name, std::uint32_t count = 0)
        : data_(count), parent_(parent), name_(name)
    {
        if (parent_)
            parent_->addItem(this);
    }

    const char* getName() const override { return name_; }
    NvCollection* parent() const { return parent_; }

    std::uint32_t count() const { return static_cast<std::uint32_t>(data_.size()); }
    // Discards the values and makes n zeroed ones.
    void resize(std::uint32_t n) { data_.assign(n, T{}); }

    // Element i; element 0 when i is out of range, 0 when the array is empty.
    T at(std::size_t i) const
    {
        if (i < data_.size())
            return data_[i];
        return data_.empty() ? T{} : data_[0];
    }
    // Stores element i; out-of-range indices are ignored.
    void set(std::size_t i, T v)
    {
        if (i < data_.size())
            data_[i] = v;
    }
    std::span<T> values() { return data_; }
    std::span<const T> values() const { return data_; }

    // Text format of the elements, set by the owning section (null for the type's default).
    void setTextFormat(const char* format) { textFormat_ = format; }
    const char* textFormat() const { return textFormat_; }

    void toText(char* buffer, std::size_t size, std::size_t index, const char* format) const override
    {
        if (!buffer)
            return;
        if (data_.empty()) {
            if (size > 0)
                buffer[0] = '\0';
            return;
        }
        nvFormatValue(buffer, size, format ? format : textFormat_, at(index));
    }

    void print(int, int indent) const override { nvPrintArray(*this, name_, data_.size(), indent); }

    // Copies from an array of the same element type (derived array classes included), taking the other's count
    // as a 16-bit number.
    bool import(const NvConvert* other) override
    {
        if (other == this)
            return true;
        const auto* source = dynamic_cast<const NvScalarArr<T>*>(other);
        if (!source) {
            nvReportImportMismatch(name_, other);
            return false;
        }
        const auto n = static_cast<std::uint16_t>(source->count());
        if (n != count())
            resize(n);
        for (std::size_t i = 0; i < data_.size(); ++i)
            data_[i] = source->at(i);
        return true;
    }

    // Fills every element from a big-endian IEEE single. Answers the bytes consumed, 0 when bytes is too short.
    std::size_t decodeFloatsBE(std::span<const std::uint8_t> bytes) requires std::same_as<T, float>
    {
        if (bytes.size() < 4 * data_.size())
            return 0;
        for (std::size_t i = 0; i < data_.size(); ++i) {
            const std::uint8_t* p = bytes.data() + 4 * i;
            data_[i] = std::bit_cast<float>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                            (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
        }
        return 4 * data_.size();
    }

private:
    std::vector<T> data_;
    NvCollection* parent_;
    const char* textFormat_ = nullptr;
    const char* name_;
};

// Per-jet norm values of a waveform; an unsigned 8-bit array under its own class name.
class NvNorm_t : public NvScalarArr<std::uint8_t> {
public:
    using NvScalarArr<std::uint8_t>::NvScalarArr;
};

} // namespace tolm
