#include "export/catalogue_page.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "embedded/catalogue_css.h"
#include "embedded/catalogue_js.h"
#include "encoders/html_writer.h"
#include "core/paths.h"

namespace {

// Pixel art is shown at twice its size, by a whole factor so that every
// source pixel becomes the same square of screen pixels.
constexpr int kZoom = 2;
// The overview's thumbnails fit a square of this side.
constexpr int kThumb = 64;

// The page's style sheet and script, the files catalogue/catalogue.css
// and catalogue/catalogue.js compiled in (cmake/embed.cmake) and written
// into the page as they are.
//
// The style: calm and plain, dark text on light grey and white cards
// (contrast of text at least 5.8:1), a grey checkerboard behind every
// image so that transparent pixels show, and images scaled without
// smoothing.
//
// The script makes the filter box, so that it is not there without one.
// "12", "c12" or "costume 12" keep costume 12; "room 3" or "r3" the
// costumes of room 3; any other words keep the costumes whose palette,
// layout or state ("failed", "no images") holds them all.
constexpr Literal kStyle = catalogue_css;
constexpr Literal kScript = catalogue_js;

// Either file, written as markup, must not end its element early: "</"
// followed by "style" or "script" would, in any letter case, so neither
// holds "</" at all.
consteval bool ends_no_element(std::string_view text) { return text.find("</") == std::string_view::npos; }
static_assert(ends_no_element(kStyle.view()), "catalogue.css must not hold \"</\"");
static_assert(ends_no_element(kScript.view()), "catalogue.js must not hold \"</\"");

std::string number(long long v) {
    // A real minus sign, as in "x −12".
    return v < 0 ? "\u2212" + std::to_string(-v) : std::to_string(v);
}

std::string count_of(long long n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string hex(RgbColor c) {
    char s[8];
    std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
    return s;
}

// What the filter matches words against.
std::string keywords(const CatalogueCostume &c) {
    std::string k;
    for (const std::string &word : {c.palette, c.layout, std::string(!c.error.empty()     ? "failed"
                                                                    : c.tables.empty() ? "no images"
                                                                                       : "")})
        if (!word.empty()) k += (k.empty() ? "" : " ") + word;
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char ch) { return char(std::tolower(ch)); });
    return k;
}

Attributes filter_data(const CatalogueCostume &c) {
    return {{"data-n", std::to_string(c.number)}, {"data-r", std::to_string(c.room)}, {"data-k", keywords(c)}};
}

// An image of the folder at the given size (none set when 0), or a word in
// its place when its file name is not one the page may use.
void image(HtmlWriter &w, const std::string &file, int width, int height, const std::string &alt,
           const std::string &title = {}) {
    if (!catalogue_file_name_ok(file)) {
        w.element("span", {{"class", "word bad"}}, "image not shown: not a plain file name");
        return;
    }
    Attributes a{{"class", "px"}, {"src", file}, {"alt", alt}};
    if (width > 0 && height > 0) {
        a.push_back({"width", std::to_string(width)});
        a.push_back({"height", std::to_string(height)});
    }
    if (!title.empty()) a.push_back({"title", title});
    a.push_back({"loading", "lazy"});
    w.void_element("img", a);
}

// The overview thumbnail's size: twice the image when that fits the
// square, else the image itself, else the image scaled down to fit.
void thumb_size(int width, int height, int &w, int &h) {
    const int side = std::max(width, height);
    if (side <= 0) {
        w = h = 0;
    } else if (side * kZoom <= kThumb) {
        w = width * kZoom, h = height * kZoom;
    } else if (side <= kThumb) {
        w = width, h = height;
    } else {
        w = std::max(1, int((long long)width * kThumb / side));
        h = std::max(1, int((long long)height * kThumb / side));
    }
}

void overview_tile(HtmlWriter &w, const CatalogueCostume &c) {
    Attributes a{{"class", "tile"}, {"href", "#c" + std::to_string(c.number)}};
    for (auto &d : filter_data(c)) a.push_back(std::move(d));
    w.open("a", a);
    w.open("span", {{"class", "pic"}});
    const std::string alt = "costume " + std::to_string(c.number);
    if (!c.error.empty()) {
        w.element("span", {{"class", "word bad"}}, "failed");
    } else if (c.tables.empty() || (c.tables[0].gif.empty() && c.tables[0].frames.empty())) {
        w.element("span", {{"class", "word"}}, "no images");
    } else if (!c.tables[0].gif.empty()) {
        int tw, th;
        thumb_size(c.cell_width, c.cell_height, tw, th);
        image(w, c.tables[0].gif, tw, th, alt);
    } else {
        const CatalogueFrame &f = c.tables[0].frames[0];
        int tw, th;
        thumb_size(f.width, f.height, tw, th);
        image(w, f.file, tw, th, alt);
    }
    w.close();
    w.element("span", {}, std::to_string(c.number));
    w.close();
}

void frame_figure(HtmlWriter &w, int costume, const CatalogueFrame &f) {
    std::string where = "t";
    where += std::to_string(f.table) + " i" + std::to_string(f.slot);
    const std::string size = std::to_string(f.width) + "\u00d7" + std::to_string(f.height);
    const std::string offsets = "x " + number(f.x) + " y " + number(f.y);
    w.open("figure");
    image(w, f.file, f.width * kZoom, f.height * kZoom,
          "costume " + std::to_string(costume) + ", table " + std::to_string(f.table) + ", image " +
              std::to_string(f.slot),
          where + " \u00b7 " + size + " \u00b7 " + offsets);
    w.open("figcaption");
    w.text(where);
    w.void_element("br", {});
    w.text(size + " \u00b7 " + offsets);
    w.close();
    w.close();
}

void write_swatches(HtmlWriter &w, const CatalogueCostume &c) {
    if (c.swatches.empty()) return;
    w.open("ul", {{"class", "swatches"}, {"aria-label", "colours in colour-map order"}});
    for (size_t i = 0; i < c.swatches.size(); ++i) {
        const std::string h = hex(c.swatches[i]);
        w.open("li", {{"style", "background:" + h}, {"title", std::to_string(i) + ": " + h}});
        w.element("span", {{"class", "vh"}}, h);  // for screen readers; the box shows the colour
        w.close();
    }
    w.close();
    w.newline();
}

void write_table(HtmlWriter &w, const CatalogueCostume &c, const CatalogueTable &t) {
    const std::string n = std::to_string(c.number);
    w.open("div", {{"class", "table"}});
    w.element("h3", {}, "Table " + std::to_string(t.table) + " \u00b7 " + count_of(long(t.frames.size()), "image", "images"));
    w.open("div", {{"class", "frames"}});
    w.newline();
    if (!t.gif.empty()) {
        w.open("figure", {{"class", "anim"}});
        image(w, t.gif, c.cell_width * kZoom, c.cell_height * kZoom,
              "costume " + n + ", table " + std::to_string(t.table) + ", animated",
              std::string("t").append(std::to_string(t.table)).append(" animated"));
        w.element("figcaption", {}, "animation");
        w.close();
        w.newline();
    }
    for (const CatalogueFrame &f : t.frames) {
        frame_figure(w, c.number, f);
        w.newline();
    }
    w.close();
    w.close();
    w.newline();
}

void costume_section(HtmlWriter &w, const CatalogueCostume &c) {
    const std::string n = std::to_string(c.number);
    Attributes a{{"id", "c" + n}, {"class", "costume"}};
    for (auto &d : filter_data(c)) a.push_back(std::move(d));
    w.open("section", a);
    w.newline();
    w.open("h2");
    w.element("a", {{"href", "#c" + n}}, "Costume " + n);
    w.close();
    w.newline();

    std::string meta = "room " + std::to_string(c.room) + " \u00b7 palette " + c.palette;
    if (!c.layout.empty()) meta += " \u00b7 layout " + c.layout;
    if (c.colors > 0) meta += " \u00b7 " + count_of(c.colors, "colour", "colours");
    if (!c.layout.empty()) {
        meta += " \u00b7 images take " + std::to_string(c.image_bytes_used) + " of " +
                std::to_string(c.image_bytes_capacity) + " bytes";
    }
    if (!c.sheet.empty() && c.error.empty()) meta += " \u00b7 ";
    w.open("p", {{"class", "meta"}});
    w.text(meta);
    if (!c.sheet.empty() && c.error.empty()) {
        if (catalogue_file_name_ok(c.sheet))
            w.element("a", {{"href", c.sheet}}, "sprite sheet");
        else
            w.element("span", {{"class", "word bad"}}, "sprite sheet not linked: not a plain file name");
    }
    w.close();
    w.newline();

    if (!c.error.empty()) {
        w.element("p", {{"class", "error bad"}}, "Could not be decoded: " + c.error);
        w.newline();
    } else {
        write_swatches(w, c);
        if (c.tables.empty()) w.element("p", {{"class", "word"}}, "No images.");
        for (const CatalogueTable &t : c.tables) write_table(w, c, t);
    }
    w.close();
    w.newline();
}

}  // namespace

bool catalogue_file_name_ok(const std::string &file) {
    if (file.empty() || file.size() > 255 || file[0] == '.') return false;
    return std::all_of(file.begin(), file.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '.' ||
               ch == '_' || ch == '-';
    });
}

namespace {

void write_head(HtmlWriter &w, const std::string &name) {
    w.open("head");
    w.newline();
    w.void_element("meta", {{"charset", "utf-8"}});
    w.newline();
    w.void_element("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
    w.newline();
    w.element("title", {}, name + " \u00b7 costume catalogue");
    w.newline();
    w.open("style");
    w.newline();
    w.markup(kStyle);
    w.close();
    w.newline();
    w.close();
    w.newline();
}

void write_page_header(HtmlWriter &w, const Catalogue &catalogue, const std::string &name) {
    w.open("header");
    w.open("div", {{"class", "wrap"}});
    w.newline();
    w.element("h1", {}, name);
    w.newline();
    w.element("p", {{"class", "path"}, {"title", "the file's path"}}, catalogue.source);
    w.newline();
    w.open("ul", {{"class", "stats"}});
    const auto stat = [&](long long n, const char *one, const char *many) {
        w.open("li");
        w.element("b", {}, std::to_string(n));
        w.text(std::string(" ") + (n == 1 ? one : many));
        w.close();
    };
    stat(catalogue.rooms, "room", "rooms");
    stat(catalogue.costumes, "costume", "costumes");
    stat(catalogue.tables_with_images, "table with images", "tables with images");
    stat(catalogue.valid_images, "valid image", "valid images");
    w.close();
    w.newline();
    w.element("p", {{"class", "by"}},
              "Written by " + catalogue.program + (catalogue.version.empty() ? "" : " " + catalogue.version));
    w.newline();
    w.close();
    w.close();
    w.newline();
}

void write_overview(HtmlWriter &w, const Catalogue &catalogue) {
    if (catalogue.entries.empty()) {
        w.element("p", {{"class", "word"}}, "No costumes.");
        return;
    }
    w.open("details", {{"class", "overview"}, {"open", "open"}});
    w.element("summary", {}, "Overview \u00b7 " + count_of(long(catalogue.entries.size()), "costume", "costumes"));
    w.open("nav", {{"class", "tiles"}, {"aria-label", "costumes"}});
    w.newline();
    for (const CatalogueCostume &c : catalogue.entries) {
        overview_tile(w, c);
        w.newline();
    }
    w.close();
    w.close();
    w.newline();
}

}  // namespace

std::string catalogue_html(const Catalogue &catalogue) {
    const std::string name = base_name(catalogue.source);
    HtmlWriter w;
    w.doctype();
    w.open("html", {{"lang", "en"}});
    w.newline();
    write_head(w, name);
    w.open("body");
    w.newline();
    write_page_header(w, catalogue, name);
    w.open("main", {{"class", "wrap"}});
    w.newline();
    write_overview(w, catalogue);
    for (const CatalogueCostume &c : catalogue.entries) costume_section(w, c);
    w.close();
    w.newline();
    w.open("script");
    w.newline();
    w.markup(kScript);
    w.close();
    w.newline();
    return w.finish();
}
