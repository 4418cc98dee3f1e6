// The text a reader sees in an HTML document: libxml2's HTML parser builds the tree, and the
// text nodes are collected with tags, comments, scripts and style sheets dropped, entities
// decoded, white space collapsed as a browser does, and line breaks at <br> and block ends.
#pragma once

#include <string>

namespace qv::mime {
// `html` in UTF-8 to its visible text in UTF-8, lines ended by `lineEnd`.
std::string HtmlToText(const std::string& html, const std::string& lineEnd);
}  // namespace qv::mime
