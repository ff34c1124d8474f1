// Loading of the extension libraries and the callbacks they receive.
//
// A library is loaded only from the file whose presence was checked: the existence check and dlopen both use
// "./<name>", so the loader's own search path (LD_LIBRARY_PATH, system folders) can never substitute
// another file.

#include "console/ExtensionLibraries.h"

#include "console/Corvane.h"
#include "board/CTolm.h"
#include "board/CTolmArray.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tolm::console {

namespace {

// The leading "./" puts a slash in the name, and dlopen takes a name with a slash as a path from
// the working folder; "corvaneMc.dll" becomes "./corvaneMc.dll".
std::string pathInWorkingFolder(const char* fileName)
{
    return std::string("./") + fileName;
}

// Opened for reading and writing as the presence test, exactly as the console always did: a file that cannot
// be opened so (missing, or read-only) is skipped without a word.
bool libraryFilePresent(const char* fileName)
{
    // O_CLOEXEC keeps this short-lived descriptor from leaking into a process started by another
    // thread in the meantime.
    int fd = ::open(pathInWorkingFolder(fileName).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// dlopen has no error number; the line keeps its place for one and the loader's text follows on a line
// of its own.
void* openLibrary(const char* who, const char* fileName)
{
    // RTLD_NOW resolves the library's undefined symbols here, so an incomplete library fails at
    // load and not at its first call. RTLD_LOCAL keeps its names out of later libraries' symbol
    // resolution; the console reaches the entries through dlsym on the handle.
    void* handle = ::dlopen(pathInWorkingFolder(fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror clears its text when read and may answer null, so it is called once, kept, and
        // tested before it reaches %s.
        const char* reason = ::dlerror();
        std::printf("%s : LoadLibrary failed(%s): %d\n", who, fileName, 0);
        std::printf("%s\n", reason ? reason : "");
    }
    return handle;
}

// Fn is deduced from the variable that receives the address, so the declared type of that variable
// alone decides how the entry will be called. It has to match the library's real signature, since
// dlsym knows just the name. A missing name stores null.
template <typename Fn>
void findEntry(void* handle, const char* name, Fn& entry)
{
    entry = reinterpret_cast<Fn>(::dlsym(handle, name));
}

// The arguments are matched by position: the nullptrs fill the slots marked (none) in
// CorvaneRegisterCallbacksFn and must stay where they are.
void registerCallbacks(CorvaneRegisterCallbacksFn registerFn)
{
    registerFn(&Corvane::execCmdCb, &Corvane::readTolmCb, nullptr, &Corvane::readHeadCb, nullptr,
               &Corvane::readHead16Cb, nullptr);
}

// A library that hands over no table, or a negative count, contributes no rows (lookup and help never read
// through a null table).
int tableRows(const CmdEntry* table, int rows)
{
    return table && rows > 0 ? rows : 0;
}

// The strings start as "" for a library that leaves one unset, and the tests in the printf cover
// one that sets it to null. %-4d pads the minor number on the right, so 1 and 5 print as "1.5   ".
// The text value is fetched because the signature demands it, but is not printed.
void printVersion(const char* fileName, CorvaneGetVersionFn getVersion)
{
    std::uint32_t major = 0, minor = 0;
    const char* date = "";
    const char* time = "";
    const char* text = "";
    getVersion(&major, &minor, &date, &time, &text);
    std::printf("%s Version: %d.%-4d %s %s\n", fileName, static_cast<int>(major), static_cast<int>(minor),
                date ? date : "", time ? time : "");
}

} // namespace

// The table is built on the first call, so it exists for whichever caller comes first, and that
// one instance is shared by the whole process.
McCmds& mcCmds()
{
    static McCmds entries;
    return entries;
}

// Each row joins a file name, its loader and its flag through member pointers, so another library
// needs one more row here. The flag is cleared before the presence test, so a skipped library
// counts as not loaded.
void Corvane::loadExtensionDlls()
{
    struct ExtensionDll {
        const char* fileName;
        int (Corvane::*loader)(const char*);
        bool Corvane::*loaded;
    };
    static const ExtensionDll rows[] = {
        {kKz4LibraryName, &Corvane::loadKz4Dll, &Corvane::printerLibraryLoaded},
        {kMcLibraryName, &Corvane::loadMcDll, &Corvane::motionLibraryLoaded},
    };
    for (const ExtensionDll& row : rows) {
        this->*row.loaded = false;
        if (!libraryFilePresent(row.fileName))
            continue;
        if ((this->*row.loader)(row.fileName) != 0)
            std::printf("Error loading corvaneExtension dll (%s).\n", row.fileName);
        else
            std::printf("Loading corvaneExtension dll successful (%s).\n", row.fileName);
    }
    std::fflush(stdout);
}

// Success depends on the command table alone: without kz4LoadCmds, or when append refuses the
// rows, the answer is -1. A missing version or callback entry is tolerated.
int Corvane::loadKz4Dll(const char* fileName)
{
    void* handle = openLibrary("loadKz4Dll", fileName);
    if (!handle)
        return -1;
    CorvaneLoadCmdsFn loadCmds = nullptr;
    CorvaneRegisterCallbacksFn registerFn = nullptr;
    findEntry(handle, "kz4LoadCmds", loadCmds);
    findEntry(handle, "kz4GetVersion", kz4GetVersion_);
    findEntry(handle, "kz4RegisterCallbacks", registerFn);
    if (loadCmds) {
        CmdEntry* table = nullptr;
        int rows = 0;
        loadCmds(&table, &rows);
        // tableRows turns a null table or a negative count into 0 rows before append sees it; the
        // file name goes along with the rows.
        if (cmdTables().append(table, tableRows(table, rows), fileName))
            printerLibraryLoaded = true;
    }
    // The callbacks are handed over even when no table was accepted, and after kz4LoadCmds has
    // run, so that entry cannot count on them yet.
    if (registerFn)
        registerCallbacks(registerFn);
    return printerLibraryLoaded ? 0 : -1;
}

// Fills the shared mcCmds() entries and then adds the command table. Unlike in loadKz4Dll, the
// callbacks are registered before the table is requested, so mcLoadCmds may already use them.
int Corvane::loadMcDll(const char* fileName)
{
    void* handle = openLibrary("loadMcDll", fileName);
    if (!handle)
        return -1;
    McCmds& mc = mcCmds();
    findEntry(handle, "mcLoadCmds", mc.mcLoadCmds);
    findEntry(handle, "mcGetVersion", mc.mcGetVersion);
    findEntry(handle, "mcRegisterCallbacks", mc.mcRegisterCallbacks);
    if (mc.mcRegisterCallbacks)
        registerCallbacks(mc.mcRegisterCallbacks);
    findEntry(handle, "mcXaHome", mc.mcXaHome);
    findEntry(handle, "mcXaMoveTo", mc.mcXaMoveTo);
    findEntry(handle, "mcXaMoveToPrint", mc.mcXaMoveToPrint);
    findEntry(handle, "mcXaMoveRel", mc.mcXaMoveRel);
    findEntry(handle, "mcXaGetPos", mc.mcXaGetPos);
    findEntry(handle, "mcYaHome", mc.mcYaHome);
    findEntry(handle, "mcYaDisable", mc.mcYaDisable);
    findEntry(handle, "mcYaEnable", mc.mcYaEnable);
    findEntry(handle, "mcYaMoveTo", mc.mcYaMoveTo);
    findEntry(handle, "mcYaMoveRel", mc.mcYaMoveRel);
    findEntry(handle, "mcYaMoveToIdle", mc.mcYaMoveToIdle);
    findEntry(handle, "mcYaGetPos", mc.mcYaGetPos);
    findEntry(handle, "mcGetByteCounters", mc.mcGetByteCounters);
    findEntry(handle, "mcMoveHeadToDropMass", mc.mcMoveHeadToDropMass);
    findEntry(handle, "mcMoveHeadToIwm", mc.mcMoveHeadToIwm);
    findEntry(handle, "mcMoveHeadToGap", mc.mcMoveHeadToGap);
    findEntry(handle, "mcZaHome", mc.mcZaHome);
    findEntry(handle, "mcZaMoveTo", mc.mcZaMoveTo);
    findEntry(handle, "mcZaMoveRel", mc.mcZaMoveRel);
    findEntry(handle, "mcZaGetPos", mc.mcZaGetPos);
    findEntry(handle, "mcLoadPaper", mc.mcLoadPaper);
    findEntry(handle, "mcUnLoadPaper", mc.mcUnLoadPaper);
    findEntry(handle, "mcEnableUnLoadPaper", mc.mcEnableUnLoadPaper);
    findEntry(handle, "mcCapHead", mc.mcCapHead);
    findEntry(handle, "mcUnCapHead", mc.mcUnCapHead);
    findEntry(handle, "mcWipeHead", mc.mcWipeHead);
    findEntry(handle, "mcReqPurge", mc.mcReqPurge);
    findEntry(handle, "mcConnectToPrinter", mc.mcConnectToPrinter);
    findEntry(handle, "mcPlatenVac", mc.mcPlatenVac);
    findEntry(handle, "mcSetPlatenStatus", mc.mcSetPlatenStatus);
    findEntry(handle, "mcCapTimer", mc.mcCapTimer);
    findEntry(handle, "mcTolmPower", mc.mcTolmPower);
    findEntry(handle, "mcUnLoadScanner", mc.mcUnLoadScanner);
    findEntry(handle, "mcOpenScannerLid", mc.mcOpenScannerLid);
    findEntry(handle, "mcShowSystemStatus", mc.mcShowSystemStatus);
    findEntry(handle, "mcGetDropMassTrayStatus", mc.mcGetDropMassTrayStatus);
    findEntry(handle, "mcGetPlatformType", mc.mcGetPlatformType);
    findEntry(handle, "mcUvSpeed", mc.mcUvSpeed);
    findEntry(handle, "mcUvCycle", mc.mcUvCycle);
    findEntry(handle, "mcUvLight", mc.mcUvLight);
    // Tested after the lookups, so a library without mcLoadCmds still leaves its motion entries
    // filled in although the load reports -1 and motionLibraryLoaded stays false.
    if (!mc.mcLoadCmds)
        return -1;
    CmdEntry* table = nullptr;
    int rows = 0;
    mc.mcLoadCmds(&table, &rows);
    if (!cmdTables().append(table, tableRows(table, rows), fileName))
        return -1;
    motionLibraryLoaded = true;
    return 0;
}

// Both tests are needed: a version entry may have been found in a library whose table was then
// refused, and a loaded library may lack the version entry.
void Corvane::printExtensionVersions() const
{
    if (printerLibraryLoaded && kz4GetVersion_)
        printVersion(kKz4LibraryName, kz4GetVersion_);
    if (motionLibraryLoaded && mcCmds().mcGetVersion)
        printVersion(kMcLibraryName, mcCmds().mcGetVersion);
}

// A null line is run as an empty one, and the answer is 0 whatever the command itself returned.
int Corvane::execCmdCb(const char* line, bool echo)
{
    // The line is run from a copy: executeCmdLine cuts its text in place.
    std::string copy = line ? line : "";
    corvane()->executeCmdLine(copy.c_str(), echo);
    return 0;
}

namespace {

enum class ReadSpace { Registers, HeadWords };

// Translates a head position into a board: (printBar, headPos) gives the Head, its tolmNum gives
// the CTolm, and the read goes there. A position without a Head prints the not-mapped line under
// the caller's name; a Head with tolmNum below 1 or an unknown board fails silently. Libraries see
// 0 or -1, never the TolmStatus.
int readThroughHead(const char* who, ReadSpace space, int printBar, int headPos, std::uint32_t address,
                    std::uint32_t* data, std::uint32_t count)
{
    Head* head = corvane()->head(printBar, headPos);
    if (!head) {
        printNotMapped(who);
        return -1;
    }
    if (head->tolmNum < 1)
        return -1;
    CTolm* board = CTolmArray::getInstance().boardByNumber(head->tolmNum);
    if (!board)
        return -1;
    auto words = static_cast<std::int32_t>(count);
    TolmStatus status = space == ReadSpace::Registers ? board->readRegs(address, data, words, "tolmReadTolm")
                                                      : board->readHead(address, data, words, "tolmReadHead");
    return status == tolmSuccess ? 0 : -1;
}

} // namespace

int Corvane::readTolmCb(int printBar, int headPos, std::uint32_t address, std::uint32_t* data, std::uint32_t count)
{
    return readThroughHead("Corvane::readTolmCb", ReadSpace::Registers, printBar, headPos, address, data, count);
}

int Corvane::readHeadCb(int printBar, int headPos, std::uint32_t address, std::uint32_t* data, std::uint32_t count)
{
    return readThroughHead("Corvane::readHeadCb", ReadSpace::HeadWords, printBar, headPos, address, data, count);
}

// Takes the board number straight to tolmReadHead16 instead of looking up the CTolm object, and
// folds every status other than tolmSuccess into -1.
int Corvane::readHead16Cb(int printBar, int headPos, std::uint32_t address, std::uint32_t* data, std::uint32_t count)
{
    Head* head = corvane()->head(printBar, headPos);
    if (!head) {
        printNotMapped("Corvane::readHead16Cb");
        return -1;
    }
    return tolmReadHead16(head->tolmNum, address, data, count) == tolmSuccess ? 0 : -1;
}

} // namespace tolm::console
