#pragma once
// Peak memory of one import, measured in a fresh process of the benchmark
// itself (`self --import-peak FILE` prints the peak over the file size, in
// thousandths), so that nothing else sits in its memory.
#include <cstdio>
#include <filesystem>
#include <string>

inline double MeasurePeak(const char* self, const std::filesystem::path& file)
{
    const std::string command = std::string(self) + " --import-peak " + file.string() + " 2>/dev/null";
    std::FILE* p = popen(command.c_str(), "r");
    double permille = 0;
    if (p && std::fscanf(p, "%lf", &permille) != 1)
        permille = 0;
    if (p)
        pclose(p);
    return permille / 1000.0;
}
