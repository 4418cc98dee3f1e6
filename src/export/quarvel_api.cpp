#include "export/quarvel_api.h"

#include <string>

#include "platform/platform.h"

namespace {

// Looks the host function `name` up and stores its address (null when missing) in `field`.
template <typename F>
F Bind(qv::platform::ModuleServices& modules, void* module, const char* name, F& field)
{
    return field = HostAddressCast<F>(modules.Symbol(module, name));
}

}  // namespace

CQuarvelAPI::~CQuarvelAPI()
{
    if (HostModule) qv::platform::Modules().Release(HostModule);
}

bool CQuarvelAPI::AcceptsHostWithoutSetStatus(const char* version)
{
    const std::string text = version ? version : "";
    return text.size() <= 7 && qv::platform::CompareString(text, "2.00.06") < 0;
}

bool CQuarvelAPI::BindHost()
{
    if (HostModule) return true;
    qv::platform::ModuleServices& modules = qv::platform::Modules();
    void* module = modules.MainModule();
    if (!module) return false;

    bool ok = true;
    // The required functions in table order, each stored right after its lookup (the first
    // missing one stops the binding), then the optional ones, which may be missing.
    for (const bool requiredPass : {true, false}) {
#define QV_BIND(name, required) \
    if (ok && required == requiredPass && !Bind(modules, module, #name, name) && required) ok = false;
#define QV_BIND_CALLED(name, required, ...) QV_BIND(name, required)
        QV_HOST_FUNCTIONS(QV_BIND_CALLED, QV_BIND)
#undef QV_BIND_CALLED
#undef QV_BIND
    }
    if (ok) {
        const bool oldHost = AcceptsHostWithoutSetStatus(QVA_GetVersion());
        ok = oldHost || QVA_SetStatus;
    }
    if (!ok) {
        // HostModule stays null and nothing reads the fields now; a reference the main-module
        // query took goes back at once, as the destructor would hand back a bound one.
        modules.Release(module);
        return false;
    }
    HostModule = module;
    return true;
}
