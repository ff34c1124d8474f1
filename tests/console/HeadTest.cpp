// The console's per-head object without boards: the interrupt callback's report and an unmapped head.

#include "console/Head.h"

#include <gtest/gtest.h>

#include <string>

namespace tolm::console {
namespace {

// The head's own address is passed as the callback's context pointer, which is how the callback
// finds the masks to filter by.
std::string callbackOutput(Head& head, std::uint32_t fired)
{
    testing::internal::CaptureStdout();
    irqCallback(head.tolmNum, fired, &head);
    return testing::internal::GetCapturedStdout();
}

// The fired bits are first reduced to those in the rising or falling mask. Bit 0x40 is in neither,
// so the header shows 0x02000011, and the lines then follow from bit 25 down to bit 0.
TEST(ConsoleHead, InterruptCallbackReportsTheNotifiedBitsHighestFirst)
{
    Head head;
    head.tolmNum = 2;
    head.irqMaskRising = 0x10 | 0x1;
    head.irqMaskFalling = 0x2000000;
    EXPECT_EQ(callbackOutput(head, 0x2000011 | 0x40),
              "irqCallback() 0x02000011 \n"
              "Tolm 2: IRQ notification: a head DMA error interrupt has been detected\n"
              "Tolm 2: IRQ notification: a Page Active interrupt has been detected\n"
              "Tolm 2: IRQ notification: an external sequencePageStart interrupt has been detected\n");
    EXPECT_EQ(callbackOutput(head, 0x40 | 0x100), ""); // bits in neither mask, no PLL supervision
    // The same 0x40 that was ignored above is now reported, because the PLL mask is checked apart
    // from the two interrupt masks. No irqCallback() header is printed for it.
    head.pllMaskRising = kPllErrorBit;
    EXPECT_EQ(callbackOutput(head, 0x40), "PLL lost lock.\n");
}

TEST(ConsoleHead, CallbackAfterADetachIgnoresTheMissingObject)
{
    testing::internal::CaptureStdout();
    // With every bit set and a null context, the callback must return 0 before it touches a mask.
    EXPECT_EQ(irqCallback(1, 0xFFFFFFFF, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(ConsoleHead, UnmappedHeadRefusesEveryOperation)
{
    Head head;
    // A refused registration returns -99 and must leave the mask at 0, or the head would look as
    // if it were listening for interrupts.
    EXPECT_EQ(head.registerIrqCallback(0x10, 0), -99);
    EXPECT_EQ(head.irqMaskRising.load(), 0u);
    testing::internal::CaptureStdout();
    char* text = nullptr;
    head.getSerialNumber(&text);
    head.setSerialNumber("X");
    head.setNumColors(2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Head::getSerialNumber:error..............tolm not mapped for this head\n"
              "Head::setSerialNumber:error..............tolm not mapped for this head\n"
              "Head::setNumColors:error..............tolm not mapped for this head\n");
    // The output pointer is untouched on refusal, so a caller that set it to null can tell that
    // there is no text.
    EXPECT_EQ(text, nullptr);
}

} // namespace
} // namespace tolm::console
