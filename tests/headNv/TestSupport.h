#pragma once
// Small helpers of the head memory tests: standard-output capture and the diagnostic words reset around a test.

#include "headNv/codec/headNvCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tolm::test {

template <typename F>
std::string stdoutOf(F&& f)
{
    testing::internal::CaptureStdout();
    std::forward<F>(f)();
    return testing::internal::GetCapturedStdout();
}

// Leaves the process-wide diagnostic words at 0 before and after each test.
class NvFlagsTest : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        headNvDebugFlags = 0;
        headNvVerboseImport = 0;
    }
};

} // namespace tolm::test
