// kzr-bench-write-modules DIR: writes the benchmarks' dense modules as
// DIR/dense4.mod and DIR/dense8.mod, for the programs that read module files.
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/dense_module.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kzr-bench-write-modules DIR\n", stderr);
        return 2;
    }
    for (int channels : {4, 8}) {
        const std::string path = std::string(argv[1]) + "/dense" + std::to_string(channels) + ".mod";
        const std::vector<uint8_t> image = BuildDenseModule(channels);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        if (!out) {
            std::fprintf(stderr, "kzr-bench-write-modules: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
