// The machine-sim program as a host sees it: its command line, the adapter framing on a real pseudo-terminal, the
// nodes' answers, the control channel's failure switches and state, and the request log.

#include "SimProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace wiretest;

namespace {

// Simulated time stands still, so state changes only when a test advances it.
class MachineSim : public ::testing::Test {
protected:
    SimProcess sim{{"--manual-time"}};

    // The program must still be running and end cleanly: a crash or a sanitizer report fails the test.
    void TearDown() override { EXPECT_EQ(sim.stop(), 0); }

    void expectOk(const std::string& command) { EXPECT_EQ(sim.control(command), "ok") << command; }
    long long get(const std::string& name)
    {
        const std::string answer = sim.control("get " + name);
        EXPECT_EQ(answer.rfind("ok ", 0), 0u) << name << ": " << answer;
        return answer.size() > 3 ? std::stoll(answer.substr(3)) : -999999;
    }
    // Data byte i of an answer frame.
    static int data(const Bytes& answer, int i) { return answer.size() == 16 ? answer[4 + i] : -1; }
    // Sends `request`, which must not be answered, then a probe that must be: the first answer to arrive has to be
    // the probe's, which shows the request got none without waiting for a time-out.
    void expectUnanswered(const Bytes& wire, const std::function<void()>& beforeProbe = {})
    {
        sim.send(wire);
        if (beforeProbe)
            beforeProbe();
        const Bytes answer = sim.exchange(request(2, {0x72}));
        EXPECT_EQ(data(answer, 0), 0x72) << "the request was answered";
    }
};

int runToExit(std::vector<std::string> args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(MACHINE_SIM_PATH)};
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(MachineSimProgram, PrintsItsDeviceAndRemovesLinkAndSocketOnTerm)
{
    SimProcess sim;
    ASSERT_EQ(sim.stdoutLine().rfind("adapter: /dev/pts/", 0), 0u) << sim.stdoutLine();
    EXPECT_EQ(std::filesystem::read_symlink(sim.linkPath()).string(), sim.stdoutLine().substr(9));
    EXPECT_TRUE(std::filesystem::exists(sim.controlPath()));
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.linkPath())));
    EXPECT_FALSE(std::filesystem::exists(sim.controlPath()));
}

TEST(MachineSimProgram, RefusesBadArgumentsAndForeignFiles)
{
    EXPECT_EQ(runToExit({}), 2);
    EXPECT_EQ(runToExit({"--adapter-link"}), 2);
    EXPECT_EQ(runToExit({"--adapter-link", "x", "--time-scale", "0"}), 2);
    EXPECT_EQ(runToExit({"--adapter-link", "x", "--card-reader", "y"}), 2);
    EXPECT_EQ(runToExit({"--adapter-link", "x", "--manual-time", "--time-scale", "2"}), 2);
    EXPECT_EQ(runToExit({"--help"}), 0);
    FILE* help = popen(MACHINE_SIM_PATH " --help", "r");
    ASSERT_NE(help, nullptr);
    char line[256] = {};
    EXPECT_NE(std::fgets(line, sizeof line, help), nullptr);
    EXPECT_EQ(pclose(help), 0);
    EXPECT_EQ(std::string(line).rfind("usage: machine-sim --adapter-link <path>", 0), 0u) << line;

    char pattern[] = "/tmp/machinesim-args-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    const std::string file = std::string(pattern) + "/plain";
    std::ofstream(file) << "keep";
    EXPECT_EQ(runToExit({"--adapter-link", file}), 1);
    std::ifstream in(file);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
    std::filesystem::remove_all(pattern);
}

// Each node's requests, answered from the state the control channel set.
TEST_F(MachineSim, AnswersEveryNodeFromItsState)
{
    struct Case {
        const char* what;
        std::vector<std::string> setup;
        Frame request;
        int byte; // data byte to check, or -4 for the 32-bit value in data[4..7], -2 for i16 at data[2..3]
        long long expected;
    };
    const Case cases[] = {
        {"Y and Z standing", {}, request(2, {0x70}), 1, 0},
        {"X standing", {}, request(2, {0x70}), 3, 0},
        {"platform in place", {}, request(2, {0x71}), 2, 1},
        {"platform missing", {"set platform 0"}, request(2, {0x71}), 3, 0},
        {"ink-stack sensor follows the output", {}, request(2, {0x87, 1}), 0, 0x87},
        {"... now on", {}, request(2, {0x72}), 2, 1},
        {"sensor forced", {"set stack.sensor 0"}, request(2, {0x72}), 2, 0},
        {"roller speed set", {}, requestWithInt32(2, 0x8F, -150), 0, 0x8F},
        {"... and read", {}, request(2, {0x90}), -4, -150},
        {"X position", {"set x 123456"}, request(2, {0x82}), -4, 123456},
        {"Y position", {"set y 7000"}, request(2, {0x81}), -4, 7000},
        {"Z position repeats 0x84", {"set z 145000"}, request(2, {0x84}), -4, 145000},
        {"structure island low", {"set str.low 1"}, request(3, {0x36}), 4, 1},
        {"support side busy", {"set sup.busy 1"}, request(3, {0x50}), 1, 1},
        {"structure side idle", {}, request(3, {0x50}), 2, 0},
        {"support filling failed", {"set sup.result 1"}, request(3, {0xFF}), 4, 1},
        {"structure filling done", {}, request(3, {0xFF}), 6, 0},
        {"ink-box door open", {"set door 0"}, request(5, {0x33}), 2, 0},
        {"negative pressure", {"set pressure.1 -123"}, request(5, {0x34}), -2, -123},
        {"positive pressure set high byte first", {}, request(5, {0x46, 0x12, 0x34}), 0, 0x46},
        {"... and read little-endian", {}, request(5, {0x36}), 1, 0x34},
        {"head fan temperature of an unheated block", {}, request(6, {0x42}), 2, 0},
        {"bus probe echoed", {}, request(6, {0x01, 0x04, 0x04, 0x01}), 0, 0x01},
        {"unknown command echoed", {}, request(7, {0x99, 1, 2}), 1, 0},
    };
    for (const Case& c : cases) {
        for (const auto& command : c.setup)
            expectOk(command);
        const Bytes answer = sim.exchange(c.request);
        ASSERT_EQ(answer.size(), 16u) << c.what;
        EXPECT_EQ(answer[0], c.request[0] & ~0x40) << c.what << ": answers carry the plain node number";
        EXPECT_EQ(answer[4], c.request[4]) << c.what;
        EXPECT_EQ(answer[12], 8) << c.what;
        EXPECT_EQ(answer[13], 0) << c.what;
        const long long value = c.byte == -4   ? int32At(answer, 8)
                                : c.byte == -2 ? int16At(answer, 6)
                                               : answer[4 + c.byte];
        EXPECT_EQ(value, c.expected) << c.what;
    }
    EXPECT_EQ(get("pressure.pos.set"), 0x1234);
}

TEST_F(MachineSim, NodesOutsideTheMachineStaySilent)
{
    expectUnanswered(encode(request(9, {0x01})));
    expectOk("unknown silent");
    expectUnanswered(encode(request(2, {0x99})));
    expectOk("unknown echo");
    EXPECT_EQ(data(sim.exchange(request(2, {0x99})), 0), 0x99);
}

// Frames from the host: what the adapter takes, what it drops and counts as errors.
TEST_F(MachineSim, DecodesEscapedBytesAndChecksum)
{
    // Escaped data bytes and an escaped checksum (0x55): data 44 00 A5 AA 55 00 20 00 to node 5.
    const Frame escaped = request(5, {0x44, 0x00, 0xA5, 0xAA, 0x55, 0x00, 0x20, 0x00});
    const Bytes wire = encode(escaped);
    ASSERT_EQ(wire.size(), 16u + 1 + 4 + 4) << "four bytes escaped";
    ASSERT_EQ(wire[wire.size() - 4], 0xA5) << "the checksum 0x55 is escaped";
    EXPECT_EQ(data(sim.exchange(escaped), 0), 0x44);
    EXPECT_EQ(get("pressure.str.1"), std::int16_t(0xAAA5));
    EXPECT_EQ(get("pressure.str.2"), 0x55);
    EXPECT_EQ(get("pressure.str.3"), 0x20);
}

TEST_F(MachineSim, SplitGluedAndGarbageInputIsDecoded)
{
    // Byte by byte, a little apart.
    for (std::uint8_t b : encode(request(5, {0x43, 0, 7}))) {
        sim.send(Bytes{b});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Parsed split = parse(sim.readFrames(1));
    ASSERT_EQ(split.frames.size(), 1u);
    EXPECT_EQ(split.frames[0].bytes[4], 0x43);
    EXPECT_EQ(get("light"), 7);

    // Two frames in one write, with stray bytes before and between them.
    Bytes glued{0x00, 0x55, 0xA5, 0x13};
    const Bytes a = encode(request(2, {0x81}));
    const Bytes b = encode(request(2, {0x82}));
    glued.insert(glued.end(), a.begin(), a.end());
    glued.insert(glued.end(), {0xAA, 0x37});
    glued.insert(glued.end(), b.begin(), b.end());
    sim.send(glued);
    const Parsed answers = parse(sim.readFrames(2));
    ASSERT_EQ(answers.frames.size(), 2u);
    EXPECT_EQ(answers.frames[0].bytes[4], 0x81);
    EXPECT_EQ(answers.frames[1].bytes[4], 0x82);
    EXPECT_EQ(sim.control("errors"), "ok 0");
}

TEST_F(MachineSim, DropsBrokenFramesAndCountsThem)
{
    struct Case {
        const char* what;
        Bytes wire;
    };
    Bytes cutOff{0xAA, 0xAA, 0x42, 0x00, 0x00};
    const Bytes good = encode(request(2, {0x80}));
    Bytes restarted = cutOff;
    restarted.insert(restarted.end(), good.begin(), good.end());
    Bytes unescaped = encode(request(5, {0x43, 0, 0x10}));
    unescaped.insert(unescaped.begin() + 10, 0xAA); // a lone header byte inside the frame
    Bytes shortFrame = encode(Bytes{0x42, 0, 0, 0, 0x70, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0});
    const Case cases[] = {
        {"bad checksum", encode(request(2, {0x83}), 1)},
        {"lone header byte", unescaped},
        {"15 bytes", shortFrame},
    };
    int errors = 0;
    for (const Case& c : cases) {
        expectUnanswered(c.wire);
        EXPECT_EQ(sim.control("errors"), "ok " + std::to_string(++errors)) << c.what;
    }
    // A header pair inside a frame drops the broken part and starts over: the new frame is answered.
    sim.send(restarted);
    const Parsed answer = parse(sim.readFrames(1));
    ASSERT_EQ(answer.frames.size(), 1u);
    EXPECT_EQ(answer.frames[0].bytes[4], 0x80);
    EXPECT_EQ(sim.control("errors"), "ok " + std::to_string(++errors));
    EXPECT_EQ(get("x.sweeps"), 0) << "the sweep with a bad checksum must not have run";
    EXPECT_NE(sim.logText().find("rx-error"), std::string::npos);
}

// What the host receives under each of the link's failure switches.
TEST_F(MachineSim, FailureSwitchesShapeTheAnswerOnTheWire)
{
    expectOk("set x 0x55AA");
    sim.send(request(2, {0x82}));
    Parsed plain = parse(sim.readFrames(1));
    ASSERT_EQ(plain.frames.size(), 1u);
    EXPECT_EQ(int32At(plain.frames[0].bytes, 8), 0x55AA) << "escaped answer bytes decode to the value";
    EXPECT_EQ(plain.stray, 0u);

    expectOk("garbage on");
    sim.send(request(2, {0x70}));
    Parsed garbage = parse(sim.readFrames(1));
    EXPECT_EQ(garbage.stray, 10u);
    ASSERT_EQ(garbage.frames.size(), 1u);
    EXPECT_TRUE(garbage.frames[0].checksumOk);
    expectOk("garbage off");

    expectOk("broken on");
    sim.send(request(2, {0x70}));
    Parsed broken = parse(sim.readFrames(1));
    EXPECT_EQ(broken.restarted, 1u);
    ASSERT_EQ(broken.frames.size(), 1u);
    EXPECT_EQ(broken.frames[0].bytes[4], 0x70);
    expectOk("broken off");

    expectOk("adapter on");
    sim.send(request(5, {0x33}));
    Parsed adapter = parse(sim.readFrames(2));
    ASSERT_EQ(adapter.frames.size(), 2u);
    EXPECT_EQ(adapter.frames[0].bytes[13], 0xFF) << "the adapter frame comes first, flagged";
    EXPECT_EQ(adapter.frames[0].bytes[4], 0x33) << "with the request's command byte";
    EXPECT_EQ(adapter.frames[1].bytes[13], 0x00);
    expectOk("adapter off");

    expectOk("badsum on");
    sim.send(request(5, {0x33}));
    Parsed badsum = parse(sim.readFrames(1));
    ASSERT_EQ(badsum.frames.size(), 1u);
    EXPECT_FALSE(badsum.frames[0].checksumOk);
    expectOk("badsum off");

    expectOk("wrong on");
    sim.send(request(2, {0x70}));
    Parsed wrong = parse(sim.readFrames(1));
    ASSERT_EQ(wrong.frames.size(), 1u);
    EXPECT_EQ(wrong.frames[0].bytes[0], 3) << "from the next node";
    EXPECT_EQ(wrong.frames[0].bytes[4], 0x71) << "with the next command byte";
    expectOk("wrong first");
    sim.send(request(6, {0x46}));
    Parsed wrongFirst = parse(sim.readFrames(2));
    ASSERT_EQ(wrongFirst.frames.size(), 2u);
    EXPECT_EQ(wrongFirst.frames[0].bytes[0], 2);
    EXPECT_EQ(wrongFirst.frames[0].bytes[4], 0x47);
    EXPECT_EQ(wrongFirst.frames[1].bytes[0], 6);
    EXPECT_EQ(wrongFirst.frames[1].bytes[4], 0x46);
    struct WrongCase {
        const char* mode;
        int node;
        int command;
    };
    for (const WrongCase c : {WrongCase{"node", 6, 0x33}, WrongCase{"command", 5, 0x34}}) {
        expectOk(std::string("wrong ") + c.mode);
        sim.send(request(5, {0x33}));
        Parsed one = parse(sim.readFrames(1));
        ASSERT_EQ(one.frames.size(), 1u) << c.mode;
        EXPECT_EQ(one.frames[0].bytes[0], c.node) << c.mode;
        EXPECT_EQ(one.frames[0].bytes[4], c.command) << c.mode;
    }
    expectOk("wrong off");

    expectOk("split on");
    EXPECT_EQ(data(sim.exchange(request(2, {0x84})), 0), 0x84);
    expectOk("split off");
}

TEST_F(MachineSim, SilentAndLateAnswers)
{
    expectOk("silent on");
    expectUnanswered(encode(request(2, {0x70})), [&] { expectOk("silent off"); });
    expectOk("silent 5 on");
    expectUnanswered(encode(request(5, {0x33})));
    expectOk("silent 5 off");
    EXPECT_EQ(data(sim.exchange(request(5, {0x33})), 0), 0x33);
    EXPECT_NE(sim.logText().find("silenced: no answer"), std::string::npos);

    // A late answer leaves at least the delay after its request: the log's real-time stamps show it.
    expectOk("late 150");
    EXPECT_EQ(data(sim.exchange(request(6, {0x42})), 0), 0x42);
    expectOk("late 0");
    double rx = -1, tx = -1;
    std::istringstream log(sim.logText());
    for (std::string line; std::getline(log, line);) {
        if (line.find("cmd=42") == std::string::npos || line.find("node=6") == std::string::npos)
            continue;
        (line.find(" rx ") != std::string::npos ? rx : tx) = std::stod(line);
    }
    ASSERT_GE(rx, 0);
    EXPECT_GE(tx - rx, 0.149);

    // Held answers wait for the release, however long that is: once the second request is in, the first one's
    // answer (one piece, which would have left at once) has not left. Released, they leave in the order of their
    // requests, the second one's split pieces whole, and they were answers all along.
    const std::string unanswered = sim.control("unanswered");
    const auto received = [&](const std::string& count) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sim.control(count) != "ok 1" && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return sim.control(count) == "ok 1";
    };
    expectOk("late hold");
    sim.send(request(6, {0x41}));
    ASSERT_TRUE(received("count 6 0x41"));
    expectOk("split on");
    sim.send(request(6, {0x43}));
    ASSERT_TRUE(received("count 6 0x43"));
    std::istringstream held(sim.logText());
    for (std::string line; std::getline(held, line);)
        EXPECT_FALSE(line.find(" tx ") != std::string::npos && line.find("node=6 cmd=41") != std::string::npos) << line;
    EXPECT_EQ(sim.control("late release"), "ok 2");
    const Parsed released = parse(sim.readFrames(2));
    ASSERT_EQ(released.frames.size(), 2u);
    EXPECT_EQ(released.restarted + released.stray, 0u);
    EXPECT_EQ(data(released.frames[0].bytes, 0), 0x41);
    EXPECT_EQ(data(released.frames[1].bytes, 0), 0x43);
    expectOk("split off");
    // The release ended the hold.
    EXPECT_EQ(data(sim.exchange(request(6, {0x42})), 0), 0x42);
    EXPECT_EQ(sim.control("late release"), "ok 0");
    EXPECT_EQ(sim.control("unanswered"), unanswered);
}

// `lose <k>` drops every k-th answer of the machine's controllers, counted from the command; a node outside them
// is not counted. A lost answer counts as unanswered and its request still acts. (The probe of expectUnanswered,
// 2/72, is an answer that counts too.)
TEST_F(MachineSim, LoseDropsEveryKthAnswerOfTheControllers)
{
    const long long before = std::stoll(sim.control("unanswered").substr(3));
    expectOk("lose 3");
    EXPECT_EQ(data(sim.exchange(request(5, {0x33})), 0), 0x33);
    EXPECT_EQ(data(sim.exchange(request(3, {0x36})), 0), 0x36);
    expectUnanswered(encode(request(2, {0x87, 1}))); // the third, lost; the probe is the fourth
    EXPECT_EQ(get("electric"), 1) << "the lost answer's request was carried out";
    expectUnanswered(encode(request(9, {0x01}))); // no such node: not counted; the probe is the fifth
    expectUnanswered(encode(request(8, {0x99}))); // the sixth, lost
    EXPECT_EQ(data(sim.exchange(request(6, {0x42})), 0), 0x42);
    EXPECT_EQ(sim.control("unanswered"), "ok " + std::to_string(before + 3));
    EXPECT_NE(sim.logText().find("lost: no answer"), std::string::npos);

    expectOk("lose 0");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(data(sim.exchange(request(5, {0x33})), 0), 0x33);
    EXPECT_EQ(sim.control("unanswered"), "ok " + std::to_string(before + 3));
    EXPECT_EQ(sim.control("lose"), "error usage: lose <k> (0 to 1000000)");
    EXPECT_EQ(sim.control("lose -1"), "error usage: lose <k> (0 to 1000000)");
}

// Single answers: however the other nodes' traffic falls, a node loses at most one reading (two asks) in a row; the
// third answer in a row that would go is sent.
TEST_F(MachineSim, LoseNeverTakesANodesThirdAnswerInARow)
{
    expectOk("lose 2");
    EXPECT_EQ(data(sim.exchange(request(5, {0x33})), 0), 0x33); // the first
    expectUnanswered(encode(request(3, {0x36})));               // the second, lost; the probe is the third
    expectUnanswered(encode(request(3, {0x36})));               // the fourth, lost; the probe is the fifth
    EXPECT_EQ(data(sim.exchange(request(3, {0x36})), 0), 0x36) << "the sixth, node 3's third in a row, is sent";
    EXPECT_EQ(data(sim.exchange(request(3, {0x36})), 0), 0x36); // the seventh
    expectUnanswered(encode(request(3, {0x36})));               // the eighth, lost again
    expectOk("lose 0");
}

// Each request left without an answer the host can take is counted, and a watching client is told of it as the
// machine decides; answers, late ones included, are not.
TEST_F(MachineSim, RequestsLeftUnansweredAreCountedAndToldToWatchers)
{
    const int watch = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(watch, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, sim.controlPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(watch, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string command = "watch unanswered\n";
    ASSERT_EQ(::send(watch, command.data(), command.size(), MSG_NOSIGNAL), ssize_t(command.size()));
    std::string told;
    auto readLine = [&] {
        pollfd p{watch, POLLIN, 0};
        while (told.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
            char buffer[128];
            const ssize_t n = ::recv(watch, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            told.append(buffer, std::size_t(n));
        }
        const auto end = told.find('\n');
        const std::string line = told.substr(0, end);
        told.erase(0, end == std::string::npos ? told.size() : end + 1);
        return line;
    };
    EXPECT_EQ(readLine(), "ok 0");

    EXPECT_EQ(data(sim.exchange(request(2, {0x72})), 0), 0x72);
    expectOk("late 1");
    EXPECT_EQ(data(sim.exchange(request(2, {0x72})), 0), 0x72);
    expectOk("late 0");
    EXPECT_EQ(sim.control("unanswered"), "ok 0");
    int count = 0;
    expectOk("silent 5 on");
    expectUnanswered(encode(request(5, {0x33})));
    EXPECT_EQ(readLine(), "unanswered " + std::to_string(++count));
    expectOk("silent 5 off");
    expectUnanswered(encode(request(9, {0x01})));
    EXPECT_EQ(readLine(), "unanswered " + std::to_string(++count));
    // A loader asked to start outside update mode refuses with silence; one told to get a step wrong answers it
    // with another command byte, which answers nothing either.
    expectUnanswered(encode(request(5, {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})));
    EXPECT_EQ(readLine(), "unanswered " + std::to_string(++count));
    expectOk("set fw.wrong.5 2");
    sim.send(request(5, {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    const Bytes wrong = sim.readFrames(1);
    EXPECT_EQ(readLine(), "unanswered " + std::to_string(++count));
    EXPECT_FALSE(wrong.empty());
    EXPECT_EQ(sim.control("unanswered"), "ok " + std::to_string(count));
    ::close(watch);
}

TEST_F(MachineSim, AxesTravelAtTheirSpeedAndStickOnDemand)
{
    // X speed 400 x 50 counts/s: 10000 counts take 0.5 s.
    EXPECT_EQ(data(sim.exchange(requestWithInt32(2, 0x86, 10000)), 0), 0x86);
    EXPECT_EQ(data(sim.exchange(request(2, {0x70})), 3), 1) << "X moving";
    expectOk("advance 250");
    const long long halfway = int32At(sim.exchange(request(2, {0x82})), 8);
    EXPECT_GE(halfway, 5000);
    EXPECT_LT(halfway, 6000);
    expectOk("advance 300");
    EXPECT_EQ(data(sim.exchange(request(2, {0x70})), 3), 0) << "X stopped";
    EXPECT_EQ(int32At(sim.exchange(request(2, {0x82})), 8), 10000);

    // Homing X ends at the configured home.
    expectOk("set x.home 20000");
    sim.exchange(request(2, {0x85}));
    expectOk("advance 1000");
    EXPECT_EQ(get("x"), 20000);

    // A stuck Z reports moving and does not advance, for as long as it stays stuck.
    expectOk("stuck z on");
    sim.exchange(requestWithInt32(2, 0x65, 10000));
    expectOk("advance 3600000");
    EXPECT_EQ(data(sim.exchange(request(2, {0x70})), 1), 2) << "Z moving";
    EXPECT_EQ(get("z"), 0);
    expectOk("stuck z off");
    expectOk("advance 1000");
    EXPECT_EQ(data(sim.exchange(request(2, {0x70})), 1), 0);
    EXPECT_EQ(int32At(sim.exchange(request(2, {0x84})), 8), 10000);

    // A flickering Y alternates on every poll.
    expectOk("flicker y on");
    const int first = data(sim.exchange(request(2, {0x70})), 1);
    const int second = data(sim.exchange(request(2, {0x70})), 1);
    EXPECT_NE(first, second);
    EXPECT_NE(first + second, 0);
}

TEST_F(MachineSim, YLandsOffItsTargetWhenToldToMiss)
{
    expectOk("miss y 7");
    sim.exchange(requestWithInt32(2, 0x60, 12084));
    expectOk("advance 2000");
    EXPECT_EQ(data(sim.exchange(request(2, {0x70})), 1), 0) << "Y stopped";
    EXPECT_EQ(int32At(sim.exchange(request(2, {0x81})), 8), 12091);
    EXPECT_EQ(get("y.target"), 12084);
    expectOk("miss y -3");
    sim.exchange(requestWithInt32(2, 0x60, 11325));
    expectOk("advance 2000");
    EXPECT_EQ(get("y"), 11322);
    // Homing is not a move to a target: it ends at home.
    sim.exchange(request(2, {0x62}));
    expectOk("advance 2000");
    EXPECT_EQ(get("y"), 0);
    expectOk("miss y 0");
    sim.exchange(requestWithInt32(2, 0x60, 11325));
    expectOk("advance 2000");
    EXPECT_EQ(get("y"), 11325);
}

TEST_F(MachineSim, ZeroSpeedAndTravelLimits)
{
    sim.exchange(requestWithInt32(2, 0x8E, 0));
    sim.exchange(requestWithInt32(2, 0x86, 1000));
    expectOk("advance 600000");
    EXPECT_EQ(data(sim.exchange(request(2, {0x70})), 3), 1) << "a carriage without speed never arrives";
    sim.exchange(requestWithInt32(2, 0x8E, 400));
    expectOk("advance 100");
    EXPECT_EQ(get("x"), 1000);

    sim.exchange(requestWithInt32(2, 0x65, -5));
    EXPECT_EQ(get("z.target"), 0);
    EXPECT_NE(sim.logText().find("target outside the travel"), std::string::npos);
}

TEST_F(MachineSim, SweepsAlternateAndUseHeadWax)
{
    sim.exchange(request(2, {0x83}));
    EXPECT_EQ(get("x.target"), 30000);
    expectOk("advance 2000");
    sim.exchange(request(2, {0x83}));
    EXPECT_EQ(get("x.target"), 0);
    EXPECT_EQ(get("head.3.sup"), 50000 - 2 * 100);
    EXPECT_EQ(get("x.sweeps"), 2);
}

TEST_F(MachineSim, HeatersApproachTheirSetPoints)
{
    // Channel 0 (node 3): value 1 to 100 degrees, value 2 off.
    sim.exchange(request(3, {0x37, 100, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(data(sim.exchange(request(3, {0x31})), 1), 25) << "starts at room temperature";
    EXPECT_EQ(data(sim.exchange(request(3, {0x31})), 2), 0) << "off reads 0";
    expectOk("advance 30000");
    EXPECT_EQ(data(sim.exchange(request(3, {0x31})), 1), 55) << "60 degrees a minute";
    expectOk("advance 600000");
    EXPECT_EQ(data(sim.exchange(request(3, {0x31})), 1), 100) << "and holds at the set point";
    // Channel 6 shares node 5's 0x40 with the ink-stack heater.
    sim.exchange(request(5, {0x40, 0, 120, 120}));
    EXPECT_EQ(get("stack.heater"), 120);
    EXPECT_EQ(get("setpoint.6.2"), 120);
    expectOk("set temp.6.2 200");
    EXPECT_EQ(data(sim.exchange(request(5, {0x32})), 2), 200);
}

TEST_F(MachineSim, WaxFeedingFillsIslandsAndHeads)
{
    // Structure island from bottle 2: busy, then idle with result 0.
    sim.exchange(request(3, {0x41, 0, 1}));
    EXPECT_EQ(data(sim.exchange(request(3, {0x50})), 2), 1);
    expectOk("advance 3000");
    EXPECT_EQ(data(sim.exchange(request(3, {0x50})), 2), 0);
    EXPECT_EQ(get("str.bottle"), 2);
    EXPECT_EQ(data(sim.exchange(request(3, {0xFF})), 6), 0);

    // A failing filling, and one that names no valid bottle.
    expectOk("set sup.next-result 1");
    sim.exchange(request(3, {0x40, 1}));
    expectOk("advance 3000");
    EXPECT_EQ(data(sim.exchange(request(3, {0xFF})), 4), 1);
    expectOk("set str.next-result 0");
    sim.exchange(request(3, {0x41, 0, 0, 1}));
    EXPECT_EQ(data(sim.exchange(request(3, {0xFF})), 6), 1);
    EXPECT_NE(sim.logText().find("no valid bottle"), std::string::npos);

    // Head fillings bring a level to full and empty the island after three.
    expectOk("set head.2.str 100");
    for (int i = 0; i < 3; ++i) {
        sim.exchange(request(3, {0x43, 0, 1}));
        expectOk("advance 2000");
    }
    EXPECT_EQ(get("head.2.str"), 50000);
    EXPECT_EQ(data(sim.exchange(request(3, {0x36})), 4), 1) << "structure island low";
    sim.exchange(request(3, {0x43, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(get("str.head-fills"), 3) << "a filling without a head is not one";

    // With a filling amount, a filling adds it, up to what the head holds.
    sim.exchange(request(3, {0x41, 1}));
    expectOk("advance 3000");
    expectOk("set head.fill 20000");
    for (const auto& [before, after] : {std::pair{10000, 30000}, std::pair{40000, 50000}}) {
        expectOk("set head.2.str " + std::to_string(before));
        sim.exchange(request(3, {0x43, 0, 1}));
        expectOk("advance 2000");
        EXPECT_EQ(get("head.2.str"), after);
    }
}

TEST_F(MachineSim, FirmwareTransferIsRecordedAndCanBeRefused)
{
    const std::uint8_t ff = 0xFF;
    sim.exchange(request(7, {0x02, ff, ff, ff, ff, ff, ff, ff}));
    sim.exchange(request(7, {0x03, ff, ff, ff, ff, ff, ff, ff}));
    sim.exchange(request(7, {0x04, 1, 2, 3, 4, 5, 6, ff}));
    sim.exchange(request(7, {0x04, 7, ff, ff, ff, ff, ff, ff}));
    EXPECT_EQ(data(sim.exchange(request(7, {0x05, ff, ff, ff, ff, ff, ff, ff})), 0), 0x05);
    EXPECT_EQ(sim.control("firmware 7"), "ok finished 12 010203040506"
                                         "07ffffffffff");

    expectOk("set fw.refuse.5 2");
    expectUnanswered(encode(request(5, {0x02, ff, ff, ff, ff, ff, ff, ff})));
    // A data block outside an update is not answered either.
    expectUnanswered(encode(request(4, {0x04, 1, 2, 3, 4, 5, 6, ff})));
}

TEST_F(MachineSim, ControlChannelReportsCountsAndRejectsBadCommands)
{
    sim.exchange(request(2, {0x70}));
    sim.exchange(requestWithInt32(2, 0x60, 4321));
    EXPECT_EQ(sim.control("frames"), "ok 2");
    EXPECT_EQ(sim.control("count 2 0x60"), "ok 1");
    EXPECT_EQ(sim.control("count 2 0x65"), "ok 0");
    EXPECT_EQ(sim.control("last 2 0x60"), "ok 42 00 00 00 60 00 00 00 e1 10 00 00 08 00 00 00");
    EXPECT_EQ(sim.control("get y.target"), "ok 4321");

    for (const char* bad : {"bogus",
                            "",
                            "silent maybe",
                            "late -1",
                            "late",
                            "late soon",
                            "late hold 1",
                            "late release now",
                            "wrong sometimes",
                            "stuck w on",
                            "stuck x",
                            "set x abc",
                            "set door 2",
                            "set x.target 5",
                            "get nope",
                            "last 2 0x65",
                            "count 2",
                            "firmware 9",
                            "advance -3",
                            "miss x 3",
                            "miss y",
                            "miss y 2000000"})
        EXPECT_EQ(sim.control(bad).rfind("error ", 0), 0u) << bad;
    EXPECT_EQ(sim.control("help").rfind("ok commands:", 0), 0u);
}

// Several commands in one exchange: each done in order (a get sees the set before it), each answer in its place,
// a bad one answered as alone without stopping the rest.
TEST_F(MachineSim, BatchAnswersEachCommandInOrder)
{
    EXPECT_EQ(sim.control("batch set door 0 ; get door ; set door 1;get door ; get nope ; batch get door ;"),
              "ok ; ok 0 ; ok ; ok 1 ; error unknown name nope ; error a batch holds no batch ; error empty command");
    EXPECT_EQ(sim.control("get door"), "ok 1");
}

TEST_F(MachineSim, UnpluggedAdapterHangsUpAndComesBackBehindTheSameLink)
{
    sim.exchange(request(2, {0x70}));
    char before[256] = {};
    ASSERT_GT(::readlink(sim.linkPath().c_str(), before, sizeof before - 1), 0);
    expectOk("set door 0");

    expectOk("unplug adapter");
    // The host's open device hangs up, and the device's name is gone.
    pollfd p{sim.deviceFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_NE(p.revents & POLLHUP, 0);
    char byte = 0;
    EXPECT_LE(::read(sim.deviceFd(), &byte, 1), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(sim.linkPath())));
    EXPECT_EQ(sim.control("unplug adapter"), "ok");

    expectOk("plug adapter");
    char after[256] = {};
    ASSERT_GT(::readlink(sim.linkPath().c_str(), after, sizeof after - 1), 0);
    EXPECT_STRNE(before, after);
    sim.reopenDevice();
    // The machine kept its state.
    EXPECT_EQ(data(sim.exchange(request(5, {0x33})), 2), 0);
    EXPECT_EQ(sim.control("plug cards").rfind("error ", 0), 0u);
    EXPECT_EQ(sim.control("unplug"), "error usage: unplug adapter|cards");
}

TEST_F(MachineSim, LogRecordsEveryFrameWithItsFields)
{
    sim.exchange(requestWithInt32(2, 0x86, 300));
    const std::string log = sim.logText();
    EXPECT_NE(log.find(" rx id=00000042 node=2 cmd=86 data=86-00-00-00-2c-01-00-00 len=8 flag=00 spare=00-00 "
                       "\"move x\""),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" tx id=00000002 node=2 cmd=86 data=86-00-00-00-00-00-00-00 len=8 flag=00 spare=00-00"),
              std::string::npos)
        << log;
}

// --board-link keeps the head levels (and X) in a small file the board simulator reads.
TEST(MachineSimProgram, BoardLinkFileFollowsTheHeadLevels)
{
    const std::string link = ::testing::TempDir() + "machine-sim-board-link-" + std::to_string(::getpid());
    SimProcess sim({"--board-link", link});
    auto read32 = [&](std::size_t at) {
        std::ifstream in(link, std::ios::binary);
        std::vector<char> bytes(48);
        in.read(bytes.data(), 48);
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    EXPECT_EQ(read32(0), 0x4B4E4C42u);
    EXPECT_EQ(read32(4), 1u);
    EXPECT_EQ(read32(24), 50000u);
    EXPECT_EQ(sim.control("set head.2.str 1234"), "ok");
    EXPECT_EQ(sim.control("get head.2.str"), "ok 1234");
    EXPECT_EQ(read32(24 + 4 * 3), 1234u);
    EXPECT_EQ(read32(8) % 2, 0u) << "not left half-written";
    EXPECT_EQ(sim.stop(), 0);
    std::remove(link.c_str());
}

// The request log is bounded: at its limit it moves to "<file>.1" and the older files up, four at most, so a
// simulator left running keeps at most five limits of log; the newest lines are in the file itself.
TEST(MachineSimProgram, TheRequestLogRotatesAtItsLimit)
{
    SimProcess sim{{"--manual-time", "--log-max-bytes", "2048"}};
    // Each exchange logs two lines of about 120 bytes: far more than five files' worth.
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(sim.exchange(request(2, {0x72})).size(), 16u) << i;
    EXPECT_EQ(sim.stop(), 0);
    namespace fs = std::filesystem;
    std::uintmax_t total = 0;
    for (int n = 0; n <= 5; ++n) {
        const std::string path = sim.logPath() + (n == 0 ? std::string() : "." + std::to_string(n));
        if (n == 5) {
            EXPECT_FALSE(fs::exists(path)) << "four backups at most";
            continue;
        }
        ASSERT_TRUE(fs::exists(path)) << path;
        // A file is rotated by the first line that takes it to its limit.
        EXPECT_LT(fs::file_size(path), 2048u + 256u) << path;
        total += fs::file_size(path);
    }
    EXPECT_LT(total, 5u * (2048u + 256u));
    EXPECT_NE(sim.logText().find("\"ink-stack sensor\""), std::string::npos) << "the newest lines are in the file";
    EXPECT_EQ(runToExit({"--adapter-link", sim.folder() + "/other", "--log", sim.folder() + "/x.log", "--log-max-bytes",
                         "12"}),
              2)
        << "a limit too small to hold a line is refused";
}
