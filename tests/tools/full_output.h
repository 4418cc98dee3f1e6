// An output stream buffer that takes so many bytes and then refuses every write, as a full
// device does (errno ENOSPC), for the tools' handling of output that cannot be written.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <streambuf>
#include <string>

namespace tools_test {

class FullOutput : public std::streambuf {
public:
    explicit FullOutput(std::size_t room) : room_(room) {}
    const std::string& Text() const { return text_; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const std::size_t take = std::min(static_cast<std::size_t>(n), room_ - text_.size());
        text_.append(s, take);
        if (take < static_cast<std::size_t>(n)) errno = ENOSPC;
        return static_cast<std::streamsize>(take);
    }

private:
    std::size_t room_;
    std::string text_;
};

}  // namespace tools_test
