// Writing the shadow copy back to the head, with the board failing each request of the write in turn: the head's
// memory is then either as it was before or as intended, never a mix of two images, and the status says which.

#include "HeadFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace tolm::test {
namespace {

constexpr std::uint32_t kImageWord = 2048; // where a Quarlin head keeps its calibration image, a byte a word
constexpr std::uint32_t kBusyStatus = 0x80004;

class HeadMemoryWriteFault : public HeadFixture {
protected:
    // The head's image bytes, read through the head as the library reads them.
    std::vector<std::uint32_t> imageBytes(std::uint32_t size)
    {
        std::vector<std::uint8_t> bytes(size);
        captureStdout([&] { EXPECT_EQ(head().readHeadHcd(bytes.data(), 0, size), tolmSuccess); });
        return {bytes.begin(), bytes.end()};
    }

    // Puts the words back that differ from `words`.
    void restore(const std::vector<std::uint32_t>& words, const std::vector<std::uint32_t>& now)
    {
        for (std::size_t i = 0; i < words.size(); ++i)
            if (now[i] != words[i])
                driver->setHeadWord(0, port::kHeadSpace32, kImageWord + static_cast<std::uint32_t>(i), words[i]);
    }

    // Requests of board 0 of this kind (status reads: of the busy status only) since the log was cleared.
    int requestCount(sim::RequestKind kind) const
    {
        int n = 0;
        for (const auto& r : driver->requestLog())
            n += r.board == 0 && r.kind == kind && (kind != sim::RequestKind::ReadRegs || r.address == kBusyStatus);
        return n;
    }
};

TEST_F(HeadMemoryWriteFault, EveryFailedRequestLeavesTheImageAsBeforeOrAsIntended)
{
    // The change to write, and the image it gives.
    ASSERT_EQ(head().setHcdFloatParam(2.5F), tolmSuccess);
    const std::uint8_t* encoded = nullptr;
    std::uint32_t size = 0;
    captureStdout([&] { ASSERT_EQ(head().encodeShadowHcd(&encoded, &size), tolmSuccess); });
    const std::vector<std::uint32_t> intended(encoded, encoded + size);

    // Memory that differs from the intended image in every 64-word chunk the board writes.
    std::vector<std::uint32_t> before(size);
    for (std::size_t i = 0; i < size; ++i) {
        const auto pattern = static_cast<std::uint32_t>((i * 37 + 11) & 0xFF);
        before[i] = pattern != intended[i] ? pattern : pattern ^ 0x55;
    }

    // A clean run gives the number of requests of each kind the write makes.
    restore(before, imageBytes(size));
    driver->clearRequestLog();
    TolmStatus status = tolmFailure;
    captureStdout([&] { status = head().writeShadowHcdToHead(); });
    ASSERT_EQ(status, tolmSuccess);
    std::vector<std::uint32_t> after = imageBytes(size);
    ASSERT_EQ(after, intended);
    const std::pair<sim::RequestKind, int> kinds[] = {
        {sim::RequestKind::ReadHead, requestCount(sim::RequestKind::ReadHead)},
        {sim::RequestKind::WriteHead, requestCount(sim::RequestKind::WriteHead)},
        {sim::RequestKind::ReadRegs, requestCount(sim::RequestKind::ReadRegs)}};
    int failures = 0;
    for (const auto& [kind, count] : kinds) {
        ASSERT_GT(count, 0) << static_cast<int>(kind);
        for (int n = 1; n <= count; ++n) {
            SCOPED_TRACE(testing::Message() << "request kind " << static_cast<int>(kind) << ", occurrence " << n);
            restore(before, after);
            sim::FaultRule rule;
            rule.board = 0;
            rule.kind = kind;
            if (kind == sim::RequestKind::ReadRegs)
                rule.addressLow = rule.addressHigh = kBusyStatus;
            rule.occurrence = n;
            driver->clearFaults();
            driver->clearRequestLog();
            driver->addFault(rule);
            captureStdout([&] { status = head().writeShadowHcdToHead(); });
            driver->clearFaults();
            after = imageBytes(size);
            if (status == tolmSuccess) {
                ASSERT_EQ(after, intended) << "reported written";
            } else {
                ASSERT_EQ(after, before) << "reported failed (" << status << ")";
                ++failures;
            }
        }
    }
    EXPECT_GT(failures, 200) << "the faults reached the write";
}

} // namespace
} // namespace tolm::test
