// headimage-gen: writes the head memory of one head family, generated from the family's recipe.
//   headimage-gen <quarlin|velden|brantor|brantor-grey> <serial> <file> [--mfg-code=<number>]
// The board-maker code (default 1.25) is what a machine's software checks each head board against.
#include "HeadImageGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const std::string codeOption = "--mfg-code=";
    if ((argc != 4 && argc != 5) || (argc == 5 && std::string(argv[4]).rfind(codeOption, 0) != 0)) {
        std::fprintf(stderr, "usage: headimage-gen <quarlin|velden|brantor|brantor-grey> <serial> <file> "
                             "[--mfg-code=<number>]\n");
        return 2;
    }
    tolm::gen::HeadImageRecipe recipe;
    if (!tolm::gen::recipeForFamily(argv[1], argv[2], recipe)) {
        std::fprintf(stderr, "headimage-gen: unknown head family %s\n", argv[1]);
        return 2;
    }
    if (argc == 5) {
        const char* text = argv[4] + codeOption.size();
        char* end = nullptr;
        const float code = std::strtof(text, &end);
        if (end == text || *end != '\0') {
            std::fprintf(stderr, "headimage-gen: %s is not a number\n", text);
            return 2;
        }
        recipe.iniVersion = code;
    }
    const auto memory = tolm::gen::makeHeadMemory(recipe);
    if (memory.empty())
        return 1;
    const std::string path = argv[3];
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "headimage-gen: cannot write %s\n", temporary.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "headimage-gen: cannot replace %s\n", path.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
