/*
 * Escapes text for HTML and builds a page in one string. html_escape walks the input one UTF-8
 * sequence at a time, writing U+FFFD for invalid bytes and forbidden code points, and character
 * references for the five special characters. HtmlWriter appends tags and escaped text to out_ and
 * keeps the names of open elements on a stack, so close() and finish() write end tags innermost
 * first. finish() moves the page out, so it is the last call.
 */
#include "encoders/html_writer.h"

#include <cstdint>

namespace {

// The code point of the UTF-8 sequence at s[i] and its length, or length 0
// when the bytes there are not one (overlong forms, surrogates and anything
// past U+10FFFF included).
size_t utf8_decode(std::string_view s, size_t i, uint32_t &cp) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = byte(i);
    size_t n;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        cp = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is refused: "\xE2\x82" at the end gives n = 3
    // with only 2 bytes left, so 0.
    if (s.size() - i < n) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Lead bytes from 0xC2 already rule out overlong two-byte forms; here E0 80 80 decodes to 0
    // (below 0x800) and ED A0 80 to the surrogate 0xD800, and both are refused.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Code points that HTML reports as parse errors when they appear literally.
bool forbidden_in_html(uint32_t cp) {
    if (cp == '\t' || cp == '\n' || cp == '\r') return false;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;  // C0 and C1 controls, DEL
    if (cp >= 0xFDD0 && cp <= 0xFDEF) return true;             // noncharacters
    // The mask keeps the plane, so 0x1FFFE and 0x10FFFF both match.
    return (cp & 0xFFFE) == 0xFFFE;                              // U+xFFFE, U+xFFFF
}

}  // namespace

std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t cp = 0;
        const size_t n = utf8_decode(text, i, cp);
        if (n == 0 || forbidden_in_html(cp)) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // An invalid lead byte skips only itself, so "\xC3(" gives U+FFFD followed by "(".
            i += n == 0 ? 1 : n;
            continue;
        }
        switch (cp) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

void HtmlWriter::doctype() { out_ += "<!DOCTYPE html>\n"; }

void HtmlWriter::start_tag(Literal tag, const Attributes &attributes) {
    out_ += '<';
    out_ += tag.view();
    for (const Attribute &a : attributes) {
        out_ += ' ';
        out_ += a.name.view();
        out_ += "=\"";
        out_ += html_escape(a.value);
        out_ += '"';
    }
    out_ += '>';
}

void HtmlWriter::open(Literal tag, const Attributes &attributes) {
    start_tag(tag, attributes);
    open_.push_back(tag.view());
}

void HtmlWriter::close() {
    // Calling close() with nothing open writes nothing.
    if (open_.empty()) return;
    out_ += "</";
    out_ += open_.back();
    out_ += '>';
    open_.pop_back();
}

void HtmlWriter::element(Literal tag, const Attributes &attributes, std::string_view text) {
    open(tag, attributes);
    this->text(text);
    close();
}

// The tag is not pushed, so a later close() ends the enclosing element instead.
void HtmlWriter::void_element(Literal tag, const Attributes &attributes) { start_tag(tag, attributes); }

void HtmlWriter::text(std::string_view text) { out_ += html_escape(text); }

void HtmlWriter::markup(Literal markup) { out_ += markup.view(); }

void HtmlWriter::newline() { out_ += '\n'; }

std::string HtmlWriter::finish() {
    while (!open_.empty()) close();
    // The page always ends with a line feed, even when it is empty.
    if (out_.empty() || out_.back() != '\n') out_ += '\n';
    return std::move(out_);
}
