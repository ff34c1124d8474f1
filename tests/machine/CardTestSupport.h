#pragma once
// What the card and bottle tests share: a working folder with the simulator's card reader as "COM5", the key
// file, a fast clock, and the card library's trace kept for the test.

#include "CardReaderSim.h"
#include "WorkFolderFixture.h"

#include <memory>
#include <string>

class CardFixture : public WorkFolderFixture {
protected:
    // How much faster than real time the library's fixed waits pass.
    explicit CardFixture(double clockScale = 1000.0) : clockScale_(clockScale) {}
    void SetUp() override;
    void TearDown() override;

    std::string trace() const;
    void clearTrace();
    std::string control(const std::string& command);

    std::unique_ptr<CardReaderSim> sim_;

private:
    double clockScale_;
};

// The 40 bytes of a record in hexadecimal, separated by blanks.
std::string recordHex(const void* record);
