/*
 * Turns raw chunks of output into counter values. read() joins the held start of a line to the
 * chunk's complete lines, holds the new tail and hands the joined text to readLines(), which
 * stores what it parses. finish() hands over a last line that came without its end.
 */
#include "print/SlicerOutput.h"

#include <cstdio>
#include <string_view>

void SlicerOutputReader::read(const char* data, std::size_t length)
{
    // Only the new chunk is searched: the held start of a line has no line end.
    const std::string_view chunk(data, length);
    const std::size_t last = chunk.rfind('\n');
    if (last == std::string_view::npos) {
        hold(data, length);
        return;
    }
    std::size_t from = 0;
    std::string complete;
    if (overlong_) {
        // The chunk is known to hold a line end, so find() succeeds: in "xx\nslice: 3/9\n" the
        // dropped line's rest is skipped and from is 3.
        from = chunk.find('\n') + 1;
        overlong_ = false;
    } else {
        complete = std::move(held_);
    }
    held_.clear();
    complete.append(chunk.substr(from, last + 1 - from));
    hold(data + last + 1, length - last - 1);
    readLines(complete);
}

void SlicerOutputReader::hold(const char* data, std::size_t length)
{
    if (overlong_ || length == 0)
        return;
    if (held_.size() + length > kMaxLineBytes) {
        held_.clear();
        held_.shrink_to_fit();
        overlong_ = true;
        return;
    }
    held_.append(data, length);
}

void SlicerOutputReader::finish()
{
    overlong_ = false;
    if (held_.empty())
        return;
    const std::string rest = std::move(held_);
    held_.clear();
    readLines(rest);
}

void SlicerOutputReader::readLines(const std::string& text)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t lineLength = end - start;
        const std::size_t lineStart = start;
        start = end + 1;
        // A completed line can still pass the limit: 4000 held bytes and 200 more before the line
        // end make 4200.
        if (lineLength == 0 || lineLength > kMaxLineBytes)
            continue;
        const std::string line = text.substr(lineStart, lineLength);
        if (line.find("progress:") != std::string::npos) {
            float progress = 0;
            // The first word is skipped up to white space: "progress: 0.5" stores 0.5, while
            // "progress:0.5" leaves no number to read.
            if (std::sscanf(line.c_str(), "%*s%f", &progress) == 1)
                counters_.progress.store(progress, std::memory_order_relaxed);
        }
        if (line.find("slice:") != std::string::npos) {
            int done = 0, total = 0;
            const int read = std::sscanf(line.c_str(), "%*s%d/%d", &done, &total);
            // "slice: 3" alone reads one number, so done changes and total stays.
            if (read >= 1)
                counters_.done.store(done, std::memory_order_relaxed);
            if (read >= 2)
                counters_.total.store(total, std::memory_order_relaxed);
            return;
        }
    }
}
