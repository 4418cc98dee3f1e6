#include "export_command.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "export/export_param.h"
#include "export/quarvel_api.h"
#include "export_messages.h"
#include "mailstore/mail_store.h"
#include "mailstore/mail_stores.h"
#include "mailstore/mime_decoder.h"
#include "mime_host_decoder.h"
#include "pattern_syntax.h"
#include "platform/platform.h"
#include "regexp/awkstr.h"
#include "stand_in_host.h"
#include "text_convert.h"
#include "ui/form_export.h"
#include "ui/form_texts.h"
#include "ui/headless/headless_toolkit.h"

namespace {

using qv::export_command::kBadUsage;
using qv::export_command::kFailed;
using qv::export_command::kOk;

const char kVersion[] = "qvexport " QV_VERSION " (the Quarvel export plug-in's export command on a stand-in host)";

const char kDescription[] =
    "Exports the mails of MAIL_STORE that pass the conditions to numbered .eml files, as the\n"
    "plug-in's export command does. MAIL_STORE is a Maildir (a folder with cur/ and new/), an\n"
    "mbox file, or a folder of one file per mail with a folder.state file. Options answer the\n"
    "export dialog; an option left out takes the dialog's default, unless --settings names a\n"
    "settings file, whose remembered answers and histories then apply and are updated.\n";

const char kFooter[] =
    "Read and selected: Maildir S and F flags; mbox Status: R and X-Status: F; folder.state R and S.\n"
    "An mbox is locked (NAME.lock, fcntl, flock) from before it is read until the run ends.\n"
    "Exit status: 0 done, 1 an error ended the run, 2 usage error or out of memory, 130 or 143\n"
    "interrupted by SIGINT or SIGTERM (the files written and marks set so far are kept).";

// The signal that asked the run to stop (0: none).
volatile std::sig_atomic_t g_interrupt = 0;

extern "C" void OnInterrupt(int signal) { g_interrupt = signal; }

bool Interrupted() { return g_interrupt != 0; }

std::string InterruptName() { return g_interrupt == SIGTERM ? "SIGTERM" : g_interrupt == SIGINT ? "SIGINT" : "signal " + std::to_string(g_interrupt); }

struct Options {
    std::string store;
    std::optional<std::string> settings, dir, find;
    // The switches given, by the dialog option each one sets (the last one given wins).
    std::vector<std::pair<bool ExportOptions::*, bool>> switches;
    std::optional<FindPosition> findPos;
    std::optional<bool> progress;  // --progress or --no-progress, the last one given
    bool cancel = false, raw = false, quiet = false, mailDate = false, attachments = false;
    double lockWait = 30;

    void SetSwitch(bool ExportOptions::*field, bool on)
    {
        for (auto& given : switches)
            if (given.first == field) {
                given.second = on;
                return;
            }
        switches.emplace_back(field, on);
    }
};

// Where the command writes, and how.
struct Console {
    std::ostream& out;
    std::ostream& err;
    bool raw;
    bool quiet;
    bool bar;  // progress drawn as a bar that is redrawn in place
    const std::function<int()>& columns;  // the terminal's width now; empty: 80

    std::string FromCp932(const std::string& text) const { return raw ? text : qv::text::Cp932ToUtf8(text); }
    // A message of this program (UTF-8) in the console's encoding.
    std::string FromUtf8(const std::string& text) const { return raw ? qv::text::Utf8ToCp932(text) : text; }
};

// A path as this system spells it: the export run uses the backslash as the delimiter on every
// platform, the file system here uses '/'. Trail bytes 0x5C are not delimiters.
std::string NativePath(const std::string& path)
{
    std::string shown = path;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (cp932::CharLength(shown.data(), i, shown.size()) == 2) ++i;
        else if (shown[i] == '\\') shown[i] = '/';
    }
    return shown;
}

// ---- Arguments -------------------------------------------------------------------------

// A switch with a --no- form for the check box that fills `field`: the last one given wins;
// left out, the check box keeps its state.
void AddSwitch(CLI::App& app, const std::string& names, const std::string& help, Options& options,
               bool ExportOptions::*field)
{
    app.add_flag_function(
           names, [&options, field](std::int64_t count) { options.SetSwitch(field, count > 0); }, help)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// CLI11's help without its internals: the flag values ({false}) it writes after the --no-
// forms, the type names and checks after a value's name, TEXT REQUIRED after MAIL_STORE.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option_name(const CLI::Option* opt, bool positional) const override
    {
        std::string name = CLI::Formatter::make_option_name(opt, positional);
        for (std::size_t open; (open = name.find('{')) != std::string::npos;) {
            const std::size_t close = name.find('}', open);
            if (close == std::string::npos) break;
            name.erase(open, close - open + 1);
        }
        return name;
    }
    std::string make_option_opts(const CLI::Option* opt) const override
    {
        if (!opt->nonpositional() || opt->get_type_size() == 0) return std::string();
        const std::string type = opt->get_type_name();
        return type.empty() ? std::string() : " " + type.substr(0, type.find(':'));
    }
};

// Parses `args`; returns an exit code when the command ends here (help, version, usage error).
std::optional<int> ParseArguments(std::vector<std::string> args, Options& options, std::ostream& out, std::ostream& err)
{
    CLI::App app(kDescription, "qvexport");
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer(kFooter);
    app.set_version_flag("--version", kVersion);
    app.add_option("-d,--dir", options.dir, "target directory (must exist)")->type_name("DIR");
    AddSwitch(app, "-u,--unread-only,!--no-unread-only", "only unread mails", options, &ExportOptions::UnreadOnly);
    AddSwitch(app, "-s,--selected-only,!--no-selected-only", "only selected mails", options, &ExportOptions::SelectedOnly);
    AddSwitch(app, "-m,--mark-read,!--no-mark-read", "mark exported mails read", options, &ExportOptions::MarkAsRead);
    app.add_option("-f,--find", options.find, "search string (\"\" for none)")->type_name("TEXT");
    std::string findPos;
    app.add_option("-p,--find-pos", findPos, "where to search: both, body or header")
        ->type_name("WHERE")
        ->check(CLI::IsMember({"both", "body", "header"}));
    AddSwitch(app, "-c,--case-sensitive,!--no-case-sensitive", "case-sensitive search", options,
              &ExportOptions::CaseSensitive);
    AddSwitch(app, "-r,--regexp,!--no-regexp", "TEXT is a regular expression", options, &ExportOptions::Regexp);
    app.add_option("--settings", options.settings, "settings file to load and update (default: none)")->type_name("FILE");
    app.add_flag("--attachments", options.attachments, "search text attachments too, after the body text");
    app.add_flag("--mail-date", options.mailDate, "set each file's modification time from the mail's Date:");
    app.add_flag("--cancel", options.cancel, "cancel the dialog instead of confirming it");
    app.add_flag("--raw", options.raw, "TEXT is CP932 and output is CP932 (default: UTF-8)");
    app.add_flag("-q,--quiet", options.quiet, "print errors only");
    app.add_flag_function(
           "--progress,!--no-progress", [&options](std::int64_t count) { options.progress = count > 0; },
           "progress bar on standard error (default: when it is a terminal and standard output a terminal or a file)")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--lock-wait", options.lockWait, "seconds to wait for an mbox locked by another program (0 to 86400, default 30)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("MAIL_STORE", options.store, "Maildir, mbox file or mail folder")->required();

    std::reverse(args.begin(), args.end());  // CLI11 takes a vector last argument first
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return kOk;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return kOk;
    } catch (const CLI::ParseError& error) {
        err << "qvexport: " << error.what() << "\n" << qv::export_messages::TryHelp() << "\n";
        return kBadUsage;
    }
    auto usageError = [&](const std::string& message) {
        err << "qvexport: " << message << "\n" << qv::export_messages::TryHelp() << "\n";
        return kBadUsage;
    };
    if (!findPos.empty())
        options.findPos = findPos == "both" ? FindPosition::BodyAndHeader
                          : findPos == "body" ? FindPosition::Body
                                              : FindPosition::Header;
    if (options.find) {
        if (!options.raw) {
            try {
                options.find = qv::text::Utf8ToCp932Exact(*options.find);
            } catch (const qv::text::EUnconvertible& e) {
                return usageError(std::string("--find: ") + e.what());
            }
        }
        if (options.find->find_first_of("\r\n") != std::string::npos) return usageError("the search string must be one line");
    }
    if (!options.dir && !options.settings && !options.cancel) return usageError("--dir is required (or --settings with a remembered directory)");
    if (options.dir) {
        struct stat st;
        if (::stat(options.dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return usageError("--dir " + *options.dir + ": no such directory");
        // Remembered (and used) as an absolute path: a later run from elsewhere writes here too.
        if ((*options.dir)[0] != '/') {
            std::error_code error;
            std::filesystem::path absolute = std::filesystem::absolute(*options.dir, error);
            if (error) return usageError("--dir " + *options.dir + ": " + error.message());
            if (absolute.string().find("..") == std::string::npos) absolute = absolute.lexically_normal();
            options.dir = absolute.string();
        }
        // Files written into the store itself would become its mails.
        char* dirReal = ::realpath(options.dir->c_str(), nullptr);
        char* storeReal = ::realpath(options.store.c_str(), nullptr);
        const std::string dirPath = dirReal ? dirReal : "", storePath = storeReal ? storeReal : "";
        std::free(dirReal);
        std::free(storeReal);
        if (!dirPath.empty() && !storePath.empty() &&
            (dirPath == storePath || (dirPath.compare(0, storePath.size(), storePath) == 0 && dirPath[storePath.size()] == '/' &&
                                      storePath != "/")))
            return usageError("--dir " + *options.dir + " is inside the mail store " + options.store);
    }
    return std::nullopt;
}

// A test stops the command (SIGSTOP) at the points named in QVEXPORT_TEST_PAUSE (a list separated
// by commas: after-reading, examined (the first mail), exported (the first file), before-marks,
// published (the first file, just named), rewrite-journal, rewrite-half) to act there.
void PauseForTest(const char* point)
{
    const char* points = std::getenv("QVEXPORT_TEST_PAUSE");
    if (!points) return;
    static std::set<std::string> passed;  // each point stops the run once
    const std::string list = std::string(",") + points + ",";
    if (list.find(std::string(",") + point + ",") != std::string::npos && passed.insert(point).second) ::raise(SIGSTOP);
}

// ---- Progress and report ---------------------------------------------------------------

// The bar's line in fewer than `columns` characters (text in the last column makes some
// terminals wrap): the bar narrows first, then the rate goes, then the bar itself.
std::string BarLine(const std::string& label, std::size_t count, std::size_t total, const std::string& rate, int columns)
{
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns) - 1 : 0;
    const std::string counts = std::to_string(count) + "/" + std::to_string(total);
    constexpr std::size_t kNarrowest = 5, kWidest = 30;
    for (const std::string& tail : {"] " + counts + "  " + rate, "] " + counts}) {
        const std::size_t fixed = label.size() + 2 + tail.size();
        if (fixed + kNarrowest > room) continue;
        const std::size_t width = std::min(kWidest, room - fixed);
        const std::size_t filled =
            total ? static_cast<std::size_t>(static_cast<unsigned long long>(width) * std::min(count, total) / total) : width;
        return label + " [" + std::string(filled, '#') + std::string(width - filled, '.') + tail;
    }
    return (label + " " + counts).substr(0, room);
}

// Progress of both passes on standard error: a bar with count and rate fitted to the terminal's
// width at each redraw (at most ten times a second), otherwise one line at the end of each pass.
class Progress {
public:
    explicit Progress(const Console& console) : console_(console) {}
    ~Progress() { Clear(); }

    // `unit` names what the pass counts, for its rate.
    void Start(const std::string& label, std::size_t total, const char* unit)
    {
        Clear();
        label_ = label;
        unit_ = unit;
        total_ = total;
        count_ = 0;
        start_ = last_ = Clock::now();
    }
    void Step(std::size_t count)
    {
        count_ = count;
        if (console_.quiet || !console_.bar || label_.empty()) return;
        const auto now = Clock::now();
        if (drawn_ && now - last_ < std::chrono::milliseconds(100) && count != total_) return;
        last_ = now;
        Draw(now);
    }
    // Ends the pass with a closing line.
    void Finish(const std::string& summary)
    {
        Clear();
        if (!console_.quiet) console_.err << "qvexport: " << summary << " (" << Rate(Clock::now()) << ")\n";
        label_.clear();
    }

    // Takes the bar off its line, so that what is printed next starts on a line of its own.
    void Clear()
    {
        if (drawn_) console_.err << "\r\x1b[K" << std::flush;
        drawn_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;

    std::string Rate(Clock::time_point now) const
    {
        const double seconds = std::chrono::duration<double>(now - start_).count();
        std::ostringstream text;
        text.precision(1);
        text << std::fixed << seconds << " s, " << static_cast<long long>(seconds > 0 ? count_ / seconds : 0) << " " << unit_
             << "/s";
        return text.str();
    }
    void Draw(Clock::time_point now)
    {
        const int columns = console_.columns ? console_.columns() : 80;
        console_.err << "\r" << BarLine(label_, count_, total_, Rate(now), columns) << "\x1b[K" << std::flush;
        drawn_ = true;
    }

    const Console& console_;
    std::string label_;
    const char* unit_ = "";
    std::size_t total_ = 0, count_ = 0;
    Clock::time_point start_, last_;
    bool drawn_ = false;
};

std::string Mails(std::size_t n) { return std::to_string(n) + (n == 1 ? " mail" : " mails"); }

const char* Where(FindPosition position)
{
    switch (position) {
    case FindPosition::BodyAndHeader: return "header and body";
    case FindPosition::Body: return "body";
    case FindPosition::Header: return "header";
    case FindPosition::None: break;
    }
    return "nothing";
}

std::string Describe(const ExportOptions& o, const Console& console)
{
    std::string text;
    text += o.UnreadOnly ? "unread only" : "read and unread";
    text += o.SelectedOnly ? ", selected only" : "";
    if (o.FindStr.empty()) {
        text += ", no search";
    } else {
        text += std::string(", ") + (o.Regexp ? "expression" : "text") + " \"" + console.FromCp932(o.FindStr) + "\" in ";
        text += Where(o.FindPos);
        text += o.Regexp ? "" : o.CaseSensitive ? " (case-sensitive)" : " (case ignored)";
    }
    text += o.MarkAsRead ? ", marking exported mails read" : "";
    return text;
}

mode_t CurrentUmask()
{
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

// Follows the run: prints the conditions once the dialog is confirmed, each exported mail, and
// drives the progress display.
class Report final : public TExportEvents {
public:
    Report(const Console& console, TStandInHost& host, const Options& options)
        : console_(console), host_(host), store_(host.Store()), options_(options), progress_(console)
    {
    }
    void OptionsRead(const ExportOptions& options) override
    {
        dialogDone_ = true;
        confirmed_ = options;
        if (!options.OkPressed) return;
        // \d, [[:digit:]], {2} and the like would be plain characters to the engine, and the
        // search would quietly find something else: refused as qvgrep and awkstr refuse them.
        if (options.Regexp && !options.FindStr.empty()) {
            try {
                qv::tools::CheckEngineSyntax(options.FindStr);
            } catch (const qv::tools::EPatternSyntax& e) {
                throw qv::tools::EPatternSyntax(
                    std::string(e.what()) + " (position " +
                        std::to_string(qv::tools::CharacterCount(options.FindStr, e.Position()) + 1) + ")",
                    e.Position());
            }
        }
        // Marks that could never be saved: said before anything is exported, not after.
        const std::string cannotMark = store_.CannotSaveFlags();
        if (options.MarkAsRead && !cannotMark.empty())
            throw qv::EInOutError("the exported mails cannot be marked read in " + store_.Location() + ": " + cannotMark +
                                  "; nothing exported (leave out --mark-read to export without marking)");
        if (!console_.quiet) {
            console_.out << "Conditions: " << Describe(options, console_) << "\n";
            console_.out << "Target: " << NativePath(options.TargetDir) << "\n" << std::flush;
        }
        selectable_ = options.SelectedOnly ? CountSelected() : store_.Count();
        progress_.Start("selecting", selectable_, "mails");
    }
    void MailExamined(int count) override
    {
        examined_ = static_cast<std::size_t>(count);
        progress_.Step(examined_);
        PauseForTest("examined");
    }
    void SelectionDone(std::size_t selected) override
    {
        selected_ = selected;
        // An empty folder's walk still hands out one (empty) id.
        const std::size_t examined = std::min(examined_, selectable_);
        progress_.Step(examined);
        progress_.Finish("examined " + Mails(examined) + ", " + std::to_string(selected) + " to export");
        progress_.Start("exporting", selected, "files");
        writing_ = true;
    }
    // The file gets its mode and time through its descriptor before it has a name.
    void FileComplete(const std::string& mailId, qv::platform::NewFile& file) override
    {
        fileTrouble_.clear();
        undated_ = false;
        const std::size_t index = store_.IndexOf(mailId);
        if (index == TMailStore::npos) return;
        const mode_t mode = PermissionsFor(store_.Permissions(index));
        if (mode != 0600 && !file.SetPermissionBits(mode)) fileTrouble_.push_back("cannot set the permissions of ");
        const std::string* source = host_.Source(index);
        if (!options_.mailDate || !source) return;
        const std::optional<std::time_t> date = TMimeDecoder::Date(*source);
        if (!date) undated_ = true;
        else if (!file.SetModificationTime(*date)) fileTrouble_.push_back("cannot set the time of ");
    }
    void FileWritten(const std::string& mailId, const std::string& fileName) override
    {
        PauseForTest("published");
        ++written_;
        const std::string path = NativePath(fileName);
        const std::size_t index = store_.IndexOf(mailId);
        const std::string* source = index == TMailStore::npos ? nullptr : host_.Source(index);
        for (const std::string& trouble : fileTrouble_) Warn(trouble + path);
        fileTrouble_.clear();
        if (undated_)
            Warn("the mail " + console_.FromCp932(mailId) + " has no readable Date: field; " + path +
                 " keeps the time it was written");
        undated_ = false;
        if (!console_.quiet) {
            // On a terminal the bar leaves its line to the listing and comes back below it.
            progress_.Clear();
            console_.out << "  " << console_.FromCp932(mailId) << " -> " << path;
            if (source) {
                const std::optional<std::string> subject = decoder_.DecodedField(*source, "Subject");
                if (subject) console_.out << "  (" << console_.FromCp932(*subject) << ")";
            }
            console_.out << "\n";
            if (console_.bar) console_.out << std::flush;
        }
        progress_.Step(written_);
        PauseForTest("exported");
    }
    void ClearProgress() { progress_.Clear(); }
    // The write pass's closing line; a run that ended before it has none (its error said why).
    void RunEnded()
    {
        if (writing_) progress_.Finish("wrote " + std::to_string(written_) + (written_ == 1 ? " file" : " files"));
        else progress_.Clear();
    }

    bool dialogDone_ = false;
    ExportOptions confirmed_;
    std::size_t selected_ = 0;
    std::size_t written_ = 0;

private:
    std::size_t CountSelected() const
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < store_.Count(); ++i) n += store_.IsSelected(i);
        return n;
    }
    // The file was created private; it gets its source's permission bits, the umask applied.
    mode_t PermissionsFor(int sourceBits) const
    {
        return static_cast<mode_t>(sourceBits < 0 ? 0666 : sourceBits & 0666) & ~umask_;
    }
    void Warn(const std::string& message)
    {
        if (!warned_.insert(message).second) return;
        progress_.Clear();
        console_.err << "qvexport: warning: " << message << "\n";
    }
    const Console& console_;
    TStandInHost& host_;
    TMailStore& store_;
    const Options& options_;
    Progress progress_;
    TMimeDecoder decoder_;
    std::size_t examined_ = 0, selectable_ = 0;
    bool writing_ = false;  // the write pass has begun
    std::set<std::string> warned_;
    // What could not be done to the file being written, said once it has its name.
    std::vector<std::string> fileTrouble_;
    bool undated_ = false;
    const mode_t umask_ = CurrentUmask();
};

// A settings file for one run when none is named: the dialog starts from its built-in defaults
// and whatever it saves is gone afterwards.
class ScratchSettings {
public:
    ScratchSettings()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvexport.XXXXXX";
        if (!::mkdtemp(&pattern[0])) throw qv::EInOutError("cannot create a temporary folder in " + pattern.substr(0, pattern.size() - 16));
        dir_ = pattern;
        // Thrown away at the end: its replacements need not wait for the disk.
        qv::platform::SetScratchDirectory(dir_);
    }
    ~ScratchSettings()
    {
        qv::platform::SetScratchDirectory(std::string());
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Path() const { return dir_ + "/qvexport.ini"; }

private:
    std::string dir_;
};

void EnterAnswers(THeadlessToolkit& toolkit, const Options& options)
{
    toolkit.EnterValues([&options](TFormExport& form) {
        if (options.dir) form.SetOption(&ExportOptions::TargetDir, *options.dir);
        if (options.find) form.SetOption(&ExportOptions::FindStr, *options.find);
        if (options.findPos) form.SetOption(&ExportOptions::FindPos, *options.findPos);
        for (const auto& [field, on] : options.switches) form.SetOption(field, on);
    });
    if (options.cancel) toolkit.PressCancel();
    else toolkit.PressOK();
}

// The error's message for the user; an expression's error with its position.
std::string ErrorText(const std::exception& error, const Console& console)
{
    if (const auto* parser = dynamic_cast<const ERegExpParser*>(&error)) return console.FromCp932(qv::export_messages::EngineError(*parser));
    // Its backslashes are the pattern's, not path separators.
    if (dynamic_cast<const qv::tools::EPatternSyntax*>(&error)) return console.FromCp932(error.what());
    return console.FromCp932(NativePath(error.what()));
}

// The exported files on the disk before the marks that stand for them: one sync of the target's
// file system for a group of files rather than one per file. Throws when it cannot be done.
void SyncTarget(const std::string& targetDir)
{
    const std::string dir = NativePath(targetDir);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw qv::EInOutError("cannot write the exported files in " + dir + " to the disk: " + std::strerror(error));
    }
    ::close(fd);
}

int Run(const Options& options, const Console& console, std::string& activity)
{
    TStoreOptions storeOptions;
    storeOptions.lockWait = std::chrono::milliseconds(static_cast<long long>(options.lockWait * 1000));
    auto said = std::make_shared<std::set<std::string>>();
    storeOptions.say = [&console, said](const std::string& message) {
        if (said->insert(message).second) console.err << "qvexport: " << message << std::endl;
    };
    storeOptions.pause = PauseForTest;
    storeOptions.stopped = Interrupted;
    activity = "indexing the mail store " + options.store;
    std::unique_ptr<TMailStore> store = OpenMailStore(options.store, storeOptions);
    activity.clear();
    PauseForTest("after-reading");
    // Exported files are written private and opened up to their source's bits once whole.
    struct PrivateFiles {
        PrivateFiles() { qv::platform::SetNewFilePermissions(0600); }
        ~PrivateFiles() { qv::platform::SetNewFilePermissions(0666); }
    } privateFiles;
    std::optional<ScratchSettings> scratch;
    if (!options.settings) scratch.emplace();
    const std::string settings = options.settings ? *options.settings : scratch->Path();

    TMimeDecoder decoder;
    decoder.SetAttachments(options.attachments);
    const TMimeHostDecoder hostDecoder(decoder);
    TStandInHost host(*store);
    host.SetDecoder(&hostDecoder);
    host.SetRecordCalls(false);
    host.SetCallerTakesLengths(true);
    // Linux stores end their lines with LF; the plug-in's conditions expect the host's CR LF.
    host.SetCrLfTexts(true);
    host.SetStopRequested(Interrupted);
    // Mails are read and decoded ahead of the search on the other cores.
    host.SetReadAhead(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    struct ModulesScope {
        explicit ModulesScope(qv::platform::ModuleServices& m) { qv::platform::SetModules(&m); }
        ~ModulesScope() { qv::platform::SetModules(nullptr); }
    } scope(host.Modules());
    // What an out-of-memory error was about: the mail the host read last.
    struct Activity {
        std::string& text;
        TStandInHost& host;
        TMailStore& store;
        ~Activity()
        {
            if (!std::uncaught_exceptions() || !text.empty()) return;
            const std::size_t index = host.LastMailRead();
            text = index == TMailStore::npos ? "exporting from " + store.Location()
                                             : "handling the mail " + store.Id(index) + " of " + store.Location();
        }
    } whatFailed{activity, host, *store};

    if (!console.quiet)
        console.out << "Folder " << console.FromCp932(store->DisplayName()) << " (" << store->Kind() << ", " << Mails(store->Count()) << ") in " << options.store << "\n";

    Report report(console, host, options);
    host.SetMarkBarrier([&report] { SyncTarget(report.confirmed_.TargetDir); }, 4096);
    int status = kOk;
    {
        CQuarvelAPI api;
        if (!api.BindHost()) {
            console.err << "qvexport: the stand-in host could not be bound\n";
            return kFailed;
        }
        THeadlessToolkit toolkit;
        toolkit.SetStopOnMessage(true);
        EnterAnswers(toolkit, options);
        TExportParam param(&api, settings.c_str(), toolkit);
        param.SetEvents(&report);
        param.SetStringLengths(&host);
        bool exported = false;
        try {
            param.Execute();
            exported = true;
            host.StopReadAhead();
            PauseForTest("before-marks");
            host.FlushMarks();
            store->Flush();
        } catch (const THeadlessStop& stop) {
            report.ClearProgress();
            console.err << "qvexport: " << console.FromCp932(NativePath(stop.Message)) << "\n";
            // The directory remembered in the settings file is missing: a usage error, as a
            // missing --dir is.
            const bool noDir = !options.dir && stop.Message == qv::form_texts::DirNotFound();
            if (noDir)
                console.err << "qvexport: " << console.FromUtf8(qv::export_messages::DirRequired()) << "\n"
                            << console.FromUtf8(qv::export_messages::TryHelp()) << "\n";
            status = noDir ? kBadUsage : kFailed;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            report.ClearProgress();
            console.err << "qvexport: " << ErrorText(error, console) << "\n";
            status = kFailed;
        }
        if (status != kOk) {
            // The flags the run set before an error of the export are kept; a failure to write
            // them is not tried again.
            host.StopReadAhead();
            if (!exported) {
                try {
                    PauseForTest("before-marks");
                    host.FlushMarks();
                    store->Flush();
                } catch (const std::bad_alloc&) {
                    throw;
                } catch (const std::exception& error) {
                    console.err << "qvexport: " << ErrorText(error, console) << "\n";
                }
            }
            console.err << "qvexport: " << console.FromUtf8(qv::export_messages::FilesWrittenBeforeError(report.written_)) << "\n";
        }
    }
    report.ClearProgress();
    // A mail that could not be read was not exported: the run did not do all it was asked.
    for (const std::string& unreadable : host.Unreadable) {
        console.err << "qvexport: " << console.FromUtf8(qv::export_messages::NotExported(qv::text::Cp932ToUtf8(unreadable))) << "\n";
        status = kFailed;
    }
    for (const std::string& failure : host.FlagFailures) {
        console.err << "qvexport: " << console.FromCp932(NativePath(failure)) << "\n";
        status = kFailed;
    }
    for (const std::string& problem : host.Problems()) {
        console.err << "qvexport: host fault: " << problem << "\n";
        status = kFailed;
    }
    const bool failed = status != kOk;
    const bool interrupted = Interrupted();
    if (interrupted) {
        console.err << "qvexport: interrupted by " << InterruptName() << " after " << std::min(host.MailsWalked(), store->Count())
                    << " of " << store->Count() << " mails examined and " << report.written_
                    << (report.written_ == 1 ? " file" : " files") << " written\n";
        if (status == kOk) status = 128 + g_interrupt;
    }
    if (console.quiet) return status;

    if (!report.dialogDone_) {
        if (!failed) console.out << "The folder name is bracketed: the export command does nothing here.\n";
    } else if (!report.confirmed_.OkPressed) {
        if (!failed) console.out << "Dialog cancelled: nothing exported.\n";
    } else {
        report.RunEnded();
        console.out << report.written_ << " of " << store->Count() << " mails exported to "
                    << NativePath(report.confirmed_.TargetDir)
                    << (interrupted ? " (interrupted)" : failed ? " (the run ended with an error)" : "") << "\n";
    }
    return status;
}

}  // namespace

bool ProgressBarByDefault(bool errIsTerminal, bool outIsTerminalOrFile) { return errIsTerminal && outIsTerminalOrFile; }

int RunExportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool barByDefault,
                     const std::function<int()>& columns)
{
    Options options;
    if (const std::optional<int> done = ParseArguments(args, options, out, err)) return *done;
    const Console console{out, err, options.raw, options.quiet, options.progress.value_or(barByDefault), columns};
    std::string activity;
    try {
        return Run(options, console, activity);
    } catch (const std::bad_alloc&) {
        err << "qvexport: " << console.FromUtf8(qv::export_messages::OutOfMemory(qv::text::Cp932ToUtf8(activity))) << "\n";
        return qv::export_command::kOutOfMemory;
    } catch (const std::exception& error) {
        err << "qvexport: " << ErrorText(error, console) << "\n";
        if (Interrupted()) {
            err << "qvexport: " << console.FromUtf8(qv::export_messages::InterruptedBeforeRun(InterruptName())) << "\n";
            return 128 + g_interrupt;
        }
    }
    return kFailed;
}

void InstallInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}
