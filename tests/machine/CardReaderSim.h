#pragma once
// machine-sim with its card reader, for the card library and the bottles: started with a card key that the test
// also writes as the working folder's "CardKey" (owner-only), reached as "COM5" the way the application reaches
// it, and stopped when the object ends. What the host sent is read back from the simulator's request log.
//
// While the process's clock is manual, every frame the reader board leaves unanswered (it says so on its control
// channel the moment it decides) moves the clock to the end of the followed port's read that waits for the
// answer: a silent board costs no real time, and an answer that is only slow never times out.

#include "SimProcess.h"
#include "UnansweredWatch.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CardPort;

class CardReaderSim {
public:
    // The test key of the simulated cards and of the working folder's key file.
    static const char* testKey();

    // folder: the working folder (the card link, the key file and the log go there).
    explicit CardReaderSim(const std::string& folder, std::vector<std::string> extraArgs = {});
    ~CardReaderSim();
    CardReaderSim(const CardReaderSim&) = delete;
    CardReaderSim& operator=(const CardReaderSim&) = delete;

    const std::string& cardLink() const { return cardLink_; }
    wiretest::SimProcess& process() { return process_; }
    std::string control(const std::string& command) { return process_.control(command); }
    // Opens the machine bus ("COM16") on the simulator's adapter, for the ink-box door. True when it opened.
    bool connectBus();
    // The port whose reads the board's silences end (null: none; set it so before the port goes).
    void followSilences(const CardPort* port);

    // Bridge frames received since the last call, each as its bytes in hexadecimal ("02 02 01 0F").
    std::vector<std::string> takeFrames();
    // Card commands received since the start, as "<channel>: <command bytes> -> <answer bytes>".
    std::vector<std::string> apdus() const;

private:
    std::vector<std::string> logLines(const std::string& kind) const;
    void endWaitingRead(const std::atomic<bool>& stopping);

    std::string folder_;
    std::string cardLink_;
    wiretest::SimProcess process_;
    std::string previousCom5_;
    std::string previousCom16_;
    bool hadCom16_ = false;
    bool busOpen_ = false;
    bool hadCom5_ = false;
    std::size_t framesTaken_ = 0;
    std::mutex followedMutex_;
    const CardPort* followed_ = nullptr; // with followedMutex_
    std::unique_ptr<UnansweredWatch> watch_;
};

// Writes the key file "CardKey" in the working folder with the given content and mode.
void writeCardKeyFile(const std::string& content, unsigned mode = 0600);
