/*
 * Gives the console commands that drive the simulated boards and the clock, and that print what
 * the boards were asked. A handler decodes its arguments into locals, fetches the simulator behind
 * the current driver port if it needs one, and calls the simulator's hook; it returns 0 when done
 * and -1 when it refuses. The simulator lookups print their own message under the caller's name,
 * so callers just return on null. Fault rules and the request log are held by the simulator, not
 * here. The commands reach the console through registerSimTestCommands, while
 * advanceSimulatedEncoder works without it.
 */
#include "SimTestCommands.h"

#include "port/BoardDriverPort.h"
#include "clock/Clock.h"
#include "console/ArgDecode.h"
#include "console/CmdEntry.h"
#include "sim/SimBoardDriver.h"
#include "sim/SimDescriptionParser.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace tolm::console::simtest {
namespace {

constexpr std::size_t kLoggedWords = 8;

std::shared_ptr<sim::SimBoardDriver> simulator(const char* who)
{
    // The cast gives null when the current port is another kind of driver, or when there is none.
    auto boards = std::dynamic_pointer_cast<sim::SimBoardDriver>(port::currentDriverPort());
    if (!boards)
        std::printf("%s:error.....no simulated boards (TOLM_SIM)\n", who);
    return boards;
}

std::shared_ptr<sim::SimBoardDriver> simulatorBoard(const char* who, int board)
{
    auto boards = simulator(who);
    // Without a simulator the message is already out, and the null pointer falls through to the
    // last return. With two boards, 0 and 1 pass while -1 and 2 are refused.
    if (boards && (board < 0 || board >= boards->boardCount())) {
        std::printf("%s:error.....no simulated board %d\n", who, board);
        return nullptr;
    }
    return boards;
}

int simIrq(char*, int* argc, char** argv)
{
    const char* who = "simIrq";
    std::int32_t board = 0, bits = 0;
    if (!decodeArgList(who, *argc, argv, 2, {reqInt(board), reqInt(bits)}))
        return -1;
    auto boards = simulatorBoard(who, board);
    if (!boards)
        return -1;
    // Sets all 32 levels, not just the ones named: bits 5 raises sources 0 and 2 and lowers the
    // other thirty. The unsigned cast lets -1 stand for all 32 raised.
    for (int bit = 0; bit < 32; ++bit)
        boards->setSourceLevel(board, bit, (static_cast<std::uint32_t>(bits) >> bit) & 1u);
    return 0;
}

int simReg(char*, int* argc, char** argv)
{
    const char* who = "simReg";
    std::int32_t board = 0, address = 0, value = 0;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(board), reqInt(address), reqInt(value)}))
        return -1;
    auto boards = simulatorBoard(who, board);
    if (!boards)
        return -1;
    // Arguments are decoded as signed 32-bit numbers; the casts keep their bit pattern, so -4
    // becomes 0xfffffffc.
    boards->setReg(board, static_cast<std::uint32_t>(address), static_cast<std::uint32_t>(value));
    return 0;
}

// A head word of the 32-bit view, as the head itself changes it.
int simHead(char*, int* argc, char** argv)
{
    const char* who = "simHead";
    std::int32_t board = 0, address = 0, value = 0;
    if (!decodeArgList(who, *argc, argv, 3, {reqInt(board), reqInt(address), reqInt(value)}))
        return -1;
    auto boards = simulatorBoard(who, board);
    if (!boards)
        return -1;
    boards->setHeadWord(board, port::kHeadSpace32, static_cast<std::uint32_t>(address),
                        static_cast<std::uint32_t>(value));
    return 0;
}

int simEncoder(char*, int* argc, char** argv)
{
    const char* who = "simEncoder";
    std::int32_t board = 0, counts = 0;
    if (!decodeArgList(who, *argc, argv, 2, {reqInt(board), reqInt(counts)}))
        return -1;
    auto boards = simulatorBoard(who, board);
    if (!boards)
        return -1;
    boards->advanceEncoder(board, counts);
    return 0;
}

// The rule is written as a description file's fault line: "simFault board=0 kind=ReadRegs count=always".
int simFault(char*, int* argc, char** argv)
{
    const char* who = "simFault";
    auto boards = simulator(who);
    if (!boards)
        return -1;
    std::string rule;
    // Joins the arguments with single spaces, so the rule reads the same whether it came in one
    // piece or several.
    for (int i = 0; i < *argc; ++i)
        if (argv[i])
            rule += std::string(i ? " " : "") + argv[i];
    if (rule == "clear") {
        boards->clearFaults();
        return 0;
    }
    // Builds a small description around the rule with one section per simulated board; with two
    // boards the text is the fault line, then "[0]" and "[1]". The rule is thus parsed against as
    // many boards as the simulator has.
    std::string text = "fault = " + rule + "\n";
    for (int board = 0; board < boards->boardCount(); ++board)
        text += "[" + std::to_string(board) + "]\n";
    std::string error;
    auto parsed = sim::SimDescriptionParser::parse(text, "", error);
    // A text that parses but yields no fault is refused too, which guarantees that front() below
    // has an element.
    if (!parsed || parsed->faults.empty()) {
        std::printf("%s:error.....%s\n", who, error.c_str());
        return -1;
    }
    boards->addFault(parsed->faults.front());
    return 0;
}

int simAdvanceMs(char*, int* argc, char** argv)
{
    std::int32_t ms = 0;
    if (!decodeArgList("simAdvanceMs", *argc, argv, 1, {reqInt(ms)}))
        return -1;
    // Zero and negative times leave the clock alone and still count as success.
    if (ms > 0)
        wax::Clock::instance().advance(std::chrono::milliseconds(ms));
    return 0;
}

// Compares with the same names that simLog prints, exactly and with case. The walk relies on the
// kinds being numbered without gaps from 0 and on Unknown being the last: a kind placed after it
// would not be found.
std::optional<sim::RequestKind> kindNamed(const char* name)
{
    for (int k = 0; k <= static_cast<int>(sim::RequestKind::Unknown); ++k) {
        const auto kind = static_cast<sim::RequestKind>(k);
        if (std::strcmp(sim::requestKindName(kind), name) == 0)
            return kind;
    }
    return std::nullopt;
}

// Prints the requests logged since the last simLog (of one board, or all with -1; of one kind when named),
// then empties the log.
int simLog(char*, int* argc, char** argv)
{
    const char* who = "simLog";
    std::int32_t board = -1;
    char* kindText = nullptr;
    if (!decodeArgList(who, *argc, argv, 1, {reqInt(board), optText(kindText)}))
        return -1;
    // The name is resolved before the log is touched, so a mistyped kind leaves the logged
    // requests in place for another try.
    std::optional<sim::RequestKind> kind;
    if (kindText) {
        kind = kindNamed(kindText);
        if (!kind) {
            std::printf("%s:error.....unknown request kind %s\n", who, kindText);
            return -1;
        }
    }
    // Any negative number selects all boards, not only -1, and skips the board check.
    auto boards = board < 0 ? simulator(who) : simulatorBoard(who, board);
    if (!boards)
        return -1;
    for (const sim::RequestRecord& record : boards->requestLog()) {
        if ((board >= 0 && record.board != board) || (kind && record.kind != *kind))
            continue;
        std::printf("sim %d %s addr 0x%x space %u bytes %u err %u", record.board, sim::requestKindName(record.kind),
                    record.address, record.space, record.byteCount, record.systemError);
        for (std::size_t i = 0; i < record.data.size() && i < kLoggedWords; ++i)
            std::printf(" 0x%08x", record.data[i]);
        if (record.data.size() > kLoggedWords)
            std::printf(" ...");
        std::printf("\n");
    }
    // Empties the whole log, including records the filters passed over: after "simLog 0" the
    // earlier requests of board 1 are gone as well.
    boards->clearRequestLog();
    return 0;
}

const CmdEntry simTestTable[] = {
    {"simIrq", " <simBoard>,<sourceLevelBits>", &simIrq, 1},
    {"simReg", " <simBoard>,<address>,<value>", &simReg, 1},
    {"simEncoder", " <simBoard>,<counts>", &simEncoder, 1},
    {"simHead", " <simBoard>,<headWordAddress>,<value>", &simHead, 1},
    {"simFault", " <faultRule>|clear", &simFault, 1},
    {"simAdvanceMs", " <milliseconds>", &simAdvanceMs, 1},
    {"simLog", " <simBoard>|-1[,<requestKind>]", &simLog, 1},
};

} // namespace

bool advanceSimulatedEncoder(int board, long long counts)
{
    auto boards = simulatorBoard("advanceSimulatedEncoder", board);
    if (!boards)
        return false;
    boards->advanceEncoder(board, counts);
    return true;
}

void registerSimTestCommands()
{
    // The static's initializer runs once per process, so further calls do not append the table
    // again. The row count comes from the array's size and follows when a command is added.
    static const bool registered = cmdTables().append(simTestTable,
                                                      static_cast<int>(sizeof simTestTable / sizeof simTestTable[0]),
                                                      "Simulator test commands");
    (void)registered;
}

} // namespace tolm::console::simtest
