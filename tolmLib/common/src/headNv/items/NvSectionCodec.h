#pragma once
// Helpers shared by the section codecs: arrays moved through the stream element by element, fields of a fixed
// length whatever an import did to the array behind them, and the rounding conversions of the stored codes.

#include "headNv/codec/NvByteStream.h"
#include "headNvTemplates.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tolm {

inline void nvPut(NvStreamWriter& out, std::uint8_t v)
{
    out.u8(v);
}
inline void nvPut(NvStreamWriter& out, std::int8_t v)
{
    out.i8(v);
}
inline void nvPut(NvStreamWriter& out, std::uint16_t v)
{
    out.u16(v);
}
inline void nvPut(NvStreamWriter& out, std::int16_t v)
{
    out.i16(v);
}
inline void nvPut(NvStreamWriter& out, std::uint32_t v)
{
    out.u32(v);
}
inline void nvPut(NvStreamWriter& out, float v)
{
    out.f32(v);
}

template <typename T>
T nvGet(NvStreamReader& in)
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return in.u8();
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return in.i8();
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return in.u16();
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return in.i16();
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return in.u32();
    else
        return in.f32();
}

// Every element the array holds.
template <typename T>
void nvWriteAll(NvStreamWriter& out, const NvScalarArr<T>& array)
{
    for (const T v : array.values())
        nvPut(out, v);
}

template <typename T>
void nvReadAll(NvStreamReader& in, NvScalarArr<T>& array)
{
    for (T& v : array.values())
        v = nvGet<T>(in);
}

// A stored field of exactly n elements: missing elements are written as 0 and extra ones are not stored, so the
// field keeps its length even when an import gave the array another count.
template <typename T>
void nvWriteFixed(NvStreamWriter& out, const NvScalarArr<T>& array, std::size_t n)
{
    const auto values = array.values();
    for (std::size_t i = 0; i < n; ++i)
        nvPut(out, i < values.size() ? values[i] : T{});
}

// Reads a field of exactly n elements, giving the array that count first.
template <typename T>
void nvReadFixed(NvStreamReader& in, NvScalarArr<T>& array, std::size_t n)
{
    if (array.count() != n)
        array.resize(static_cast<std::uint32_t>(n));
    nvReadAll(in, array);
}

// The low 16 bits of a value truncated toward zero. Values no integer can hold (not-a-number, beyond 64 bits)
// give 0 instead of an undefined conversion.
inline std::uint16_t nvLow16OfTrunc(double v)
{
    constexpr double kLimit = 9.2e18;
    if (!(v > -kLimit && v < kLimit))
        return 0;
    return static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
}

// A stored 16-bit code for a value already scaled in single precision: rounded half up in double precision.
inline std::uint16_t nvRoundedCode(float scaled)
{
    return nvLow16OfTrunc(static_cast<double>(scaled) + 0.5);
}

} // namespace tolm
