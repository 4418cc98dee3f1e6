// One run of the export command: TExportParam reads the current folder's name, lets the user
// set the conditions in the export dialog, collects the mails that pass them and writes each
// one's source to the next free numbered .eml file in the chosen directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/export_options.h"

class CQuarvelAPI;
class TAWKStr;
class TToolkit;
namespace qv::platform {
class NewFile;
}

// Optional observer of a run (the command-line host reports through it). Every call happens on
// the run's thread; the default implementations do nothing.
class TExportEvents {
public:
    virtual ~TExportEvents() = default;
    // The options the dialog yielded (also when it was cancelled).
    virtual void OptionsRead(const ExportOptions&) {}
    // One more mail examined by the selection pass (1-based count).
    virtual void MailExamined(int /*count*/) {}
    // The selection pass has ended with `selected` mails.
    virtual void SelectionDone(std::size_t /*selected*/) {}
    // A mail's source is written whole to `file`, which has no name yet: changes to the file
    // made here (its mode, its time) are made before anyone can see it.
    virtual void FileComplete(const std::string& /*mailId*/, qv::platform::NewFile& /*file*/) {}
    // A mail's source was written to `fileName`.
    virtual void FileWritten(const std::string& /*mailId*/, const std::string& /*fileName*/) {}
};

// What a host that knows the length of each string it hands out can tell the run (the stand-in
// host can; the real host's functions hand out zero-terminated strings only). With it, a source
// is written whole, zero bytes included.
class THostStringLengths {
public:
    virtual ~THostStringLengths() = default;
    // The length of a string the host handed out and has not had back.
    virtual std::size_t LengthOf(const char* hostString) const = 0;
};

class TExportParam {
public:
    // `api` is the bound host (not owned); `iniPath` the settings file (copied); `toolkit`
    // supplies the windows of the dialog and the progress window (not owned; the plug-in
    // passes its Win32 toolkit, tests and the command-line host a headless one).
    TExportParam(CQuarvelAPI* api, const char* iniPath, TToolkit& toolkit);
    ~TExportParam();

    // Performs one run. Catches nothing: an error (a file that cannot be created, a settings
    // file that cannot be read, a regular-expression failure) leaves it after every host string
    // has been given back and every window destroyed.
    void Execute();

    // The current folder's display name with spaces (0x20) trimmed at both ends.
    std::string FolderDisplayName() const;

    // The text condition. `text` may be null (empty text); `findStr` is not empty. Plain
    // search: case folded with AnsiUpperCase unless `caseSensitive`, found with AnsiPos.
    // Regular expression: `findStr` compiled by the engine (ERegExpParser for a bad one) and
    // searched for in the text exactly as given, case as written; an empty match counts. A
    // failure while matching raises qv::Exception with the engine's general message.
    static bool MatchCondition(const char* text, const std::string& findStr, bool caseSensitive,
                               bool regexp);
    // The same, with a matcher that keeps its compiled expression from one test to the next.
    static bool MatchCondition(const char* text, const std::string& findStr, bool caseSensitive,
                               bool regexp, TAWKStr& matcher);

    // The bracket rule: true when a trimmed folder name like [Name] ends the run at once.
    static bool IsBracketedName(const std::string& name);

    // Cuts `source` (up to its first zero byte) into lines at CR, LF or CR LF and returns every
    // line followed by CR LF.
    static std::string ToCrLfLines(const char* source);
    // The same for the first `length` bytes of `source`, zero bytes included.
    static std::string ToCrLfLines(const char* source, std::size_t length);

    void SetEvents(TExportEvents* events) { events_ = events; }
    // Lets the write pass take sources whole by their length (not owned; null: up to the first
    // zero byte).
    void SetStringLengths(const THostStringLengths* lengths) { lengths_ = lengths; }

    CQuarvelAPI* Api;
    std::string IniPath;

private:
    ExportOptions RunDialog(const std::string& folderName);
    std::vector<std::string> SelectMails(const ExportOptions& options);
    bool PassesTextCondition(const char* mailId, const ExportOptions& options);
    TAWKStr& Matcher();
    void WriteMails(const std::vector<std::string>& mailIds, const ExportOptions& options);

    TToolkit& toolkit_;
    TExportEvents* events_ = nullptr;
    const THostStringLengths* lengths_ = nullptr;
    std::unique_ptr<TAWKStr> matcher_;  // the run's regular-expression condition
};
