/*
 * Carries out one export run: Execute reads the current folder's name, runs the dialog, collects
 * the mails that pass the read and text conditions, then writes each one's source, with CR LF line
 * ends, to a numbered .eml file. HostString gives every host-allocated string back through
 * QVA_Free, whichever way a step leaves. The regular-expression matcher is created on first use
 * and kept for the whole run, so an expression is compiled once, not once per mail. When an
 * observer is set, it hears of each stage in order.
 */
#include "export/export_param.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "export/export_messages.h"
#include "export/quarvel_api.h"
#include "platform/platform.h"
#include "platform/strutil.h"
#include "regexp/awkstr.h"
#include "ui/form_export.h"
#include "ui/form_message.h"

namespace {

// A string the host allocated: given back through QVA_Free exactly once, on every path.
class HostString {
public:
    HostString(const CQuarvelAPI& api, char* text) : api_(api), text_(text) {}
    ~HostString() { Release(); }
    HostString(const HostString&) = delete;
    HostString& operator=(const HostString&) = delete;

    const char* get() const { return text_; }
    explicit operator bool() const { return text_ != nullptr; }
    // The pointer is cleared before QVA_Free, so the destructor after an explicit Release frees
    // nothing a second time.
    void Release()
    {
        if (text_) {
            char* text = text_;
            text_ = nullptr;
            api_.QVA_Free(text);
        }
    }

private:
    // Held by reference: the API object must outlive every HostString made from it.
    const CQuarvelAPI& api_;
    char* text_;
};

// Buffer sizes handed to the host; an id is cut to 255 bytes so that it stays terminated.
constexpr int kIdSize = 256;
constexpr int kTypeSize = 80;

}  // namespace

TExportParam::TExportParam(CQuarvelAPI* api, const char* iniPath, TToolkit& toolkit)
    : Api(api), IniPath(iniPath ? iniPath : ""), toolkit_(toolkit)
{
}

TExportParam::~TExportParam() = default;

std::string TExportParam::FolderDisplayName() const
{
    const char* folder = Api->QVA_GetCurrentFolder();
    const char* name = Api->QVA_GetFolderDisplayName(folder);
    return qv::TrimSpaces(name ? name : "");
}

// The first character is not checked, only that the last is ']' and that no other ']' lies
// strictly inside. "[Inbox]" gives inner "Inbox" and true; "a]b]" gives inner "]b" and false; "]"
// has an empty inner part and gives true.
bool TExportParam::IsBracketedName(const std::string& name)
{
    if (name.empty() || name.back() != ']') return false;
    const std::string inner = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string();
    return inner.find(']') == std::string::npos;
}

// The regular-expression path builds a fresh matcher on each call. AnsiPos-style searches return a
// 1-based position, so a result above 0 means found.
bool TExportParam::MatchCondition(const char* text, const std::string& findStr, bool caseSensitive,
                                  bool regexp)
{
    if (regexp) {
        TAWKStr matcher;
        return MatchCondition(text, findStr, caseSensitive, regexp, matcher);
    }
    // The host's text searched where it lies, not copied.
    const std::string_view haystack = text ? text : "";
    if (!caseSensitive) return qv::platform::AnsiPosIgnoreCase(findStr, haystack) > 0;
    return qv::AnsiPos(findStr, haystack) > 0;
}

// The plain path calls the four-argument overload with regexp false, which never comes back here.
// SetRegExp lies outside the try, so a parse error leaves unwrapped.
bool TExportParam::MatchCondition(const char* text, const std::string& findStr, bool caseSensitive,
                                  bool regexp, TAWKStr& matcher)
{
    if (!regexp) return MatchCondition(text, findStr, caseSensitive, regexp);
    // Compiled at the first test; later tests reuse it. A bad expression leaves with the
    // engine's own message and position.
    if (matcher.RegExp() != findStr) matcher.SetRegExp(findStr);
    // The text is searched as the host delivers it: no escape decoding, since a 0x5C byte in
    // a mail is an ordinary yen sign or path separator.
    try {
        int start = 0;
        int length = 0;
        // Match returns a 1-based start, so an empty match at the text's head still counts as
        // found.
        return matcher.Match(text ? text : "", start, length) > 0;
    } catch (const std::exception&) {
        throw qv::Exception(qv::export_texts::RegexpFailed());
    }
}

std::string TExportParam::ToCrLfLines(const char* source)
{
    return source ? ToCrLfLines(source, std::strlen(source)) : std::string();
}

// Each CR, LF or CR LF becomes one CR LF, so output grows by at most one byte per break byte.
// "a\rb\n" gives "a\r\nb\r\n", and "a" gives "a\r\n". A final break adds no empty line, and empty
// input gives empty output.
std::string TExportParam::ToCrLfLines(const char* source, std::size_t length)
{
    std::string out;
    if (!source) return out;
    const char* p = source;
    const char* const end = source + length;
    std::size_t breaks = 0;
    for (const char* q = p; q != end; ++q) breaks += *q == '\n' || *q == '\r';
    out.reserve(length + breaks + 2);
    while (p != end) {
        const char* start = p;
        while (p != end && *p != '\r' && *p != '\n') ++p;
        out.append(start, p);
        out += "\r\n";
        if (p != end && *p == '\r') {
            ++p;
            if (p != end && *p == '\n') ++p;
        } else if (p != end) {
            ++p;
        }
    }
    return out;
}

// A bracketed folder name ends the run before the dialog is shown. A cancelled dialog still
// reports its options before returning.
void TExportParam::Execute()
{
    const std::string name = FolderDisplayName();
    if (IsBracketedName(name)) return;

    const ExportOptions options = RunDialog(name);
    if (events_) events_->OptionsRead(options);
    if (!options.OkPressed) return;

    TFormMessage progress(toolkit_);
    progress.Show();
    progress.SetMessage(qv::export_texts::CollectingMails());
    const std::vector<std::string> mailIds = SelectMails(options);
    if (events_) events_->SelectionDone(mailIds.size());
    progress.SetMessage(qv::export_texts::ExportingMails());
    WriteMails(mailIds, options);
}

// FindStr is trimmed, so a condition of blanks only becomes empty and selects every mail.
ExportOptions TExportParam::RunDialog(const std::string& folderName)
{
    TFormExport form(toolkit_);
    form.Caption = form.Caption + folderName;
    form.LoadSettings(IniPath);
    form.ShowModal();

    ExportOptions options = form.Options();
    options.FindStr = qv::Trim(options.FindStr);
    return options;
}

// QVA_GetText takes no id, so the mail is made current first. With BodyAndHeader the header is
// fetched only when the body did not match.
bool TExportParam::PassesTextCondition(const char* mailId, const ExportOptions& options)
{
    const FindPosition pos = options.FindPos;
    bool matched = false;
    if (pos == FindPosition::BodyAndHeader || pos == FindPosition::Body) {
        Api->QVA_SetCurrentMail(mailId);
        char type[kTypeSize] = {};
        HostString text(*Api, Api->QVA_GetText(type, kTypeSize));
        matched = MatchCondition(text.get(), options.FindStr, options.CaseSensitive, options.Regexp, Matcher());
    }
    if ((pos == FindPosition::BodyAndHeader || pos == FindPosition::Header) && !matched) {
        HostString header(*Api, Api->QVA_GetHeader(mailId));
        matched = MatchCondition(header.get(), options.FindStr, options.CaseSensitive, options.Regexp, Matcher());
    }
    return matched;
}

TAWKStr& TExportParam::Matcher()
{
    if (!matcher_) matcher_ = std::make_unique<TAWKStr>();
    return *matcher_;
}

// The host returns the next index, or -1 after the last mail. The mail just fetched is examined
// before that test, so the last mail is included. A mail is kept only while the host can still
// give its source, which is freed at once.
std::vector<std::string> TExportParam::SelectMails(const ExportOptions& options)
{
    std::vector<std::string> mailIds;
    char id[kIdSize] = {};
    int start = -1;
    int examined = 0;
    for (;;) {
        const int next = Api->QVA_GetNextMail(start, id, kIdSize, options.SelectedOnly ? 1 : 0);
        id[kIdSize - 1] = '\0';  // a host that fills the whole buffer still yields a terminated id
        if (events_) events_->MailExamined(++examined);

        bool pass = true;
        const int status = Api->QVA_GetStatus(id);
        if (options.UnreadOnly && (status & kQVStatusRead)) pass = false;
        if (pass && !options.FindStr.empty()) pass = PassesTextCondition(id, options);
        if (pass) {
            HostString source(*Api, Api->QVA_GetSource(id));
            if (source) mailIds.emplace_back(id);
        }
        if (next == -1) break;
        start = next;
    }
    return mailIds;
}

// fileCounter starts at 0 on each run, so the search for a free number restarts at 1.
void TExportParam::WriteMails(const std::vector<std::string>& mailIds, const ExportOptions& options)
{
    int fileCounter = 0;
    char id[kIdSize];
    // Temporary files that a stopped run left behind go first.
    if (!mailIds.empty()) qv::platform::RemoveStaleTemporaries(options.TargetDir);
    for (const std::string& mailId : mailIds) {
        // Ids are copied into a writable terminated buffer, cut to 255 bytes as in the selection
        // pass.
        const std::size_t length = std::min(mailId.size(), static_cast<std::size_t>(kIdSize - 1));
        std::memcpy(id, mailId.data(), length);
        id[length] = '\0';

        HostString source(*Api, Api->QVA_GetSource(id));
        if (!source) continue;

        // Written whole under a temporary name, then given the lowest free number above the
        // last one; a name that appears between the test and the naming is skipped like one
        // that existed before.
        const std::unique_ptr<qv::platform::NewFile> file = qv::platform::NewFile::CreateTemporary(options.TargetDir);
        file->Write(lengths_ ? ToCrLfLines(source.get(), lengths_->LengthOf(source.get())) : ToCrLfLines(source.get()));
        // The source goes back to the host before the naming loop, which may try many numbers.
        source.Release();
        if (events_) events_->FileComplete(mailId, *file);
        std::string fileName;
        for (bool named = false; !named;) {
            // Tested before the increment, so the counter never overflows.
            if (fileCounter == INT_MAX) throw qv::EFCreateError(qv::export_texts::TooManyFiles(options.TargetDir));
            ++fileCounter;
            fileName = options.TargetDir + std::to_string(fileCounter) + ".eml";
            named = !qv::platform::FileExists(fileName) && file->PublishAs(fileName);
        }

        // QVA_SetStatus is checked for null before the call.
        if (options.MarkAsRead && Api->QVA_SetStatus) Api->QVA_SetStatus(id, kQVStatusRead, 0);
        if (events_) events_->FileWritten(mailId, fileName);
    }
}
