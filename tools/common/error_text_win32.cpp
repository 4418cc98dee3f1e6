// The C library's error texts on Windows: the runtime has English texts only.
#include <cstring>

#include "message_language.h"

namespace qv::tools {

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace qv::tools
