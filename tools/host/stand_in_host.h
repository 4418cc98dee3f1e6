// The stand-in Quarvel host: every QVA_ function (most do nothing), served from one mail store
// (mail_store.h) with each call answered in constant time, with the calling convention of the
// real host; a name-to-address table that the binding looks names up in; and QVA_Free
// accounting that reports every host string not given back and every string given back twice
// or never handed out.
//
// One TStandInHost is active at a time: the QVA_ functions are plain functions and act on the
// active host (the one most recently constructed and not yet destroyed).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "export/export_param.h"
#include "export/quarvel_api.h"
#include "platform/callconv.h"
#include "platform/platform.h"

class TMailStore;
class TReadAhead;

// How the host turns a mail's source into what QVA_GetHeader and QVA_GetText hand out. This one
// passes the source's own bytes: the part before the first empty line, and the part after it.
class TMailDecoder {
public:
    virtual ~TMailDecoder() = default;
    virtual std::string Header(const std::string& source) const;
    virtual std::string Text(const std::string& source) const;
};

// Every host function, declared from the binding's list with the host's signatures (the ones
// the plug-in never calls take nothing and return 0).
extern "C" {
#define QV_DECLARE_CALLED(name, required, result, parameters) result QV_HOSTAPI name parameters;
#define QV_DECLARE_UNUSED(name, required) int QV_HOSTAPI name();
QV_HOST_FUNCTIONS(QV_DECLARE_CALLED, QV_DECLARE_UNUSED)
#undef QV_DECLARE_UNUSED
#undef QV_DECLARE_CALLED
}

// Every QVA_ name with its address, in the binding's table order.
struct THostSymbol {
    const char* Name;
    void* Address;
};
const std::vector<THostSymbol>& HostSymbols();

class TStandInHost final : public THostStringLengths {
public:
    // Serves `store` (not owned; it must outlive the host). Becomes the active host.
    explicit TStandInHost(TMailStore& store);
    ~TStandInHost() override;
    TStandInHost(const TStandInHost&) = delete;
    TStandInHost& operator=(const TStandInHost&) = delete;

    static TStandInHost* Active();

    // ---- Configuration
    void SetVersion(std::string version) { version_ = std::move(version); }
    // Leaves a function out of the symbol table (variants: an older host without
    // QVA_SetStatus, a host missing a required function).
    void OmitFunction(const std::string& name) { omitted_.insert(name); }
    // Makes the main-module query fail.
    void SetNoMainModule(bool none) { noMainModule_ = none; }
    // Decides per call whether QVA_GetSource delivers the mail's source (default: always).
    void SetSourceFilter(std::function<bool(const std::string& id)> filter) { sourceFilter_ = std::move(filter); }
    // Decodes headers and texts (not owned; null: the source's own bytes).
    void SetDecoder(const TMailDecoder* decoder);
    // Hands headers and texts out with CR LF line ends, as the Windows host hands its mails
    // (for stores written with LF line ends; off by default: the bytes as they are).
    void SetCrLfTexts(bool crLf) { crLfTexts_ = crLf; }
    // Reads and decodes the mails ahead of a body search on `workers` threads (0: off, the
    // default). StopReadAhead ends it (before the store is written to).
    void SetReadAhead(unsigned workers) { readAheadWorkers_ = workers; }
    void StopReadAhead();
    // Whether Calls records each call (on by default; a long run turns it off).
    void SetRecordCalls(bool record) { recordCalls_ = record; }
    // Whether the caller takes sources by their length (LengthOf): then a source holding zero
    // bytes is handed out whole; otherwise it is not handed out at all (null, the reason in
    // Unreadable), since the caller would cut it at its first zero byte. Texts to search are
    // handed out with their zero bytes as spaces, so that a search goes past them.
    void SetCallerTakesLengths(bool takes) { callerTakesLengths_ = takes; }
    std::size_t LengthOf(const char* hostString) const override;
    // Once `stop` returns true the walk ends (QVA_GetNextMail returns -1 with an empty id) and
    // no more sources are handed out, so that the run ends after the mail in hand.
    void SetStopRequested(std::function<bool()> stop) { stop_ = std::move(stop); }
    bool StopRequested() const { return stop_ && stop_(); }
    // Holds read marks back until `barrier` has run, so that no mark reaches the store before
    // what it stands for (the exported file) is on the disk: QVA_SetStatus queues the change,
    // and a group is set once it holds `group` marks, once its oldest waited a second, and on
    // FlushMarks. A barrier that throws sets none of its group (the reason goes to
    // FlagFailures). Without a barrier every mark is set at once.
    void SetMarkBarrier(std::function<void()> barrier, std::size_t group);
    void FlushMarks();
    // How many mails QVA_GetNextMail has delivered.
    std::size_t MailsWalked() const { return walked_; }
    // The mail the host read last (npos before the first), to say what a failure was about.
    std::size_t LastMailRead() const { return lastMailRead_; }

    // The symbol lookup over this host's table, for qv::platform::SetModules.
    qv::platform::ModuleServices& Modules();
    int ModuleReleases() const;

    // ---- Accounting of host strings
    std::size_t Outstanding() const { return outstanding_.size(); }
    // Every fault seen so far: leaks (strings still outstanding), double frees, frees of
    // strings never handed out, frees of null. Empty when the plug-in behaved.
    std::vector<std::string> Problems() const;
    int StringsHandedOut() const { return handedOut_; }

    // ---- What the plug-in did, for tests: one entry per call, e.g. "GetText", "GetHeader 02.eml".
    std::vector<std::string> Calls;
    // Mails whose source could not be read (the host handed out null for them), with the
    // reason, each mail once.
    std::vector<std::string> Unreadable;
    // Flag changes the store could not record, with the reason (QVA_SetStatus returns normally:
    // an error must not unwind into the plug-in's frames).
    std::vector<std::string> FlagFailures;
    std::vector<std::string> RegisteredCommands;
    TQVCommandProc LastCommand = nullptr;
    // QVA_RegisterCommand numbers the commands kCommandIdBase + 1, + 2, ... in registration order.
    static constexpr int kCommandIdBase = 40000;

    TMailStore& Store() { return store_; }
    // The mail's source (the last one read is kept), or null when it cannot be read (the
    // reason is added to Unreadable).
    const std::string* Source(std::size_t index);

    // ---- Implementation of the QVA_ functions (called through the plain functions above).
    const char* GetVersion();
    int RegisterCommand(const char* description, int menuTarget, TQVCommandProc callback);
    const char* GetCurrentFolder();
    const char* GetFolderDisplayName(const char* folder);
    int SetCurrentMail(const char* mailId);
    int GetNextMail(int start, char* mailId, int size, int selectedOnly);
    int GetStatus(const char* mailId);
    int SetStatus(const char* mailId, int setFlags, int clearFlags);
    char* GetSource(const char* mailId);
    char* GetHeader(const char* mailId);
    char* GetText();
    void Free(char* text);

private:
    class Lookup;

    char* HandOut(std::string text);
    // Moves the decoded text of the mail into `text`; false when its source cannot be read.
    bool TakeText(std::size_t index, std::string& text);
    // Takes the mail from the read-ahead (starting it at the first text asked for); false when
    // it is not there to take.
    bool TakeReadAhead(std::size_t index, bool start);
    // Hands out the part of the mail's source that `part` decodes, or null when the mail is
    // unknown or cannot be read.
    char* HandOutDecoded(std::size_t index, std::string (TMailDecoder::*part)(const std::string&) const);
    void Record(const char* call, const char* mailId = nullptr);
    // Records a call about a mail ("GetStatus <id>") and returns the mail's index, or npos for
    // null and unknown ids.
    std::size_t MailCall(const char* call, const char* mailId);

    TMailStore& store_;
    TStandInHost* previous_;
    std::string version_ = "2.00.06";
    std::string folderId_ = "stand-in-folder";
    std::set<std::string> omitted_;
    bool noMainModule_ = false;
    std::function<bool(const std::string&)> sourceFilter_;
    std::function<bool()> stop_;
    std::function<void()> markBarrier_;
    std::size_t markGroup_ = 0;
    std::vector<std::pair<std::size_t, bool>> pendingMarks_;  // (mail, read), in call order
    std::unordered_map<std::size_t, bool> pendingRead_;       // the last pending mark per mail
    std::chrono::steady_clock::time_point firstPending_;
    std::size_t walked_ = 0;
    std::unordered_set<std::size_t> unreadable_;  // indexes of the mails in Unreadable
    const TMailDecoder* decoder_;
    bool recordCalls_ = true;
    std::unique_ptr<Lookup> modules_;
    std::size_t currentMail_;
    std::vector<std::uint32_t> selectedWalk_;  // indexes of the selected mails, built on first use
    bool selectedWalkBuilt_ = false;
    std::size_t cachedIndex_;
    std::string cachedSource_;
    unsigned readAheadWorkers_ = 0;
    std::unique_ptr<TReadAhead> readAhead_;
    bool readAheadOver_ = false;  // stopped: not started again
    bool walkSelected_ = false;   // the last walk asked for the selected mails only
    std::size_t cachedTextIndex_ = static_cast<std::size_t>(-1);
    std::string cachedText_;
    struct HandedOut {
        std::unique_ptr<std::string> text;
        std::size_t length;
    };
    std::unordered_map<const char*, HandedOut> outstanding_;
    bool callerTakesLengths_ = false;
    bool crLfTexts_ = false;
    std::size_t lastMailRead_;
    std::size_t lookedUp_ = 0;  // the mail of the last id looked up
    // The most recently given back strings, to recognise a second give-back: a ring, oldest
    // overwritten first (an address handed out again is found among the outstanding first).
    std::vector<const char*> freed_;
    std::size_t freedNext_ = 0;
    std::vector<std::string> freeFaults_;
    int handedOut_ = 0;
};
