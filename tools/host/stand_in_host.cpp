/*
 * The plain C-linkage QVA_ functions forward to the active host through g_active, which each host
 * sets when constructed and restores to its predecessor when destroyed. A name-to-address table
 * built from QV_HOST_FUNCTIONS answers the binding's symbol lookups through Lookup. Mail calls
 * turn ids into store indexes; one source and one decoded text are cached, filled either from a
 * TReadAhead started at the first text request or read directly. Strings handed out stay in
 * outstanding_ under their address until QVA_Free, and read marks can be queued behind a barrier
 * before reaching the store.
 */
#include "stand_in_host.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "mailstore/mail_store.h"
#include "read_ahead.h"

namespace {

TStandInHost* g_active = nullptr;

// No check is made: a QVA_ call needs a host to be active.
TStandInHost& Host() { return *g_active; }

// A text as it is handed out: zero bytes become spaces, so that a search goes past them; with
// `crLf`, every LF ends its line with CR LF (a Linux mail's LF lines gain the CR; CR LF and lone
// CRs stay).
std::string HostText(std::string text, bool crLf)
{
    // Worked: with crLf, "a\nb\r\nc" has one bare LF and becomes "a\r\nb\r\nc"; counting first
    // avoids a copy when every LF already has its CR.
    std::replace(text.begin(), text.end(), '\0', ' ');
    if (!crLf) return text;
    std::size_t bare = 0;
    for (std::size_t i = 0; i < text.size(); ++i) bare += text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
    if (bare == 0) return text;
    std::string out;
    out.reserve(text.size() + bare);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

// ---- The plain host functions ---------------------------------------------------------------

extern "C" {
const char* QV_HOSTAPI QVA_GetVersion() { return Host().GetVersion(); }
int QV_HOSTAPI QVA_RegisterCommand(const char* description, int menuTarget, TQVCommandProc callback)
{
    return Host().RegisterCommand(description, menuTarget, callback);
}
const char* QV_HOSTAPI QVA_GetCurrentFolder() { return Host().GetCurrentFolder(); }
const char* QV_HOSTAPI QVA_GetFolderDisplayName(const char* folder) { return Host().GetFolderDisplayName(folder); }
int QV_HOSTAPI QVA_SetCurrentMail(const char* mailId) { return Host().SetCurrentMail(mailId); }
int QV_HOSTAPI QVA_GetNextMail(int start, char* mailId, int size, int selectedOnly)
{
    return Host().GetNextMail(start, mailId, size, selectedOnly);
}
int QV_HOSTAPI QVA_GetStatus(const char* mailId) { return Host().GetStatus(mailId); }
int QV_HOSTAPI QVA_SetStatus(const char* mailId, int setFlags, int clearFlags)
{
    return Host().SetStatus(mailId, setFlags, clearFlags);
}
char* QV_HOSTAPI QVA_GetSource(const char* mailId) { return Host().GetSource(mailId); }
char* QV_HOSTAPI QVA_GetHeader(const char* mailId) { return Host().GetHeader(mailId); }
// Both arguments are ignored: the text is that of the mail last named by QVA_SetCurrentMail.
char* QV_HOSTAPI QVA_GetText(char*, int) { return Host().GetText(); }
void QV_HOSTAPI QVA_Free(char* text) { Host().Free(text); }

// The functions the plug-in calls are defined above; the ones it binds but never calls only
// need to exist.
#define QV_DEFINE_CALLED(name, required, result, parameters)
// Every function the plug-in binds without calling takes nothing and returns 0.
#define QV_DEFINE_UNUSED(name, required) \
    int QV_HOSTAPI name() { return 0; }
QV_HOST_FUNCTIONS(QV_DEFINE_CALLED, QV_DEFINE_UNUSED)
#undef QV_DEFINE_UNUSED
#undef QV_DEFINE_CALLED
}

// Each function has exactly the type the binding calls it through: a changed argument, result
// or calling convention fails the build, not a run.
#define QV_SAME_TYPE_AS_BINDING(name, ...) \
    static_assert(std::is_same_v<decltype(&::name), T##name>, #name " differs from the binding's type");
QV_HOST_FUNCTIONS(QV_SAME_TYPE_AS_BINDING, QV_SAME_TYPE_AS_BINDING)
#undef QV_SAME_TYPE_AS_BINDING

const std::vector<THostSymbol>& HostSymbols()
{
    // Built once, on the first call, in the order QV_HOST_FUNCTIONS lists the names.
    static const std::vector<THostSymbol> symbols = {
#define QV_SYMBOL(name, ...) {#name, HostAddressCast<void*>(&::name)},
        QV_HOST_FUNCTIONS(QV_SYMBOL, QV_SYMBOL)
#undef QV_SYMBOL
    };
    return symbols;
}

// ---- Symbol lookup over the table -------------------------------------------------------------

class TStandInHost::Lookup final : public qv::platform::ModuleServices {
public:
    explicit Lookup(TStandInHost& host) : host_(host) {}
    // The host object's own address serves as the module handle that Symbol and Release compare
    // against.
    void* MainModule() override { return host_.noMainModule_ ? nullptr : static_cast<void*>(&host_); }
    void* Symbol(void* module, const char* name) override
    {
        // An omitted name answers null, as if the host lacked it; so does any other module.
        if (module != &host_ || host_.omitted_.count(name)) return nullptr;
        for (const THostSymbol& symbol : HostSymbols())
            if (std::strcmp(symbol.Name, name) == 0) return symbol.Address;
        return nullptr;
    }
    void Release(void* module) override
    {
        if (module == &host_) ++releases;
    }
    int releases = 0;

private:
    TStandInHost& host_;
};

// ---- The host ---------------------------------------------------------------------------------

namespace {
// How many given-back strings are remembered to recognise a second give-back: enough for the
// plug-in's pattern (each string goes back right after use) without growing with the folder.
constexpr std::size_t kFreedRemembered = 4096;
// The base decoder, used whenever none is set: it hands out the source's own bytes.
const TMailDecoder kSourceBytes{};
}  // namespace

std::string TMailDecoder::Header(const std::string& source) const { return TMailStore::HeaderOf(source); }
std::string TMailDecoder::Text(const std::string& source) const { return TMailStore::BodyOf(source); }

// previous_ keeps the host that was active, so destroying this one makes it active again.
TStandInHost::TStandInHost(TMailStore& store)
    : store_(store), previous_(g_active), decoder_(&kSourceBytes), modules_(std::make_unique<Lookup>(*this)),
      currentMail_(TMailStore::npos), cachedIndex_(TMailStore::npos), lastMailRead_(TMailStore::npos)
{
    g_active = this;
}

void TStandInHost::SetDecoder(const TMailDecoder* decoder)
{
    // The read-ahead's items were decoded with the old decoder, so it and the cached text are
    // dropped.
    readAhead_.reset();
    cachedTextIndex_ = TMailStore::npos;
    decoder_ = decoder ? decoder : &kSourceBytes;
}

TStandInHost::~TStandInHost()
{
    StopReadAhead();
    g_active = previous_;
}

void TStandInHost::StopReadAhead()
{
    readAhead_.reset();
    // Once stopped, TakeReadAhead never starts a new read-ahead for this host.
    readAheadOver_ = true;
}

bool TStandInHost::TakeReadAhead(std::size_t index, bool start)
{
    // The read-ahead starts only on a text request, with workers configured and not stopped. In a
    // selected walk, lower_bound finds the position of `index`: with selectedWalk_ {2, 5, 9} and
    // index 5, first is 1.
    if (!readAhead_ && start && readAheadWorkers_ > 0 && !readAheadOver_) {
        const std::vector<std::uint32_t>* walk = walkSelected_ ? &selectedWalk_ : nullptr;
        const std::size_t first =
            walk ? static_cast<std::size_t>(std::lower_bound(walk->begin(), walk->end(), index) - walk->begin()) : index;
        readAhead_ = std::make_unique<TReadAhead>(store_, *decoder_, walk, first, walk ? walk->size() : store_.Count(),
                                                  readAheadWorkers_);
    }
    if (!readAhead_) return false;
    TReadAhead::Item item;
    if (!readAhead_->Take(index, item)) {
        // Take failing means the mail is behind the walk or no worker ran; both end the read-ahead
        // for good.
        StopReadAhead();  // asked out of the walk's order: read directly from now on
        return false;
    }
    lastMailRead_ = index;
    // lastMailRead_ is set before the rethrow, so the failure can be reported against this mail.
    if (item.failure) std::rethrow_exception(item.failure);
    cachedIndex_ = TMailStore::npos;
    cachedTextIndex_ = TMailStore::npos;
    // An unreadable mail leaves both caches empty, which TakeText reads as a failure; unreadable_
    // keeps each mail in Unreadable once.
    if (!item.error.empty()) {
        if (unreadable_.insert(index).second) Unreadable.push_back(item.error);
        return true;
    }
    cachedSource_ = std::move(item.source);
    cachedIndex_ = index;
    cachedText_ = std::move(item.text);
    cachedTextIndex_ = index;
    return true;
}

TStandInHost* TStandInHost::Active() { return g_active; }

int TStandInHost::ModuleReleases() const { return modules_->releases; }

qv::platform::ModuleServices& TStandInHost::Modules() { return *modules_; }

std::vector<std::string> TStandInHost::Problems() const
{
    std::vector<std::string> problems = freeFaults_;
    // Each leak is named by up to 40 bytes of its text.
    for (const auto& entry : outstanding_) problems.push_back("host string never given back: \"" + std::string(entry.first).substr(0, 40) + "\"");
    return problems;
}

void TStandInHost::Record(const char* call, const char* mailId)
{
    if (!recordCalls_) return;
    Calls.push_back(mailId ? std::string(call) + " " + mailId : std::string(call));
}

std::size_t TStandInHost::MailCall(const char* call, const char* mailId)
{
    Record(call, mailId ? mailId : "");
    if (!mailId) return TMailStore::npos;
    // The plug-in asks about one mail several times, and then about the next one in the walk.
    for (const std::size_t guess : {lookedUp_, lookedUp_ + 1})
        if (guess < store_.Count() && store_.Id(guess) == mailId) return lookedUp_ = guess;
    const std::size_t index = store_.IndexOf(mailId);
    if (index != TMailStore::npos) lookedUp_ = index;
    return index;
}

const std::string* TStandInHost::Source(std::size_t index)
{
    if (index == TMailStore::npos) return nullptr;
    // Only an already running read-ahead is consulted here; an item it reports unreadable leaves
    // cachedIndex_ elsewhere, so null is returned.
    if (index != cachedIndex_ && readAhead_ && TakeReadAhead(index, false)) return index == cachedIndex_ ? &cachedSource_ : nullptr;
    if (index != cachedIndex_) {
        // The cache is emptied first, so a failing read leaves no other mail's source under the
        // index, and shrink_to_fit returns the last mail's memory before the next is read.
        cachedIndex_ = TMailStore::npos;
        lastMailRead_ = index;
        cachedSource_.clear();
        cachedSource_.shrink_to_fit();
        try {
            cachedSource_ = store_.Source(index);
        } catch (const std::exception& error) {
            if (unreadable_.insert(index).second) Unreadable.push_back(error.what());
            return nullptr;
        }
        cachedIndex_ = index;
    }
    return &cachedSource_;
}

char* TStandInHost::HandOut(std::string text)
{
    const std::size_t length = text.size();
    auto buffer = std::make_unique<std::string>(std::move(text));
    // The string lives on the heap behind unique_ptr, so its data keeps its address when
    // outstanding_ rehashes; the length is kept since the text may hold zero bytes.
    char* address = &(*buffer)[0];
    outstanding_.emplace(address, HandedOut{std::move(buffer), length});
    ++handedOut_;
    return address;
}

std::size_t TStandInHost::LengthOf(const char* hostString) const
{
    const auto it = outstanding_.find(hostString);
    // A string the host did not hand out is measured up to its first zero byte.
    return it != outstanding_.end() ? it->second.length : std::strlen(hostString);
}

void TStandInHost::Free(char* text)
{
    Record("Free");
    if (!text) {
        freeFaults_.push_back("QVA_Free called with null");
        return;
    }
    const auto it = outstanding_.find(text);
    if (it != outstanding_.end()) {
        outstanding_.erase(it);
        // freed_ grows to kFreedRemembered and is then a ring: the 4097th give-back overwrites the
        // oldest entry.
        if (freed_.size() < kFreedRemembered) freed_.push_back(text);
        else freed_[freedNext_] = text;
        freedNext_ = (freedNext_ + 1) % kFreedRemembered;
    } else if (std::find(freed_.begin(), freed_.end(), text) != freed_.end()) {  // (only on a fault)
        freeFaults_.push_back("host string given back twice");
    } else {
        freeFaults_.push_back("QVA_Free called with a string the host never handed out");
    }
}

const char* TStandInHost::GetVersion()
{
    Record("GetVersion");
    return version_.c_str();
}

int TStandInHost::RegisterCommand(const char* description, int, TQVCommandProc callback)
{
    Record("RegisterCommand");
    RegisteredCommands.push_back(description ? description : "");
    LastCommand = callback;
    // The first command registered gets 40001, the second 40002.
    return kCommandIdBase + static_cast<int>(RegisteredCommands.size());
}

const char* TStandInHost::GetCurrentFolder()
{
    Record("GetCurrentFolder");
    return folderId_.c_str();
}

const char* TStandInHost::GetFolderDisplayName(const char* folder)
{
    Record("GetFolderDisplayName");
    // Only this host's own folder id has a display name.
    if (!folder || folderId_ != folder) return nullptr;
    return store_.DisplayName().c_str();
}

int TStandInHost::SetCurrentMail(const char* mailId)
{
    currentMail_ = MailCall("SetCurrentMail", mailId);
    return 0;
}

// The start value is the walk position of the mail delivered last (-1 before the first).
int TStandInHost::GetNextMail(int start, char* mailId, int size, int selectedOnly)
{
    Record(("GetNextMail " + std::to_string(start)).c_str());
    walkSelected_ = selectedOnly != 0;
    // The selected walk is built once from the store's selection then; selections changed later
    // are not seen.
    if (selectedOnly && !selectedWalkBuilt_) {
        for (std::size_t i = 0; i < store_.Count(); ++i)
            if (store_.IsSelected(i)) selectedWalk_.push_back(static_cast<std::uint32_t>(i));
        selectedWalkBuilt_ = true;
    }
    const bool stop = StopRequested();
    // A requested stop ends the read-ahead and makes the walk empty, so -1 comes back with an
    // empty id.
    if (stop) StopReadAhead();
    const long count = stop ? 0 : static_cast<long>(selectedOnly ? selectedWalk_.size() : store_.Count());
    // Worked: with 3 mails, start -1 gives position 0, mail 0's id and result 0; start 1 gives
    // position 2, the last mail's id, and -1 since no mail follows.
    const long position = static_cast<long>(start) + 1;
    const std::string* id = nullptr;
    int next = -1;
    if (position >= 0 && position < count) {
        const std::size_t p = static_cast<std::size_t>(position);
        id = &store_.Id(selectedOnly ? selectedWalk_[p] : p);
        ++walked_;
        if (position + 1 < count) next = static_cast<int>(position);
    }
    if (mailId && size > 0) {
        // The id is cut to size - 1 bytes and always ends with a zero byte.
        const std::size_t length = id ? std::min(id->size(), static_cast<std::size_t>(size - 1)) : 0;
        if (length) std::memcpy(mailId, id->data(), length);
        mailId[length] = '\0';
    }
    return next;
}

int TStandInHost::GetStatus(const char* mailId)
{
    const std::size_t index = MailCall("GetStatus", mailId);
    if (index == TMailStore::npos) return 0;
    const auto pending = pendingRead_.find(index);
    // A mark still queued behind the barrier wins over the store, so the plug-in sees its own
    // change at once.
    const bool read = pending != pendingRead_.end() ? pending->second : store_.IsRead(index);
    return read ? kQVStatusRead : 0;
}

int TStandInHost::SetStatus(const char* mailId, int setFlags, int clearFlags)
{
    const std::size_t index = MailCall("SetStatus", mailId);
    // Only the read flag is acted on; calls changing other flags, or none, do nothing.
    if (index == TMailStore::npos || !((setFlags | clearFlags) & kQVStatusRead)) return 0;
    const bool read = (setFlags & kQVStatusRead) != 0;
    if (!markBarrier_) {
        try {
            store_.SetRead(index, read);
        } catch (const std::exception& error) {
            FlagFailures.push_back(error.what());
        }
        return 0;
    }
    const auto now = std::chrono::steady_clock::now();
    if (pendingMarks_.empty()) firstPending_ = now;
    pendingMarks_.emplace_back(index, read);
    pendingRead_[index] = read;
    // A group is flushed by count here, or by age, but age is checked only when another mark
    // arrives; FlushMarks covers the rest.
    if (pendingMarks_.size() >= markGroup_ || now - firstPending_ >= std::chrono::seconds(1)) FlushMarks();
    return 0;
}

void TStandInHost::SetMarkBarrier(std::function<void()> barrier, std::size_t group)
{
    // Marks queued under the old barrier are flushed with it before the new one takes over.
    FlushMarks();
    markBarrier_ = std::move(barrier);
    markGroup_ = std::max<std::size_t>(group, 1);
}

void TStandInHost::FlushMarks()
{
    if (pendingMarks_.empty()) return;
    std::vector<std::pair<std::size_t, bool>> marks;
    // The queue and pendingRead_ are emptied before the barrier runs, so a failing barrier drops
    // its whole group rather than retrying it.
    marks.swap(pendingMarks_);
    pendingRead_.clear();
    try {
        markBarrier_();
    } catch (const std::exception& error) {
        FlagFailures.push_back(std::string(error.what()) + "; " + std::to_string(marks.size()) +
                               (marks.size() == 1 ? " mail" : " mails") + " not marked");
        return;
    }
    for (const auto& [index, read] : marks) {
        try {
            store_.SetRead(index, read);
        } catch (const std::exception& error) {
            FlagFailures.push_back(error.what());
        }
    }
}

char* TStandInHost::GetSource(const char* mailId)
{
    const std::size_t index = MailCall("GetSource", mailId);
    // Null comes back for unknown ids, once a stop is requested, and for mails the source filter
    // turns down.
    if (index == TMailStore::npos || StopRequested() || (sourceFilter_ && !sourceFilter_(store_.Id(index)))) return nullptr;
    const std::string* source = Source(index);
    // A caller that measures strings by their first zero byte would cut such a source short, so it
    // is refused and recorded once.
    if (source && !callerTakesLengths_ && source->find('\0') != std::string::npos) {
        if (unreadable_.insert(index).second) Unreadable.push_back("the mail " + store_.Id(index) + " holds a zero byte; its source cannot be handed out whole");
        return nullptr;
    }
    return source ? HandOut(*source) : nullptr;
}

char* TStandInHost::GetHeader(const char* mailId) { return HandOutDecoded(MailCall("GetHeader", mailId), &TMailDecoder::Header); }

char* TStandInHost::GetText()
{
    Record("GetText");
    std::string text;
    if (!TakeText(currentMail_, text)) return nullptr;
    return HandOut(HostText(std::move(text), crLfTexts_));
}

bool TStandInHost::TakeText(std::size_t index, std::string& text)
{
    if (index == TMailStore::npos) return false;
    // Unreadable: the read-ahead said so.
    if (index != cachedTextIndex_ && index != cachedIndex_ && TakeReadAhead(index, true) && index != cachedTextIndex_) return false;
    if (index == cachedTextIndex_) {
        // The text is moved out, so the cache is cleared; asking again decodes it afresh from the
        // source.
        text = std::move(cachedText_);
        cachedTextIndex_ = TMailStore::npos;
        return true;
    }
    const std::string* source = Source(index);
    if (!source) return false;
    text = decoder_->Text(*source);
    return true;
}

char* TStandInHost::HandOutDecoded(std::size_t index, std::string (TMailDecoder::*part)(const std::string&) const)
{
    const std::string* source = Source(index);
    if (!source) return nullptr;
    // Headers get the same zero-byte and line-end treatment as texts.
    return HandOut(HostText((decoder_->*part)(*source), crLfTexts_));
}
