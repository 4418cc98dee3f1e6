// Compiled regular expression: pipeline, cache of compiled DFAs, recovery after errors.
#include "regexp/regexp.h"

#include <cassert>
#include <iterator>
#include <utility>

#include "regexp/dfa.h"
#include "regexp/lazy_dfa.h"
#include "regexp/nfa.h"
#include "regexp/parser.h"
#include "regexp/preprocessor.h"
#include "regexp/tail_scan.h"

namespace {

// The empty expression's DFA, entry 0 of every object: one accepting state without
// moves, the same whatever the owner's anchor codes.
struct TEmptyExpression {
    // Built by the plain-string path with a default budget, so no parser or NFA runs for the empty
    // expression.
    std::shared_ptr<TRE_DFA> DFA =
        TRE_DFA::FromPlainString(std::string(), RE_LINEHEAD_WCHAR, RE_LINETAIL_WCHAR, TRE_Budget());
    // Counted like any other entry's Bytes (compiled form plus text capacity), so RegExpListMemory
    // includes entry 0 in every object.
    std::size_t Bytes = DFA->MemoryBytes() + std::string().capacity();
};

const TEmptyExpression &EmptyExpression() {
    // A function-local static: built once, on first use, and shared by every object; the language
    // runs its initialisation once even with several threads.
    static const TEmptyExpression empty;
    return empty;
}

}  // namespace

TRegularExpression::TRegularExpression() {
    const TEmptyExpression &empty = EmptyExpression();
    FRegExpList.reserve(4);
    // Entry 0 shares the static DFA instead of compiling its own and takes serial 1, which differs
    // from the 0 FTailSerial starts with, so the first CurrentTailScanner call builds for it.
    FRegExpList.push_back({std::string(), empty.DFA, empty.Bytes, nullptr, ++FSerial});
    FCurrentIndex = 0;
}

TRegularExpression::~TRegularExpression() { DisposeRegExpList(); }

void TRegularExpression::DisposeRegExpList() noexcept { FRegExpList.clear(); }

void TRegularExpression::SetRegExp(const std::string &str) {
    std::string user = str;  // str may be RegExp itself, which is reset on failure
    std::string processed;
    // With both options off the preprocessor is neither made nor run, and the expression is cached
    // under its written form.
    if (FUseSynonymDic || FUseFuzzyCharDic) {
        if (!FPreProcessor) FPreProcessor = std::make_unique<TREPreProcessor>();
        // The dictionaries and options are copied in on every call, so changes made through the
        // list getters since the last call take effect here.
        FPreProcessor->ListOfSynonymDic() = FListOfSynonymDic;
        FPreProcessor->ListOfFuzzyCharDic() = FListOfFuzzyCharDic;
        FPreProcessor->SetUseSynonymDic(FUseSynonymDic);
        FPreProcessor->SetUseFuzzyCharDic(FUseFuzzyCharDic);
        FPreProcessor->SetTargetRegExpStr(user);
        // Outside the try below: a preprocessor exception leaves the current index, the cache and
        // RegExp untouched.
        FPreProcessor->Run();
        processed = FPreProcessor->ProcessedRegExpStr();
    } else {
        processed = user;
    }
    try {
        int found = -1;
        // Linear search by processed text over at most RegExpListMax entries; an empty processed
        // form matches entry 0.
        for (std::size_t i = 0; i < FRegExpList.size(); ++i)
            if (FRegExpList[i].RegExpStr == processed) {
                found = static_cast<int>(i);
                break;
            }
        if (found >= 0) {
            // A hit only moves the current index; the entry keeps its place, so the list stays
            // ordered by insertion, not by use.
            FCurrentIndex = found;
        } else {
            // With 30 entries the last is dropped first, so after the insert the list still holds
            // at most RegExpListMax.
            if (FRegExpList.size() >= static_cast<std::size_t>(RegExpListMax)) FRegExpList.pop_back();
            // New entries go in at index 1, behind the fixed entry 0; older ones shift towards the
            // end, where both evictions take them from. Serial stays 0 until Translate sets it.
            FRegExpList.insert(std::next(FRegExpList.begin()), RegExpEntry_t{processed, nullptr, 0, nullptr});
            FCurrentIndex = 1;
            // On failure Translate has already erased this entry; the catch below only resets the
            // index and RegExp.
            Translate(processed);
            while (FRegExpList.size() > 2 && RegExpListMemory() > RegExpListMemoryMax) FRegExpList.pop_back();
        }
        // RegExp changes only once the entry is found or compiled.
        FRegExp = std::move(user);
    } catch (...) {
        // Whatever failed, the object is left on the empty expression with no RegExp, and the
        // error goes on to the caller.
        FCurrentIndex = 0;
        FRegExp.clear();
        throw;
    }
}

void TRegularExpression::Translate(const std::string &str) {
    try {
        std::shared_ptr<TRE_DFA> dfa;
        // The owner's codes, line head first, asked once: a plain string asks before its
        // chain is made, anything else once it has parsed.
        WChar_t lineHead = 0, lineTail = 0;
        // A plain string may get its DFA straight from the text; when FromPlainString returns null
        // it is parsed like any other expression.
        const bool plain = TRE_DFA::IsPlainString(str);
        if (plain) {
            lineHead = GetLineHeadWChar();
            lineTail = GetLineTailWChar();
            dfa = TRE_DFA::FromPlainString(str, lineHead, lineTail, Budget, true);
        }
        std::shared_ptr<const TRE_Program> program;
        if (!dfa) {
            TREParser parser(str, Budget);
            // Leaves stay overlapping, since the DFA and the on-demand program refine classes
            // state by state.
            parser.DisjointLeaves = false;
            parser.Run();
            // For a plain string the codes were already asked above, so each getter runs once per
            // compilation.
            if (!plain) {
                lineHead = GetLineHeadWChar();
                lineTail = GetLineTailWChar();
            }
            TRE_NFA nfa(&parser, lineHead, lineTail, Budget);
            nfa.Run();
            // Attached only once complete, so that a failure never leaves a half-built DFA
            // behind (entry 0 keeps its own).
            dfa = std::make_shared<TRE_DFA>(&nfa, Budget);
            try {
                dfa->Run();
                // Cleared because nfa is destroyed at the end of this block.
                dfa->NFA = nullptr;  // the NFA is gone once compilation ends
                dfa->ReleaseConstructionData();
            } catch (const ERegExpParser &e) {
                // Only TooComplex falls back to a program; any other error reaches the outer
                // catch, which removes the entry.
                if (e.Kind() != RE_ErrorKind::TooComplex) throw;
                // past the eager limits: states are made on demand
                dfa.reset();
                // The program is built while nfa still exists; searchers make its DFA states as
                // they need them.
                program = std::make_shared<const TRE_Program>(nfa);
            }
        }
        // at() checks the index: out of range it throws, and the catch below resets FCurrentIndex.
        RegExpEntry_t &entry = FRegExpList.at(static_cast<std::size_t>(FCurrentIndex));
        // A fresh serial per compilation, so a tail scanner built for an earlier expression at
        // this index is not reused.
        entry.Serial = ++FSerial;
        // After a successful compilation an entry holds exactly one of DFA and Program.
        if (dfa) {
            assert(!dfa->HoldsConstructionData());
            entry.Bytes = dfa->MemoryBytes() + entry.RegExpStr.capacity();
            entry.DFA = std::move(dfa);
            entry.Program.reset();
        } else {
            entry.Bytes = program->MemoryBytes() + entry.RegExpStr.capacity();
            entry.Program = std::move(program);
            entry.DFA.reset();
        }
    } catch (...) {
        // Entry 0 is never erased, and an index already past the end is left alone.
        if (FCurrentIndex > 0 && static_cast<std::size_t>(FCurrentIndex) < FRegExpList.size())
            FRegExpList.erase(FRegExpList.begin() + FCurrentIndex);
        FCurrentIndex = 0;
        throw;
    }
}

std::size_t TRegularExpression::RegExpListMemory() const noexcept {
    std::size_t bytes = 0;
    for (const auto &entry : FRegExpList) bytes += entry.Bytes;
    return bytes;
}

WChar_t TRegularExpression::GetLineHeadWChar() const { return RE_LINEHEAD_WCHAR; }

WChar_t TRegularExpression::GetLineTailWChar() const { return RE_LINETAIL_WCHAR; }

const std::string &TRegularExpression::GetProcessedRegExp() const noexcept {
    return FRegExpList[static_cast<std::size_t>(FCurrentIndex)].RegExpStr;
}

TRE_DFA *TRegularExpression::CurrentEntryDFA() const noexcept {
    return FRegExpList[static_cast<std::size_t>(FCurrentIndex)].DFA.get();
}

TRE_DFA *TRegularExpression::GetCurrentDFA() const noexcept {
    TRE_DFA *dfa = CurrentEntryDFA();
    // Builds a plain string's pending lookup tables on first call, so callers can use the tables
    // directly; CurrentEntryDFA skips this.
    if (dfa != nullptr) dfa->BuildPendingTables();
    return dfa;
}

const std::shared_ptr<const TRE_Program> &TRegularExpression::GetCurrentProgram() const noexcept {
    return FRegExpList[static_cast<std::size_t>(FCurrentIndex)].Program;
}

TRE_LazySearcher *TRegularExpression::CurrentSearcher() const {
    const auto &program = GetCurrentProgram();
    if (!program) return nullptr;
    // Compares shared pointers: switching to another entry or recompiling replaces the searcher,
    // while staying on the same program keeps it.
    if (!FSearcher || FSearcher->SharedProgram() != program)
        FSearcher = std::make_unique<TRE_LazySearcher>(program, Budget);
    return FSearcher.get();
}

TRE_TailScanner *TRegularExpression::CurrentTailScanner() const {
    const RegExpEntry_t &entry = FRegExpList[static_cast<std::size_t>(FCurrentIndex)];
    // Keyed by serial, not index, because index 1 holds a different expression after each new
    // SetRegExp; a failed build is remembered too, so it is tried once per entry.
    if (FTailSerial == entry.Serial) return FTailScanner.get();
    FTailSerial = entry.Serial;
    FTailScanner.reset();
    // Compiled once more: the entry keeps no NFA, and only searches that need it pay.
    try {
        TREParser parser(entry.RegExpStr, Budget);
        parser.DisjointLeaves = false;
        parser.Run();
        TRE_NFA nfa(&parser, GetLineHeadWChar(), GetLineTailWChar(), Budget);
        nfa.Run();
        // Null when the expression's matches do not all end at a line end; FTailScanner then stays
        // null.
        if (auto reversed = TRE_Program::ReversedFromTails(nfa))
            FTailScanner = std::make_unique<TRE_TailScanner>(std::move(reversed), Budget);
    } catch (const ERegExpParser &) {
        // A smaller budget since the entry was made: the forward search goes on.
    }
    return FTailScanner.get();
}

void TRegularExpression::SetUseFuzzyCharDic(bool value) {
    FUseFuzzyCharDic = value;
    // Passes FRegExp itself, which SetRegExp copies first; if the recompilation throws, the option
    // stays changed and RegExp is left empty.
    SetRegExp(FRegExp);
}

void TRegularExpression::SetUseSynonymDic(bool value) {
    FUseSynonymDic = value;
    SetRegExp(FRegExp);
}

REDictionaryList_t &TRegularExpression::GetListOfFuzzyCharDic() noexcept { return FListOfFuzzyCharDic; }

REDictionaryList_t &TRegularExpression::GetListOfSynonymDic() noexcept { return FListOfSynonymDic; }

bool TRegularExpression::GetUseFuzzyCharDic() const noexcept { return FUseFuzzyCharDic; }

bool TRegularExpression::GetUseSynonymDic() const noexcept { return FUseSynonymDic; }

RE_pDFAState_t TRegularExpression::GetpInitialDFAState() const noexcept {
    const TRE_DFA *dfa = GetCurrentDFA();
    return dfa != nullptr ? dfa->pInitialState : nullptr;
}

// An expression made on demand is never taken for a plain string: the searches that
// look for one read it off the whole DFA.
bool TRegularExpression::GetRegExpIsSimple() const noexcept {
    const TRE_DFA *dfa = CurrentEntryDFA();
    return dfa != nullptr && dfa->RegExpIsSimple;
}

const std::string &TRegularExpression::GetSimpleRegExp() const noexcept {
    static const std::string none;
    const TRE_DFA *dfa = CurrentEntryDFA();
    return dfa != nullptr ? dfa->SimpleRegExp : none;
}

bool TRegularExpression::GetHasLHead() const noexcept {
    const TRE_DFA *dfa = CurrentEntryDFA();
    // An entry without a DFA holds a program, so the flag is read from the program.
    return dfa != nullptr ? dfa->HasLHead : GetCurrentProgram()->HasLHead();
}

bool TRegularExpression::GetHasLTail() const noexcept {
    const TRE_DFA *dfa = CurrentEntryDFA();
    return dfa != nullptr ? dfa->HasLTail : GetCurrentProgram()->HasLTail();
}

RE_pDFAState_t TRegularExpression::NextDFAState(RE_pDFAState_t state, WChar_t wc) noexcept {
    return RE_NextDFAState(state, wc);
}
