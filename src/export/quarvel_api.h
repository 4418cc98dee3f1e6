// The binding to the Quarvel host's QVA_ functions: one CQuarvelAPI per loaded library holds
// the address of every host function, looked up by name in the host's executable at load,
// together with the rule that decides whether the host is usable.
#pragma once

#include <cstring>

#include "platform/callconv.h"

// The command callback handed to QVA_RegisterCommand; both arguments are ignored.
using TQVCommandProc = void(QV_HOSTAPI*)(int, int);

// Every host function in table order, the one list of them. C(name, required, result,
// parameters): a function the plug-in calls, typed as the host defines it (every argument is 32
// bits wide on the shipping platform; integers are signed). X(name, required): a function that
// is bound but never called, typed TQVA_Unused; only its presence matters. QVA_SetStatus and
// QVA_NextUnread are the two whose absence does not by itself stop binding.
#define QV_HOST_FUNCTIONS(C, X) \
    C(QVA_GetVersion, true, const char*, ()) \
    X(QVA_Command, true) \
    X(QVA_GetWindowHandles, true) \
    C(QVA_RegisterCommand, true, int, (const char* description, int menuTarget, TQVCommandProc callback)) \
    X(QVA_RegisterUICallback, true) \
    X(QVA_GetDataFolder, true) \
    X(QVA_GetTempFolder, true) \
    X(QVA_GetTempFileName, true) \
    X(QVA_GetCurrentMailBox, true) \
    X(QVA_SetCurrentMailBox, true) \
    C(QVA_GetCurrentFolder, true, const char*, ()) \
    X(QVA_SetCurrentFolder, true) \
    C(QVA_GetFolderDisplayName, true, const char*, (const char* folder)) \
    X(QVA_SetMessageText, true) \
    X(QVA_GetCurrentMail, true) \
    C(QVA_SetCurrentMail, true, int, (const char* mailId)) \
    C(QVA_GetNextMail, true, int, (int start, char* mailId, int size, int selectedOnly)) \
    X(QVA_SetSel, true) \
    X(QVA_AppendMessage, true) \
    X(QVA_MoveSelectedMessages, true) \
    C(QVA_GetStatus, true, int, (const char* mailId)) \
    C(QVA_SetStatus, false, int, (const char* mailId, int setFlags, int clearFlags)) \
    X(QVA_ComposeMail, true) \
    X(QVA_GetCharSet, true) \
    C(QVA_GetSource, true, char*, (const char* mailId)) \
    X(QVA_SetSource, true) \
    C(QVA_GetHeader, true, char*, (const char* mailId)) \
    C(QVA_GetText, true, char*, (char* type, int size)) \
    X(QVA_SetText, true) \
    X(QVA_GetSpecifiedHeader, true) \
    X(QVA_SetSpecifiedHeader, true) \
    X(QVA_CompGetCharSet, true) \
    X(QVA_CompGetSource, true) \
    X(QVA_CompSetSource, true) \
    X(QVA_CompGetHeader, true) \
    X(QVA_CompGetSpecifiedHeader, true) \
    X(QVA_CompSetSpecifiedHeader, true) \
    X(QVA_CompGetText, true) \
    X(QVA_CompSetText, true) \
    X(QVA_CompAttachFile, true) \
    X(QVA_Alloc, true) \
    X(QVA_ReAlloc, true) \
    C(QVA_Free, true, void, (char* text)) \
    X(QVA_ISO_2022_JP, true) \
    X(QVA_ISO_2022_KR, true) \
    X(QVA_HZ_GB2312, true) \
    X(QVA_ISO_8859_2, true) \
    X(QVA_EUC_JP, true) \
    X(QVA_UTF_7, true) \
    X(QVA_UTF_8, true) \
    X(QVA_B64Convert, true) \
    X(QVA_QPConvert, true) \
    X(QVA_MIMEHeader, true) \
    X(QVA_SerializeRcpts, true) \
    X(QVA_Connect, true) \
    X(QVA_NextUnread, false)

// TQVA_<name>: the pointer type of each host function, in the host's calling convention.
using TQVA_Unused = int(QV_HOSTAPI*)();
#define QV_HOST_CALLED_TYPE(name, required, result, parameters) using T##name = result(QV_HOSTAPI*) parameters;
#define QV_HOST_UNUSED_TYPE(name, required) using T##name = TQVA_Unused;
QV_HOST_FUNCTIONS(QV_HOST_CALLED_TYPE, QV_HOST_UNUSED_TYPE)
#undef QV_HOST_UNUSED_TYPE
#undef QV_HOST_CALLED_TYPE

// A host function's address as the module lookup hands it out, a data pointer as GetProcAddress
// gives it, and back: function and data pointers share a representation on every platform we
// build for.
template <typename To, typename From>
To HostAddressCast(From from)
{
    static_assert(sizeof(To) == sizeof(From), "the two pointer types differ in size");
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
    QV_HOST_FUNCTIONS(QV_HOST_FUNCTION_FIELD, QV_HOST_FUNCTION_FIELD)
#undef QV_HOST_FUNCTION_FIELD

    // Module handle of the host's executable; non-null exactly when the last BindHost succeeded.
    void* HostModule = nullptr;
};
