// The stand-in host's decoder on POSIX systems: the mail store library's MIME decoding behind
// the host's TMailDecoder interface (what QVA_GetHeader and QVA_GetText hand out).
#pragma once

#include <string>

#include "mailstore/mime_decoder.h"
#include "stand_in_host.h"

class TMimeHostDecoder final : public TMailDecoder {
public:
    // `mime` is not owned; it must outlive this decoder.
    explicit TMimeHostDecoder(const TMimeDecoder& mime) : mime_(mime) {}
    std::string Header(const std::string& source) const override { return mime_.Header(source); }
    std::string Text(const std::string& source) const override { return mime_.Text(source); }

private:
    const TMimeDecoder& mime_;
};
