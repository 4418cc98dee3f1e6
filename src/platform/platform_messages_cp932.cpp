/*
 * Builds the platform layer's user-facing error texts: each names the path (or both paths of a
 * replacement) in a fixed sentence, and all but the read refusal pass through WithReason to append
 * the system's reason.
 */
#include "platform/platform_messages.h"

namespace qv::platform {
namespace {

// An empty reason leaves the text as it is; otherwise, e.g., reason "Permission denied" appends "
// (Permission denied)".
std::string WithReason(std::string text, const std::string& reason)
{
    if (!reason.empty()) text += " (" + reason + ")";
    return text;
}

}  // namespace

std::string MsgCannotCreate(const std::string& path, const std::string& reason)
{
    return WithReason("ファイル " + path + " を作成できません。", reason);
}

std::string MsgCannotRead(const std::string& path, const std::string& reason)
{
    return WithReason("ファイル " + path + " を読み込めません。", reason);
}

std::string MsgCannotWrite(const std::string& path, const std::string& reason)
{
    return WithReason("ファイル " + path + " に書き込めません。", reason);
}

std::string MsgCannotReplace(const std::string& from, const std::string& to, const std::string& reason)
{
    return WithReason("ファイル " + from + " で " + to + " を置き換えられません。", reason);
}

std::string MsgNotRegularFile(const std::string& path, const std::string& reason)
{
    return WithReason("ファイル " + path + " は通常のファイルではないため置き換えられません。", reason);
}

// Takes no reason, so this text never ends in parentheses.
std::string MsgNotRegularFileToRead(const std::string& path)
{
    return "ファイル " + path + " は通常のファイルではないため読み込めません。";
}

}  // namespace qv::platform
