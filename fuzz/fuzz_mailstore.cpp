// The stand-in host's readers on random input: an mbox file, a mail folder with its state
// file, and the MIME decoding of one mail. Besides crashes, leaks and hangs it checks that a
// store reopened after marking mails read has the same mails and keeps every read mark.
// Input: a flags byte (bit 0: mbox or folder; bit 1: decode only), then the bytes. For a
// folder, the bytes are its state file and its mails, separated by 0x01 bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "mail_store.h"
#include "mail_stores.h"
#include "mime_decoder.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

const fs::path &Work() {
    static const fs::path dir = fs::temp_directory_path() / ("fuzz_mailstore." + std::to_string(::getpid()));
    return dir;
}

void Write(const fs::path &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Parts(const std::string &bytes) {
    std::vector<std::string> parts(1);
    for (char c : bytes) {
        if (c == '\x01' && parts.size() < 8) parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

void Decode(const TMimeDecoder &decoder, const std::string &source) {
    decoder.Header(source);
    decoder.Text(source);
    TMimeDecoder::Date(source);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1 || size > 16384) return 0;
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    static const TMimeDecoder decoder;
    if (data[0] & 2) {
        Decode(decoder, bytes);
        return 0;
    }
    std::error_code ec;
    fs::remove_all(Work(), ec);
    fs::create_directories(Work());
    fs::path location;
    if (data[0] & 1) {
        location = Work() / "mbox";
        Write(location, bytes);
    } else {
        location = Work() / "folder";
        fs::create_directory(location);
        const std::vector<std::string> parts = Parts(bytes);
        Write(location / "folder.state", parts[0]);
        for (std::size_t k = 1; k < parts.size(); ++k) Write(location / ("m" + std::to_string(k) + ".eml"), parts[k]);
    }

    std::vector<std::string> marked;
    std::size_t count = 0;
    try {
        std::unique_ptr<TMailStore> store = OpenMailStore(location.string());
        count = store->Count();
        for (std::size_t i = 0; i < count; ++i) {
            Decode(decoder, store->Source(i));
            if (i % 2 == 0) {
                store->SetRead(i, true);
                marked.push_back(store->Id(i));
            }
        }
        store->Flush();
    } catch (const qv::Exception &) {
        return 0;  // refused with a message: nothing to compare
    }
    std::unique_ptr<TMailStore> again = OpenMailStore(location.string());
    if (again->Count() != count) std::abort();
    for (const std::string &id : marked) {
        const std::size_t at = again->IndexOf(id);
        if (at == TMailStore::npos || !again->IsRead(at)) std::abort();
    }
    return 0;
}
