// Replays a fuzz target's committed corpus without libFuzzer: every file of the directory
// given goes once through the target's entry point, in name order, so that a finding fixed
// once is checked on every test run. A target reports a fault by aborting.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

std::string gCurrent;  // the input being replayed, named when the target aborts

extern "C" void NameTheInput(int) {
    std::fprintf(stderr, "aborted on %s\n", gCurrent.c_str());
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(argv[1], ec))
        if (entry.is_regular_file()) files.push_back(entry.path());
    if (ec || files.empty()) {
        std::fprintf(stderr, "%s: no corpus files\n", argv[1]);
        return 2;
    }
    std::sort(files.begin(), files.end());
    std::signal(SIGABRT, NameTheInput);
    for (const auto &file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "%s: cannot be read\n", file.c_str());
            return 2;
        }
        // A copy of its own, so that a read past the input's end is caught.
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        gCurrent = file.string();
        const auto began = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(data.data(), data.size());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        if (ms > 500) std::printf("%s: %.0f ms\n", file.c_str(), ms);  // worth a look
    }
    std::printf("%zu inputs replayed\n", files.size());
    return 0;
}
