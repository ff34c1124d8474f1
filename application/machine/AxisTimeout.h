#pragma once
// The print result codes of an axis that did not finish its move, and the rules that turn the axis
// functions' results into them (one place for every caller that reports axis failures).

constexpr int kXAxisTimeout = 0x20002;
constexpr int kYAxisTimeout = 0x20003;
constexpr int kZAxisTimeout = 0x20004;

// A nonzero result of waitXStop, xMovePos_Wait or xMoveZero_Wait, or a true xMovePos.
inline int xAxisResult(int failed)
{
    return failed ? kXAxisTimeout : 0;
}
// A nonzero result of yMovePos or yMoveZero.
inline int yAxisResult(int failed)
{
    return failed ? kYAxisTimeout : 0;
}
// A true zMovePos or a nonzero zMoveZero / zMovePos_Wait.
inline int zAxisResult(int failed)
{
    return failed ? kZAxisTimeout : 0;
}
