// The binding to the Quarvel host's QVA_ functions: one CQuarvelAPI per loaded library holds
// the address of every host function, looked up by name in the host's executable at load,
// together with the rule that decides whether the host is usable.
#pragma once

#include <cstring>

#include "platform/callconv.h"

// The command callback handed to QVA_RegisterCommand; both arguments are ignored.
using TQVCommandProc = void(QV_HOSTAPI*)(int, int);

// Every host function in table order, the one list of them: X(name, required, use, result,
// parameters). QVA_SetStatus and QVA_NextUnread are the two whose absence does not by itself
// stop binding. `use` is `called` for the functions the plug-in calls, typed as the host defines
// them (every argument is 32 bits wide on the shipping platform, integers are signed), and
// `present` for those that are bound but never called: only their presence matters.
#define QV_HOST_FUNCTIONS(X)                                                                                      \
    X(QVA_GetVersion, true, called, const char*, ())                                                              \
    X(QVA_Command, true, present, int, ())                                                                        \
    X(QVA_GetWindowHandles, true, present, int, ())                                                               \
    X(QVA_RegisterCommand, true, called, int, (const char* description, int menuTarget, TQVCommandProc callback)) \
    X(QVA_RegisterUICallback, true, present, int, ())                                                             \
    X(QVA_GetDataFolder, true, present, int, ())                                                                  \
    X(QVA_GetTempFolder, true, present, int, ())                                                                  \
    X(QVA_GetTempFileName, true, present, int, ())                                                                \
    X(QVA_GetCurrentMailBox, true, present, int, ())                                                              \
    X(QVA_SetCurrentMailBox, true, present, int, ())                                                              \
    X(QVA_GetCurrentFolder, true, called, const char*, ())                                                        \
    X(QVA_SetCurrentFolder, true, present, int, ())                                                               \
    X(QVA_GetFolderDisplayName, true, called, const char*, (const char* folder))                                  \
    X(QVA_SetMessageText, true, present, int, ())                                                                 \
    X(QVA_GetCurrentMail, true, present, int, ())                                                                 \
    X(QVA_SetCurrentMail, true, called, int, (const char* mailId))                                                \
    X(QVA_GetNextMail, true, called, int, (int start, char* mailId, int size, int selectedOnly))                  \
    X(QVA_SetSel, true, present, int, ())                                                                         \
    X(QVA_AppendMessage, true, present, int, ())                                                                  \
    X(QVA_MoveSelectedMessages, true, present, int, ())                                                           \
    X(QVA_GetStatus, true, called, int, (const char* mailId))                                                     \
    X(QVA_SetStatus, false, called, int, (const char* mailId, int setFlags, int clearFlags))                      \
    X(QVA_ComposeMail, true, present, int, ())                                                                    \
    X(QVA_GetCharSet, true, present, int, ())                                                                     \
    X(QVA_GetSource, true, called, char*, (const char* mailId))                                                   \
    X(QVA_SetSource, true, present, int, ())                                                                      \
    X(QVA_GetHeader, true, called, char*, (const char* mailId))                                                   \
    X(QVA_GetText, true, called, char*, (char* type, int size))                                                   \
    X(QVA_SetText, true, present, int, ())                                                                        \
    X(QVA_GetSpecifiedHeader, true, present, int, ())                                                             \
    X(QVA_SetSpecifiedHeader, true, present, int, ())                                                             \
    X(QVA_CompGetCharSet, true, present, int, ())                                                                 \
    X(QVA_CompGetSource, true, present, int, ())                                                                  \
    X(QVA_CompSetSource, true, present, int, ())                                                                  \
    X(QVA_CompGetHeader, true, present, int, ())                                                                  \
    X(QVA_CompGetSpecifiedHeader, true, present, int, ())                                                         \
    X(QVA_CompSetSpecifiedHeader, true, present, int, ())                                                         \
    X(QVA_CompGetText, true, present, int, ())                                                                    \
    X(QVA_CompSetText, true, present, int, ())                                                                    \
    X(QVA_CompAttachFile, true, present, int, ())                                                                 \
    X(QVA_Alloc, true, present, int, ())                                                                          \
    X(QVA_ReAlloc, true, present, int, ())                                                                        \
    X(QVA_Free, true, called, void, (char* text))                                                                 \
    X(QVA_ISO_2022_JP, true, present, int, ())                                                                    \
    X(QVA_ISO_2022_KR, true, present, int, ())                                                                    \
    X(QVA_HZ_GB2312, true, present, int, ())                                                                      \
    X(QVA_ISO_8859_2, true, present, int, ())                                                                     \
    X(QVA_EUC_JP, true, present, int, ())                                                                         \
    X(QVA_UTF_7, true, present, int, ())                                                                          \
    X(QVA_UTF_8, true, present, int, ())                                                                          \
    X(QVA_B64Convert, true, present, int, ())                                                                     \
    X(QVA_QPConvert, true, present, int, ())                                                                      \
    X(QVA_MIMEHeader, true, present, int, ())                                                                     \
    X(QVA_SerializeRcpts, true, present, int, ())                                                                 \
    X(QVA_Connect, true, present, int, ())                                                                        \
    X(QVA_NextUnread, false, present, int, ())

// TQVA_<name>: the pointer type of each host function, in the host's calling convention.
#define QV_HOST_FUNCTION_TYPE(name, required, use, result, parameters) using T##name = result(QV_HOSTAPI*) parameters;
QV_HOST_FUNCTIONS(QV_HOST_FUNCTION_TYPE)
#undef QV_HOST_FUNCTION_TYPE

// A host function's address as the module lookup hands it out, a data pointer as GetProcAddress
// gives it, and back: function and data pointers share a representation on every platform we
// build for.
template <typename To, typename From>
To HostAddressCast(From from)
{
    static_assert(sizeof(To) == sizeof(From), "function and data pointers differ in size");
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// The bit of a mail's status flags (QVA_GetStatus, QVA_SetStatus) that means it has been read.
constexpr int kQVStatusRead = 1;

class CQuarvelAPI {
public:
    CQuarvelAPI() = default;
    // Hands HostModule back to the platform (FreeLibrary) when the binding holds one.
    ~CQuarvelAPI();
    CQuarvelAPI(const CQuarvelAPI&) = delete;
    CQuarvelAPI& operator=(const CQuarvelAPI&) = delete;

    // Binds the host through qv::platform::Modules(): the main executable's handle, then every
    // function in table order except QVA_SetStatus (the first missing one fails the binding),
    // then QVA_SetStatus and QVA_NextUnread (optional), then the version rule: a version string
    // of at most 7 characters that sorts before "2.00.06" is usable without QVA_SetStatus, any
    // other needs it. On failure HostModule is null. A second call after a success looks
    // nothing up and succeeds.
    bool BindHost();

    // The version rule on its own: may a host of this version run without QVA_SetStatus?
    static bool AcceptsHostWithoutSetStatus(const char* version);

    // One field per host function, in table order.
#define QV_HOST_FUNCTION_FIELD(name, ...) T##name name = nullptr;
    QV_HOST_FUNCTIONS(QV_HOST_FUNCTION_FIELD)
#undef QV_HOST_FUNCTION_FIELD

    // Module handle of the host's executable; non-null exactly when the last BindHost succeeded.
    void* HostModule = nullptr;
};
