#include "print/SlicerOutput.h"

#include <cstdio>

void SlicerOutputReader::read(const char* data, std::size_t length)
{
    held_.append(data, length);
    const std::size_t end = held_.rfind('\n');
    if (end == std::string::npos)
        return;
    const std::string complete = held_.substr(0, end + 1);
    held_.erase(0, end + 1);
    readLines(complete);
}

void SlicerOutputReader::finish()
{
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
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        if (line.find("progress:") != std::string::npos) {
            float progress = 0;
            if (std::sscanf(line.c_str(), "%*s%f", &progress) == 1)
                counters_.progress.store(progress, std::memory_order_relaxed);
        }
        if (line.find("slice:") != std::string::npos) {
            int done = 0, total = 0;
            const int read = std::sscanf(line.c_str(), "%*s%d/%d", &done, &total);
            if (read >= 1)
                counters_.done.store(done, std::memory_order_relaxed);
            if (read >= 2)
                counters_.total.store(total, std::memory_order_relaxed);
            return;
        }
    }
}
