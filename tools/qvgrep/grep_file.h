// The search of one file as GNU grep does it: lines split at LF and printed byte for byte,
// inverted selection, context, -o, -m, counts and names, binary files. Which lines hold a match
// is found by TGrep's block scanner over each piece of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "linesearch/byte_buffer.h"
#include "linesearch/grep.h"
#include "grep_colors.h"
#include "text_convert.h"
#include "utf8_input.h"
#include "utf8_output.h"

namespace qv::grep_command {

enum class BinaryFiles { Binary, Text, WithoutMatch };

struct Options {
    std::vector<std::string> patterns;      // -e, and PATTERN when neither -e nor -f is given
    std::vector<std::string> patternFiles;  // -f
    std::vector<std::string> files;
    bool lineNumber = false;
    bool count = false;
    bool filesWithMatches = false;
    bool filesWithoutMatch = false;
    bool withFilename = false;
    bool noFilename = false;
    bool quiet = false;
    bool noMessages = false;
    bool recursive = false;
    bool dereference = false;  // -R
    bool fixed = false;
    bool extended = false;
    bool basic = false;  // -G (also the default)
    bool awk = false;    // -X awk: the engine's own syntax
    bool perl = false;   // -P, refused
    bool ignoreCase = false;
    bool invert = false;
    bool wordRegexp = false;
    bool lineRegexp = false;
    bool onlyMatching = false;
    bool byteOffset = false;
    bool initialTab = false;  // -T
    bool binaryOutput = false;  // -U: a CR LF line end printed as it is on a console that adds CRs
    bool nullAfterName = false;
    bool lineBuffered = false;
    bool fuzzy = false;
    bool raw = false;  // CP932 text instead of UTF-8 (see AddEncodingFlags)
    bool reference = false;
    long long maxCount = -1;
    long long after = -1, before = -1, context = -1;
    int jobs = 0;  // 0: one per core
    std::string label = "(standard input)";
    std::string binaryFiles = "binary";
    std::string groupSeparator = "--";  // between groups of lines under -A, -B, -C
    bool noGroupSeparator = false;
    // --include and --exclude in the order given: the last that matches a name decides; a name
    // that none matches is searched unless the first is an --include.
    struct FileRule {
        bool include;
        std::string glob;
    };
    std::vector<FileRule> fileRules;
    std::vector<std::string> excludeDir;  // trailing slashes removed
    bool skipDirectories = false;  // -d skip: directories named as operands are passed over
    bool skipDevices = false;      // -D skip: devices, pipes and sockets named as operands too
    bool anyLineEnd = false;       // --any-line-end: CR, LF and CR LF end lines; zero bytes read as spaces
    std::string synonyms;
    std::string color = "never";
    GrepColors colors;         // what --color paints with (GREP_COLORS)
    std::string colorWarning;  // GREP_COLOR's warning, printed when colours are on
    // How files are read: "cp932", "utf8", or "auto" (UTF-8 where the first block reads as UTF-8).
    std::string encoding = "cp932";
    // An unfinished line of this many bytes is searched as far as it is read, where it need not
    // be held whole (-c, -l, -q, -L with a plain string); not a command-line option.
    std::size_t searchLineFrom = std::size_t{16} << 20;
    // Standard output when it is a regular file (its device and inode): printing the lines of
    // that same file would feed them back to the search without end, so it is refused. Set by
    // the command, not a command-line option.
    bool outputIsFile = false;
    std::uint64_t outputDevice = 0, outputInode = 0;
};

// The pattern as the searchers use it: the expression for TGrep, or every line selected.
struct Pattern {
    bool selectAll = false;
    bool noPatterns = false;  // no pattern at all was given (an empty -f file): nothing is selected
    bool literal = false;  // `text` is a plain string for SetLiteral
    std::string text;      // CP932
    // The patterns without what -w and -x put around them, for showing the matches.
    bool spanLiteral = false;
    std::string spanText;
};

// What the run as a whole must know of one file's search.
struct FileResult {
    bool selected = false;     // some line was selected
    bool failed = false;       // an error was reported
    bool printedGroup = false; // context lines or matches were printed (for the "--" between files)
    int writeError = 0;        // errno of the write to the output that failed (the search stopped there)
    std::string looksUtf8;     // the file's name, when read as CP932 it looks like UTF-8 text (for a hint)
};

class FileSearcher {
public:
    // Raises what TGrep raises for a pattern it refuses.
    FileSearcher(const Options& o, const Pattern& pattern, bool color);
    ~FileSearcher();

    // Searches `path` (named `label` in the output); lines and names go to out, messages to
    // err. A group separator is written before the first group when `separatorFirst`.
    FileResult Search(const std::string& path, const std::string& label, bool showName, bool separatorFirst,
                      std::ostream& out, std::ostream& err);
    // The same for standard input, open as fd and read from where it stands; when -m stops the
    // search, fd is left just after the last selected line where it can be (as grep leaves it).
    FileResult SearchStandardInput(int fd, const std::string& label, bool showName, bool separatorFirst,
                                   std::ostream& out, std::ostream& err);
    // The bytes the buffer of the file being searched holds, kept from file to file (for tests).
    std::size_t BufferBytes() const { return buf_.size(); }

private:
    class Run;
    const Options& o_;
    const Pattern& pattern_;
    bool color_;
    std::unique_ptr<TGrep> grep_;
    std::unique_ptr<TGrep> spans_;
    // The piece of the file being searched, kept from file to file, with TGrep::kInPlaceRoom
    // bytes after what is read, so that TGrep searches it where it lies.
    TByteBuffer buf_;
    qv::text::Converter toUtf8_{"UTF-8", "CP932"};
    Utf8Output utf8_{toUtf8_};
    // A UTF-8 file's piece (or line) in the engine's CP932 form, and where its bytes come from.
    Utf8Input utf8In_;
    TByteBuffer engineText_;
    std::string engineLine_;
    std::vector<std::uint32_t> engineMap_;
    // The colours' start and end sequences, made once.
    struct Sgr {
        std::string start, end;
    };
    Sgr selectedMatch_, contextMatch_, selectedLine_, contextLine_, fileName_, lineNumber_, byteOffset_, separator_;
    OutBuffer out_;  // bound to the stream of the file being searched
};

}  // namespace qv::grep_command
