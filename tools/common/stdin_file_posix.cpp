#include "stdin_file.h"

namespace qv::text {

StdinFile::StdinFile() : path_("/dev/stdin") {}

StdinFile::~StdinFile() = default;

}  // namespace qv::text
