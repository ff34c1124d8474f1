/*
 * Turns bus traffic into text lines and appends them to a file of bounded size. The two entry
 * points, one for frames and one for loose bytes, build the text and hand it to write, which adds
 * both clocks, flushes, counts the bytes and rotates at the limit. An empty file handle is the off
 * state: a default-built log has none, and neither has one whose reopening after a rotation
 * failed.
 */
#include "RequestLog.h"

#include "SimTime.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace machinesim {

// Mode "w" empties whatever an earlier run left at this path; the numbered backups are touched
// only by rotate.
RequestLog::RequestLog(const std::string& path, std::uint64_t maxBytes)
    : file_(std::fopen(path.c_str(), "w")), path_(path), maxBytes_(maxBytes)
{
    if (!file_)
        throw std::runtime_error("cannot create log " + path + ": " + std::strerror(errno));
}

std::string RequestLog::hex(const std::uint8_t* bytes, std::size_t count, char separator)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Two digits and a separator per byte, an upper bound: 8 bytes with '-' need 23 characters of
    // the 24 reserved.
    out.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        // A separator of '\0' means none, and the digits run together.
        if (i != 0 && separator)
            out += separator;
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string RequestLog::fields(const CanFrame& frame)
{
    char head[64];
    // The node is the id with the request bit cleared, so id=00000042 prints as node=2.
    std::snprintf(head, sizeof head, "id=%08x node=%u cmd=%02x data=", unsigned(frame.id()),
                  unsigned(frame.id() & ~CanFrame::kRequestIdBit), unsigned(frame.command()));
    std::string out = head;
    // All eight data bytes are printed, whatever length the frame states.
    out += hex(frame.data(), 8, '-');
    char tail[48];
    std::snprintf(tail, sizeof tail, " len=%u flag=%02x spare=%02x-%02x", unsigned(frame.length()),
                  unsigned(frame.flag()), unsigned(frame.bytes[14]), unsigned(frame.bytes[15]));
    out += tail;
    return out;
}

void RequestLog::frame(std::string_view direction, const CanFrame& frame, std::string_view name, std::string_view note)
{
    if (!file_)
        return;
    std::string text(direction);
    text += ' ';
    text += fields(frame);
    if (!name.empty()) {
        text += " \"";
        text += name;
        text += '"';
    }
    if (!note.empty()) {
        text += " note: ";
        text += note;
    }
    write(text);
}

void RequestLog::bytes(std::string_view what, const std::vector<std::uint8_t>& bytes, std::string_view note)
{
    if (!file_)
        return;
    std::string text(what);
    text += ' ';
    text += hex(bytes.data(), bytes.size(), ' ');
    if (!note.empty()) {
        text += " note: ";
        text += note;
    }
    write(text);
}

void RequestLog::write(const std::string& text)
{
    const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const int bytes = std::fprintf(file_.get(), "%.3f sim=%u %s\n", real,
                                   unsigned(wax::Clock::instance().milliseconds()), text.c_str());
    std::fflush(file_.get());
    if (bytes > 0)
        written_ += static_cast<std::uint64_t>(bytes);
    // Checked after the line is out, so a line is never split between two files, and a file can
    // pass the limit by part of its last line.
    if (written_ >= maxBytes_)
        rotate();
}

void RequestLog::rotate()
{
    file_.reset();
    const auto backup = [this](int number) { return path_ + "." + std::to_string(number); };
    // Oldest first: ".4" goes, ".3" becomes ".4", and so on until ".1" is free for the current
    // file. Counting upwards would carry ".1" over each of the others. A backup that does not
    // exist yet only makes its call fail.
    std::remove(backup(kBackups).c_str());
    for (int n = kBackups - 1; n >= 1; --n)
        std::rename(backup(n).c_str(), backup(n + 1).c_str());
    std::rename(path_.c_str(), backup(1).c_str());
    written_ = 0;
    // A log that cannot be opened again falls silent rather than stopping the machine.
    file_.reset(std::fopen(path_.c_str(), "w"));
}

} // namespace machinesim
