// The parts of the platform layer built on its primitives, the same for every platform.
#include <string>

#include "platform/platform.h"
#include "platform/platform_messages.h"

namespace qv::platform {
namespace {
ModuleServices* g_modules = nullptr;
std::string g_scratchDir;  // with a trailing separator
}

ModuleServices& Modules() { return g_modules ? *g_modules : SystemModules(); }

ModuleServices* SetModules(ModuleServices* services)
{
    ModuleServices* previous = g_modules;
    g_modules = services;
    return previous;
}

void SetScratchDirectory(const std::string& dir)
{
    g_scratchDir.clear();
    if (dir.empty()) return;
    // The directory as the targets of replacements there are spelled.
    try {
        std::string inside = ResolveReplaceTarget(dir + "/x");
        if (inside.size() >= 2 && inside.compare(inside.size() - 2, 2, "/x") == 0) g_scratchDir = inside.substr(0, inside.size() - 1);
    } catch (const EInOutError&) {
        // Not usable as a scratch directory: replacements there stay durable.
    }
}

void ReplaceWholeFile(const std::string& path, const std::string& contents)
{
    const std::string target = ResolveReplaceTarget(path);
    RefuseReadOnly(target);
    const bool durable = g_scratchDir.empty() || target.compare(0, g_scratchDir.size(), g_scratchDir) != 0;
    // A stale temporary left by a crash is never overwritten: take the next free name. The
    // temporary lies beside the target, on the same file system, so the rename is atomic.
    std::unique_ptr<NewFile> temp;
    std::string tempPath;
    for (int n = 0; !temp; ++n) {
        tempPath = target + ".tmp" + (n ? std::to_string(n) : std::string());
        temp = NewFile::Create(tempPath);
        if (n > 1000 && !temp) throw EFCreateError(MsgCannotCreate(tempPath, std::string()));
    }
    temp->KeepPermissionsOf(target);
    temp->Write(contents);
    if (durable) temp->Sync();
    temp->Commit();
    try {
        RenameReplace(tempPath, target);
    } catch (...) {
        RemoveFile(tempPath);
        throw;
    }
    if (durable) SyncDirectoryOf(target);
}

}  // namespace qv::platform
