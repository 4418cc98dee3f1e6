// The --raw and --utf8 switches of the command-line tools: CP932 bytes or UTF-8 text, the
// console's own encoding being the default (CP932 on Windows, UTF-8 elsewhere).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace qv::text {

// `raw` starts at the console's default; `what` names what the switches apply to.
inline void AddEncodingFlags(CLI::App& app, bool& raw, const std::string& what)
{
    raw = QV_CONSOLE_CP932 != 0;
    app.add_flag_callback("--raw", [&raw] { raw = true; },
                          what + " CP932 bytes" + (QV_CONSOLE_CP932 ? " (the default)" : ""));
    app.add_flag_callback("--utf8", [&raw] { raw = false; },
                          what + " UTF-8" + (QV_CONSOLE_CP932 ? "" : " (the default)"));
}

}  // namespace qv::text
