// plyweaver: cuts a model into layer files for the printer application.
//   plyweaver -V                                   prints the version
//   plyweaver -X model/<name> -O <work folder>     writes slice_m<k> then slice_s<k> for every layer k
// Output lines, each flushed: "slice: 0/<total>" first, then per layer "progress: <percent>" and
// "slice: <k>/<total>" once both of its files are in place, and once the report before it has been read.
//
// Switches in the model's ini text, for exercising the application:
//   plyweaverLayers=<folder>     copy raw layer images instead of generating them (see LayerSource.h)
//   plyweaverDelayMs=<ms>        wait before each layer
//   plyweaverCorrupt=<k> <k>...  write these layers with a damaged body (the printer refuses a "," in a model's
//                                settings, so the list is separated by blanks)
//   plyweaverEndAfter=<k>        end after layer k without another word
//   plyweaverHold=<file>         slice layer 1, then wait until the file exists before the others
//   plyweaverChunks=<file>       write the file's text as output instead of slicing: parts separated by a form
//                                feed, part i (from 1) only once "<file>.<i>" exists
#include "LayerSource.h"
#include "LayerWriter.h"
#include "ModelSettings.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kVersion = "Plyweaver vesion: 1.3.2";

int usage()
{
    std::fprintf(stderr, "usage: plyweaver -V | plyweaver -X <model file> -O <output folder>\n");
    return 2;
}

void say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The application takes the output in whole reads and looks only at the first "slice:" line of each, so reports
// that pile up unread in the pipe would be lost on it: a small model sliced in a moment would end with its first
// report as the last one seen. A layer's report therefore waits until the one before it has left the pipe, which is
// the pace a slicer cutting real models keeps anyway. Output that is no pipe, or a reader that has not read for
// ten seconds, does not hold it back.
void awaitEarlierReportsRead()
{
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISFIFO(st.st_mode))
        return;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int unread = 0;
    while (::ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::set<int> layerList(const std::string& text)
{
    std::set<int> layers;
    std::istringstream in(text);
    std::string item;
    while (in >> item)
        layers.insert(std::atoi(item.c_str()));
    return layers;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

int playChunks(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "plyweaver: cannot open %s\n", path.c_str());
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t start = 0;
    for (int part = 0; start <= text.size(); ++part) {
        std::size_t end = text.find('\f', start);
        if (end == std::string::npos)
            end = text.size();
        if (part > 0)
            while (!exists(path + "." + std::to_string(part)))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::fputs(text.substr(start, end - start).c_str(), stdout);
        std::fflush(stdout);
        start = end + 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string model, folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-V") {
            say(kVersion);
            return 0;
        }
        if ((arg == "-X" || arg == "-O") && i + 1 < argc)
            (arg == "-X" ? model : folder) = argv[++i];
        else
            return usage();
    }
    if (model.empty() || folder.empty())
        return usage();

    ModelSettings settings;
    std::string error;
    if (!settings.load(model, error)) {
        std::fprintf(stderr, "plyweaver: %s\n", error.c_str());
        return 1;
    }
    if (settings.has("plyweaverChunks"))
        return playChunks(settings.text("plyweaverChunks"));

    LayerSource source;
    if (!source.configure(settings, error)) {
        std::fprintf(stderr, "plyweaver: %s\n", error.c_str());
        return 1;
    }
    const int total = source.layerCount();
    const int delayMs = static_cast<int>(settings.number("plyweaverDelayMs"));
    const std::set<int> corrupt = layerList(settings.text("plyweaverCorrupt"));
    const int endAfter = static_cast<int>(settings.number("plyweaverEndAfter", -1));
    const std::string hold = settings.text("plyweaverHold");

    say("slice: 0/" + std::to_string(total));
    std::vector<std::uint8_t> modelImage, supportImage;
    for (int k = 1; k <= total; ++k) {
        if (k - 1 == endAfter)
            return 0;
        if (delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        while (k > 1 && !hold.empty() && !exists(hold))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!source.layer(k, modelImage, supportImage, error)) {
            std::fprintf(stderr, "plyweaver: %s\n", error.c_str());
            return 1;
        }
        const bool damaged = corrupt.count(k) != 0;
        const std::string number = std::to_string(k);
        if (!writeLayerFile(folder + "/slice_m" + number, encodeLayerFile(source.geometry(), modelImage, damaged),
                            error) ||
            !writeLayerFile(folder + "/slice_s" + number, encodeLayerFile(source.geometry(), supportImage, damaged),
                            error)) {
            std::fprintf(stderr, "plyweaver: %s\n", error.c_str());
            return 1;
        }
        char progress[32];
        std::snprintf(progress, sizeof progress, "%.1f", 100.0 * k / total);
        // Progress first and both in one write: a reader stops at the slice line of what it reads at once.
        awaitEarlierReportsRead();
        say(std::string("progress: ") + progress + "\nslice: " + number + "/" + std::to_string(total));
    }
    return 0;
}
