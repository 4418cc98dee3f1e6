#include "grep_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "regexp/grep.h"
#include "encoding_flags.h"
#include "stdin_file.h"
#include "text_convert.h"

namespace {

using qv::grep_command::kError;
using qv::grep_command::kNone;
using qv::grep_command::kSelected;

const char kVersion[] = "qvgrep " QV_VERSION;

struct Options {
    std::string pattern;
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
    bool fixed = false;
    bool fuzzy = false;
    bool raw = false;  // CP932 text instead of UTF-8 (see AddEncodingFlags)
    bool reference = false;
    std::string synonyms;
    std::string color = "never";
};

// Ends the search of one file once the answer for it is known (-l, -L, -q).
struct StopFile {};

// GNU grep's default colours: match, file name, line number, separator.
const char kColorMatch[] = "\x1b[01;31m\x1b[K";
const char kColorName[] = "\x1b[35m\x1b[K";
const char kColorLineNo[] = "\x1b[32m\x1b[K";
const char kColorSep[] = "\x1b[36m\x1b[K";
const char kColorEnd[] = "\x1b[m\x1b[K";

class Search {
public:
    Search(const Options& o, std::ostream& out, std::ostream& err) : o_(o), out_(out), err_(err) {}

    int Run();

private:
    bool Prepare();
    void SearchOperand(const std::string& operand);
    void SearchFile(const std::string& path, const std::string& label);
    void ListDirectory(const std::string& dir, std::vector<std::string>& files);
    void PrintLine(const std::string& label, std::string_view line, std::int64_t lineNo);
    // Writes CP932 text as the output's encoding, piece by piece.
    void WriteText(std::string_view cp932);
    void Error(const std::string& label, const std::string& message);
    std::string Text(const std::string& cp932) { return o_.raw ? cp932 : toUtf8_(cp932); }
    std::string Paint(const char* color, const std::string& text) const {
        return color_ ? color + text + kColorEnd : text;
    }

    const Options& o_;
    std::ostream& out_;
    std::ostream& err_;
    TGrep grep_;
    qv::text::Converter toUtf8_{"UTF-8", "CP932"};
    bool color_ = false;
    bool showName_ = false;
    bool selected_ = false;
    bool listed_ = false;  // -L printed a name
    bool failed_ = false;
    bool done_ = false;  // -q found a line: nothing more to do
};

bool Search::Prepare()
{
    try {
        if (!o_.synonyms.empty()) {
            grep_.AddSynonymDicFile(o_.synonyms);
            grep_.SetUseSynonymDic(true);
        }
        if (o_.fuzzy) grep_.SetUseFuzzyCharDic(true);
    } catch (const qv::Exception& e) {
        err_ << "qvgrep: " << o_.synonyms << ": " << Text(e.what()) << "\n";
        return false;
    }
    // Windows hands the arguments over in the ANSI code page already.
    std::string pattern = o_.raw || QV_CONSOLE_CP932 ? o_.pattern : qv::text::Utf8ToCp932(o_.pattern);
    try {
        // A plain string is searched as it is, whatever its length; the dictionaries turn it
        // into an expression.
        if (o_.fixed && !o_.fuzzy && o_.synonyms.empty()) {
            grep_.SetLiteral(pattern);
        } else {
            if (o_.fixed) pattern = TGrep::QuoteRegExp(pattern);
            grep_.SetRegExp(pattern);
        }
    } catch (const std::bad_alloc&) {
        err_ << "qvgrep: out of memory compiling the pattern\n";
        return false;
    } catch (const ERegExpParser& e) {
        err_ << "qvgrep: " << Text(e.Message()) << " (position " << e.ErrorPos << ")\n";
        return false;
    } catch (const qv::Exception& e) {
        err_ << "qvgrep: " << Text(e.what()) << "\n";
        return false;
    }
    return true;
}

void Search::Error(const std::string& label, const std::string& message)
{
    failed_ = true;
    if (!o_.noMessages) err_ << "qvgrep: " << label << ": " << message << "\n";
}

void Search::WriteText(std::string_view cp932)
{
    if (o_.raw) {
        out_.write(cp932.data(), static_cast<std::streamsize>(cp932.size()));
        return;
    }
    toUtf8_.Write(cp932, [this](const char* piece, std::size_t size) {
        out_.write(piece, static_cast<std::streamsize>(size));
    });
}

void Search::PrintLine(const std::string& label, std::string_view line, std::int64_t lineNo)
{
    std::string prefix;
    if (showName_) prefix += Paint(kColorName, label) + Paint(kColorSep, ":");
    if (o_.lineNumber) prefix += Paint(kColorLineNo, std::to_string(lineNo)) + Paint(kColorSep, ":");
    out_ << prefix;
    if (color_) {
        std::size_t at = 0;
        grep_.MatchSpans(line, [&](std::size_t from, std::size_t to) {
            WriteText(line.substr(at, from - at));
            out_ << kColorMatch;
            WriteText(line.substr(from, to - from));
            out_ << kColorEnd;
            at = to;
        });
        WriteText(line.substr(at));
    } else {
        WriteText(line);
    }
    out_ << '\n';
}

void Search::SearchFile(const std::string& path, const std::string& label)
{
    long long count = 0;
    const bool stopAtFirst = o_.quiet || o_.filesWithMatches || o_.filesWithoutMatch;
    std::int64_t printing = 0;  // the line being printed
    grep_.OnMatchText = [&](TGrep&, std::string_view line, std::int64_t lineNo) {
        ++count;
        if (stopAtFirst) throw StopFile();
        if (o_.count) return;
        printing = lineNo;
        PrintLine(label, line, lineNo);
        printing = 0;
    };
    try {
        grep_.Grep(path);
    } catch (const StopFile&) {
    } catch (const qv::Exception& e) {
        Error(label, e.what());
        return;
    } catch (const ELineTooLong& e) {
        Error(label, "line " + std::to_string(e.LineNo) + " does not fit in memory (" + std::to_string(e.Bytes) +
                         " bytes of it read)");
        return;
    } catch (const std::bad_alloc&) {
        Error(label, printing > 0 ? "out of memory printing line " + std::to_string(printing) : "out of memory");
        return;
    }
    if (count > 0) selected_ = true;
    if (o_.quiet) {
        done_ = count > 0;
        return;
    }
    const std::string name = Paint(kColorName, label);
    if (o_.filesWithMatches) {
        if (count > 0) out_ << name << "\n";
    } else if (o_.filesWithoutMatch) {
        if (count == 0) {
            out_ << name << "\n";
            listed_ = true;
        }
    } else if (o_.count) {
        if (showName_) out_ << name << Paint(kColorSep, ":");
        out_ << count << "\n";
    }
}

void Search::SearchOperand(const std::string& operand)
{
    namespace fs = std::filesystem;
    if (operand == "-") {
        const qv::text::StdinFile input;
        SearchFile(input.Path(), "(standard input)");
        return;
    }
    std::error_code ec;
    if (!fs::is_directory(operand, ec)) {
        SearchFile(operand, operand);
        return;
    }
    if (!o_.recursive) {
        Error(operand, "Is a directory");
        return;
    }
    // Files below the directory in name order; links met on the way are not followed.
    std::vector<std::string> files;
    ListDirectory(operand, files);
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
        SearchFile(f, f);
        if (done_) return;
    }
}

// Adds the regular files below dir to files; a directory that cannot be read is named and
// the listing goes on (the run then ends with an error, as GNU grep's does).
void Search::ListDirectory(const std::string& dir, std::vector<std::string>& files)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        Error(dir, ec.message());
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::file_status status = it->symlink_status(ec);
        if (ec) {
            Error(it->path().string(), ec.message());
            continue;
        }
        if (fs::is_directory(status)) ListDirectory(it->path().string(), files);
        else if (fs::is_regular_file(status)) files.push_back(it->path().string());
    }
    if (ec) Error(dir, ec.message());
}

int Search::Run()
{
    if (!Prepare()) return kError;
    grep_.UseFastPath = !o_.reference;
    color_ = o_.color == "always" || (o_.color == "auto" && &out_ == &std::cout && ::isatty(1) != 0);
    std::vector<std::string> operands = o_.files;
    if (operands.empty()) operands.push_back(o_.recursive ? "." : "-");
    showName_ = o_.withFilename || (!o_.noFilename && (operands.size() > 1 || o_.recursive));
    for (const std::string& operand : operands) {
        SearchOperand(operand);
        if (done_) return kSelected;
    }
    out_.flush();
    if (failed_) return kError;
    if (o_.filesWithoutMatch) return listed_ ? kSelected : kNone;
    return selected_ ? kSelected : kNone;
}

}  // namespace

int RunGrepCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Options o;
    CLI::App app("Searches CP932 text files for lines that hold a match of PATTERN.", "qvgrep");
    app.set_help_flag("--help", "Print this help message and exit");
    bool version = false;
    app.add_flag("--version", version, "Print the version and exit");
    app.add_flag("-n,--line-number", o.lineNumber, "Prefix each line with its line number");
    app.add_flag("-c,--count", o.count, "Print only the number of selected lines per file");
    app.add_flag("-l,--files-with-matches", o.filesWithMatches, "Print only the names of files with selected lines");
    app.add_flag("-L,--files-without-match", o.filesWithoutMatch, "Print only the names of files without");
    app.add_flag("-H,--with-filename", o.withFilename, "Prefix each line with its file name");
    app.add_flag("-h,--no-filename", o.noFilename, "Never prefix lines with file names");
    app.add_flag("-q,--quiet,--silent", o.quiet, "Print nothing; exit 0 at the first selected line");
    app.add_flag("-s,--no-messages", o.noMessages, "Suppress messages about unreadable files");
    app.add_flag("-r,--recursive", o.recursive, "Search the files below each directory");
    app.add_flag("-F,--fixed-strings", o.fixed, "PATTERN is a plain string, not an expression");
    app.add_flag("--fuzzy", o.fuzzy, "Equivalent characters match each other (ガ = が = ｶﾞ, ＡＢＣ = ABC)");
    app.add_option("--synonyms", o.synonyms, "Synonym dictionary: CP932 lines of comma-separated forms");
    qv::text::AddEncodingFlags(app, o.raw, "PATTERN and the printed lines are");
    app.add_flag("--reference", o.reference, "Use the reference search only (the DFA restarted at every character), to check the fast search");
    app.add_option("--color,--colour", o.color, "Show matches in colour: auto, always or never")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    app.add_option("PATTERN", o.pattern, "Regular expression (AWK style; ^ and $ at line ends)")->required();
    app.add_option("FILE", o.files, "Files to search; - or none for standard input");

    // "--color" alone means auto, as in grep; a value only ever follows an equals sign.
    std::vector<std::string> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it)
        reversed.push_back(*it == "--color" || *it == "--colour" ? "--color=auto" : *it);
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kSelected;
    } catch (const CLI::ParseError& e) {
        if (version) {
            out << kVersion << "\n";
            return kSelected;
        }
        err << "qvgrep: " << e.what() << "\nUsage: qvgrep [OPTIONS] PATTERN [FILE...]; --help for more.\n";
        return kError;
    }
    if (version) {
        out << kVersion << "\n";
        return kSelected;
    }
    try {
        Search search(o, out, err);
        return search.Run();
    } catch (const std::bad_alloc&) {
        out.flush();
        err << "qvgrep: out of memory\n";
        return kError;
    }
}
