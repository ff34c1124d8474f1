// headimage-gen: writes the head memory of one head family, generated from the family's recipe.
//   headimage-gen <quarlin|velden|brantor|brantor-grey> <serial> <file>
#include "HeadImageGenerator.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: headimage-gen <quarlin|velden|brantor|brantor-grey> <serial> <file>\n");
        return 2;
    }
    tolm::gen::HeadImageRecipe recipe;
    if (!tolm::gen::recipeForFamily(argv[1], argv[2], recipe)) {
        std::fprintf(stderr, "headimage-gen: unknown head family %s\n", argv[1]);
        return 2;
    }
    const auto memory = tolm::gen::makeHeadMemory(recipe);
    // An empty result means there is nothing to write. Exit code 1 stands for a failed generation
    // or write, 2 for bad arguments.
    if (memory.empty())
        return 1;
    const std::string path = argv[3];
    // The image goes to a neighbouring file first and takes the final name only when complete, so
    // a failed write leaves an existing image untouched.
    const std::string temporary = path + ".part";
    {
        // The enclosing block closes the stream before the rename below.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
        // Flushing brings out errors of buffered writes, and a failed open shows here too, since
        // the stream is then already in a failed state.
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
