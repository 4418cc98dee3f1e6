/*
 * Turns an HTML document into the text a reader would see by parsing it with libxml2's HTML parser
 * and walking the resulting tree depth-first without recursion. Each element node decides the
 * effect on layout: <br> forces a line break, block elements put a line edge before and after
 * their content, hidden elements are skipped together with their subtrees, and preformatting
 * elements switch their text to verbatim mode. Text and CDATA nodes go to a TextWriter, which
 * builds the output while tracking whether it is at the start of a line and whether a collapsed
 * space is still pending.
 */
#include "mailstore/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <climits>
#include <cstring>
#include <memory>

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// Compares the names case-insensitively against a null-terminated list; a node without a name
// never matches.
bool NameIs(const xmlNode* node, const char* const* names)
{
    if (!node->name) return false;
    for (; *names; ++names)
        if (::strcasecmp(reinterpret_cast<const char*>(node->name), *names) == 0) return true;
    return false;
}

// Elements in this list are never entered, so none of their text reaches the output. "pre" is
// listed both in kPre and in kBlocks, so a <pre> element is preformatted and also breaks lines
// around itself.
const char* const kHidden[] = {"script", "style", "head", "title", "template", "object", "iframe", nullptr};
const char* const kPre[] = {"pre", "textarea", "listing", "plaintext", "xmp", nullptr};
const char* const kBlocks[] = {"p",       "div",     "h1",     "h2",      "h3",     "h4",      "h5",   "h6",
                               "ul",      "ol",      "li",     "dl",      "dt",     "dd",      "table", "tr",
                               "caption", "blockquote", "pre", "hr",      "address", "center", "form", "fieldset",
                               "section", "article", "header", "footer",  "nav",    "aside",   "main", "figure",
                               "figcaption", "body", "html",   "thead",   "tbody",  "tfoot",   "legend", "details",
                               "summary", nullptr};

// Collects the text with a browser's white-space rules.
class TextWriter {
public:
    explicit TextWriter(const std::string& lineEnd) : lineEnd_(lineEnd) {}

    // In preformatted mode, CR is dropped, LF becomes a line break and every other byte, blanks
    // included, is kept as it is. Otherwise a run of white space only sets a pending space, which
    // is written before the next visible byte and never at the start of a line; at line start, "
    // a \n b" gives "a b".
    void Text(const char* text, bool preformatted)
    {
        for (const char* p = text; *p; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (preformatted) {
                if (c == '\r') continue;
                if (c == '\n') {
                    Break();
                    continue;
                }
                Put(*p);
                continue;
            }
            // A no-break space shows as a space but is never collapsed.
            if (c == 0xC2 && static_cast<unsigned char>(p[1]) == 0xA0) {
                FlushSpace();
                Put(' ');
                // Skips the second byte of the UTF-8 pair C2 A0.
                ++p;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                space_ = true;
                continue;
            }
            FlushSpace();
            Put(*p);
        }
    }
    void Break()
    {
        // Clearing the pending space drops any white space that came before the break.
        out_ += lineEnd_;
        lineStart_ = true;
        space_ = false;
    }
    // The end or start of a block: a line break unless one is there already.
    void BlockEdge()
    {
        // Two block edges in a row, as at "</p><p>", give a single line end.
        if (!lineStart_) Break();
        space_ = false;
    }
    std::string Take() { return std::move(out_); }

private:
    void FlushSpace()
    {
        if (space_ && !lineStart_) out_ += ' ';
        space_ = false;
    }
    void Put(char c)
    {
        out_ += c;
        lineStart_ = false;
    }

    std::string lineEnd_;
    std::string out_;
    bool lineStart_ = true;
    bool space_ = false;
};

}  // namespace

std::string qv::mime::HtmlToText(const std::string& html, const std::string& lineEnd)
{
    if (html.empty()) return std::string();
    // htmlReadMemory takes an int length, so longer input is parsed only up to its first INT_MAX
    // bytes.
    const int size = html.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(html.size());
    // RECOVER builds a tree even from malformed markup, NONET forbids network loads, and the
    // encoding is fixed to UTF-8.
    const std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
        html.data(), size, nullptr, "UTF-8", HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
    if (!doc) return std::string();
    TextWriter writer(lineEnd);
    // Walked without recursion; `pre` counts the <pre> elements the walk is inside.
    int pre = 0;
    xmlNode* node = doc->children;
    while (node) {
        bool descend = false;
        if (node->type == XML_ELEMENT_NODE) {
            static const char* const kBr[] = {"br", nullptr};
            if (NameIs(node, kBr)) {
                writer.Break();
            } else if (!NameIs(node, kHidden)) {
                if (NameIs(node, kBlocks)) writer.BlockEdge();
                if (NameIs(node, kPre)) ++pre;
                descend = node->children != nullptr;
                // An element without children is closed here, because the climbing loop below only
                // closes the parents it walks back through.
                if (!descend) {
                    if (NameIs(node, kPre)) --pre;
                    if (NameIs(node, kBlocks)) writer.BlockEdge();
                }
            }
        } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content) writer.Text(reinterpret_cast<const char*>(node->content), pre > 0);
        }
        if (descend) {
            node = node->children;
            continue;
        }
        // On to the next node, closing the elements left on the way up.
        while (node && !node->next) {
            node = node->parent;
            // A non-element parent is passed over without closing anything, and reaching the
            // document node ends the walk.
            if (!node || node->type != XML_ELEMENT_NODE) {
                if (node && node->type == XML_HTML_DOCUMENT_NODE) node = nullptr;
                continue;
            }
            if (NameIs(node, kPre)) --pre;
            if (NameIs(node, kBlocks)) writer.BlockEdge();
        }
        if (node) node = node->next;
    }
    return writer.Take();
}
