// Helpers shared by the benchmark programs: CP932 conversion, the process's memory figures and
// the thirty complex expressions whose compiled forms fill the expression cache.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <stdexcept>
#include <string>
#include <vector>

inline std::string Convert(const std::string &in, const char *from, const char *to) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
    std::string out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.data());
    std::size_t srcLeft = in.size();
    char *dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1)) throw std::runtime_error("iconv: " + in);
    out.resize(out.size() - dstLeft);
    return out;
}
inline std::string ToCP932(const std::string &utf8) { return Convert(utf8, "UTF-8", "CP932"); }

// A field of /proc/self/status in KB (VmRSS:, VmHWM:), -1 when absent.
inline long StatusKB(const char *field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

// Thirty distinct expressions mixing classes, repetition and alternation.
inline std::vector<std::string> ComplexExpressions() {
    const char *stems[] = {"設定", "ファイル", "オプション", "コマンド", "表示", "削除"};
    std::vector<std::string> out;
    for (int i = 0; i < 30; ++i) {
        std::string digits;  // the engine has no counted repetition
        for (int k = 0; k <= i % 3; ++k) digits += "[0-9]";
        out.push_back(std::string("(") + stems[i % 6] + "|" + stems[(i + 1) % 6] + ")[^、。]*" + stems[(i + 2) % 6] +
                      ".*" + digits + "(を|に|は)[ぁ-ん]+" + std::to_string(i));
    }
    return out;
}

