// A small HTML writer: elements, attributes and text, each escaped where it
// enters the page.
//
// Element and attribute names and the page's own style sheet and script are
// Literals, which only the program's constant character arrays can become
// (the constructor runs at compile time): string literals, and files
// compiled in by cmake/embed.cmake. So no text from outside - a file path,
// a failure's reason, a file name - can ever be written as markup: it goes
// in through text() or an attribute value, and both escape it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class Literal {
public:
    template <std::size_t N>
    consteval Literal(const char (&text)[N]) : text_(text, N - 1) {}
    constexpr std::string_view view() const { return text_; }

private:
    std::string_view text_;
};

struct Attribute {
    Literal name;
    std::string value;  // escaped when written
};
using Attributes = std::vector<Attribute>;

// text made safe for an HTML text node or a quoted attribute value: & < > " '
// as character references, and what HTML does not allow in a document -
// bytes that are not UTF-8, control characters other than tab, line feed
// and carriage return, noncharacters - as U+FFFD.
std::string html_escape(std::string_view text);

class HtmlWriter {
public:
    void doctype();
    // <tag attributes>, to be ended by close().
    void open(Literal tag, const Attributes &attributes = {});
    // Ends the innermost open element.
    void close();
    // <tag attributes>text</tag>
    void element(Literal tag, const Attributes &attributes, std::string_view text);
    // An element without content or end tag (img, meta, input).
    void void_element(Literal tag, const Attributes &attributes);
    void text(std::string_view text);
    // Markup that the program itself holds: its style sheet and script.
    void markup(Literal markup);
    void newline();
    // The page, with every element still open closed.
    std::string finish();

private:
    void start_tag(Literal tag, const Attributes &attributes);
    std::string out_;
    std::vector<std::string_view> open_;
};
