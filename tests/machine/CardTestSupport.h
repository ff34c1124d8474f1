#pragma once
// What the card and bottle tests share: a working folder with the simulator's card reader as "COM5", the key
// file, a manual clock, and the card library's trace kept for the test.
//
// The library's fixed pauses move the manual clock themselves and return at once; a read for an answer waits for
// the answer however long this computer takes to deliver it, and times out only when the reader board has left
// the frame unanswered (the simulator follows the reader's port and moves the clock to the read's end).

#include "CardReaderSim.h"
#include "WorkFolderFixture.h"

#include "clock/Clock.h"

#include <memory>
#include <optional>
#include <string>

class CardPort;
class CpuCard;

class CardFixture : public WorkFolderFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens "COM5" for the reader as CpuCard::open does, with the simulator following the port. True when open.
    bool openReader(CpuCard& reader);
    // The port openReader gave the reader (it lives as long as the reader).
    const CardPort* readerPort() const { return readerPort_; }

    std::string trace() const;
    void clearTrace();
    std::string control(const std::string& command);

    std::unique_ptr<CardReaderSim> sim_;

private:
    std::optional<wax::ManualClock> manual_;
    const CardPort* readerPort_ = nullptr;
};

// The 40 bytes of a record in hexadecimal, separated by blanks.
std::string recordHex(const void* record);
