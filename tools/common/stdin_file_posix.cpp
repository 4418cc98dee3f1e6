/*
 * Uses the system's /dev/stdin and descriptor 0; nothing temporary to remove.
 */
#include "stdin_file.h"

namespace qv::text {

StdinFile::StdinFile() : path_("/dev/stdin"), descriptor_(0) {}

StdinFile::~StdinFile() = default;

}  // namespace qv::text
