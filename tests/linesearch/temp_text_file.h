// A text file with given bytes in a fresh temporary directory, removed with the object.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace regexp_test {

class TempTextFile {
public:
    explicit TempTextFile(const std::string &bytes, const std::string &name = "text.txt") {
        // mkdtemp fills in the XXXXXX in place, so the template string serves as its own buffer.
        // On failure it throws before dir_ is set.
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvgrep-XXXXXX").string();
        if (::mkdtemp(&tmpl[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
        dir_ = tmpl;
        path_ = (dir_ / name).string();
        Write(bytes);
    }
    ~TempTextFile() {
        std::error_code ec;
        // Errors go into ec, so the destructor never throws.
        std::filesystem::remove_all(dir_, ec);
    }
    // Copying is deleted so that no two objects ever remove the same directory.
    TempTextFile(const TempTextFile &) = delete;
    TempTextFile &operator=(const TempTextFile &) = delete;

    void Write(const std::string &bytes) const {
        // Truncating makes each call replace the file's bytes, and binary mode writes CRs and zero
        // bytes unchanged.
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string &Path() const { return path_; }
    const std::filesystem::path &Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::string path_;
};

}  // namespace regexp_test
