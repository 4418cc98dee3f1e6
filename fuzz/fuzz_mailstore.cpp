// The stand-in host's readers on random input: an mbox file, a mail folder with its state
// file, a Maildir, and the MIME decoding of one mail. Besides crashes, leaks and hangs it
// checks that a store reopened after marking mails read has the same mails and keeps every
// read mark.
// Input: a flags byte (bit 0: mbox or folder; bit 1: decode only; bit 2: Maildir), then the
// bytes. For a folder, the bytes are its state file and its mails, separated by 0x01 bytes;
// for a Maildir, its files separated by 0x01 bytes, each a file name (the first line, in new/
// for odd files and cur/ for even ones) and the mail.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mailstore/mail_store.h"
#include "mailstore/mail_stores.h"
#include "mailstore/mime_decoder.h"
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

// Lays out a Maildir from the parts; names are made safe for one directory level.
void WriteMaildir(const fs::path &location, const std::vector<std::string> &parts) {
    fs::create_directories(location / "cur");
    fs::create_directories(location / "new");
    fs::create_directories(location / "tmp");
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::size_t eol = parts[k].find('\n');
        std::string name = parts[k].substr(0, std::min<std::size_t>(eol, 100));
        for (char &c : name)
            if (c == '/' || c == '\0') c = '_';
        if (name.empty() || name == "." || name == "..") name = "m" + std::to_string(k);
        const std::string mail = eol == std::string::npos ? std::string() : parts[k].substr(eol + 1);
        Write(location / (k % 2 ? "new" : "cur") / name, mail);
    }
}

// Every mail's source with its read flag, in a stable order: what a reopened store must show.
std::vector<std::pair<std::string, bool>> Contents(const TMailStore &store) {
    std::vector<std::pair<std::string, bool>> all;
    for (std::size_t i = 0; i < store.Count(); ++i) all.emplace_back(store.Source(i), store.IsRead(i));
    std::sort(all.begin(), all.end());
    return all;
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
    if (data[0] & 4) {
        location = Work() / "maildir";
        WriteMaildir(location, Parts(bytes));
    } else if (data[0] & 1) {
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
    std::vector<std::pair<std::string, bool>> contents;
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
        if (data[0] & 4) contents = Contents(*store);
    } catch (const qv::Exception &) {
        return 0;  // refused with a message: nothing to compare
    }
    std::unique_ptr<TMailStore> again = OpenMailStore(location.string());
    if (again->Count() != count) std::abort();
    if (data[0] & 4) {
        // Mails of one unique name may be walked in another order once renamed, so their
        // "#n" ids can swap: compare the mails themselves.
        if (Contents(*again) != contents) std::abort();
        return 0;
    }
    for (const std::string &id : marked) {
        const std::size_t at = again->IndexOf(id);
        if (at == TMailStore::npos || !again->IsRead(at)) std::abort();
    }
    return 0;
}
