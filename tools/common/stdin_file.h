// Standard input as a file name that the engine's file reader can open: the system's own name
// for it where there is one, else a temporary copy removed when the object goes.
#pragma once

#include <string>

namespace qv::text {

class StdinFile {
public:
    StdinFile();
    ~StdinFile();
    StdinFile(const StdinFile&) = delete;
    StdinFile& operator=(const StdinFile&) = delete;

    const std::string& Path() const { return path_; }
    // Standard input's own descriptor where it can be read as it stands (from its offset, which
    // the reader then shares with whoever ran the tool); -1 where Path() must be read instead.
    int Descriptor() const { return descriptor_; }

private:
    std::string path_;
    bool temporary_ = false;
    int descriptor_ = -1;
};

}  // namespace qv::text
