// The catalogue page: what it names, how it escapes outside text, that it
// never points outside its folder, and that HTML Tidy finds it valid.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "export/catalogue_model.h"
#include "export/catalogue_page.h"
#include "encoders/html_writer.h"

namespace fs = std::filesystem;

namespace {

CatalogueFrame frame(int table, int slot, int w, int h, int x, int y) {
    return {table, slot, w, h, x, y,
            "c0_t" + std::to_string(table) + "_i" + std::to_string(slot) + ".png"};
}

//   costume 0  room 0, two tables with GIFs, a sheet
//   costume 1  room 0, failed, with markup in its reason
//   costume 2  room 1, no images
Catalogue small_catalogue() {
    Catalogue cat;
    cat.source = "games/demo.lec";
    cat.rooms = 2;
    cat.costumes = 3;
    cat.tables_with_images = 2;
    cat.valid_images = 3;
    cat.version = "1.5";

    CatalogueCostume c0;
    c0.number = 0;
    c0.palette = "CLUT";
    c0.layout = "MI2";
    c0.colors = 16;
    c0.image_bytes_used = 1234;
    c0.image_bytes_capacity = 2345;
    for (int i = 0; i < 16; ++i) c0.swatches.push_back({uint8_t(16 * i), uint8_t(255 - 16 * i), 0x2a});
    c0.sheet = "c0_sheet.png";
    c0.cell_width = 30;
    c0.cell_height = 40;
    c0.tables = {{0, "c0_t0.gif", {frame(0, 0, 24, 38, -12, -38), frame(0, 2, 20, 36, 3, -40)}},
                 {2, "c0_t2.gif", {frame(2, 0, 8, 6, 0, 0)}}};

    CatalogueCostume c1;
    c1.number = 1;
    c1.palette = "CLUT";
    c1.error = "This is not a valid costume file <b>&\"";

    CatalogueCostume c2;
    c2.number = 2;
    c2.room = 1;
    c2.palette = "none";
    c2.layout = "DOTT";
    c2.colors = 32;

    cat.entries = {c0, c1, c2};
    return cat;
}

// The part of page from the section of costume n to the next section.
std::string section(const std::string &page, int n) {
    const size_t from = page.find("<section id=\"c" + std::to_string(n) + "\"");
    if (from == std::string::npos) return {};
    return page.substr(from, page.find("</section>", from) - from);
}

size_t occurrences(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Catalogue, NamesEveryCostumeTableFrameAndAnimation) {
    const std::string page = catalogue_html(small_catalogue());

    for (int n : {0, 1, 2}) {
        EXPECT_NE(section(page, n), "") << "costume " << n;
        EXPECT_NE(page.find("<a class=\"tile\" href=\"#c" + std::to_string(n) + "\""), std::string::npos) << n;
    }
    const std::string c0 = section(page, 0);
    for (const char *part : {
             "Table 0", "Table 2", "href=\"c0_sheet.png\"",
             // The GIF at twice the cell, the frames at twice their size.
             "src=\"c0_t0.gif\" alt=\"costume 0, table 0, animated\" width=\"60\" height=\"80\"",
             "src=\"c0_t2.gif\"", "src=\"c0_t0_i0.png\"", "width=\"48\" height=\"76\"",
             "title=\"t0 i0 \u00b7 24\u00d738 \u00b7 x \u221212 y \u221238\"", "src=\"c0_t0_i2.png\"",
             "x 3 y \u221240", "src=\"c0_t2_i0.png\"", "t2 i0", "room 0 \u00b7 palette CLUT \u00b7 layout MI2",
             "16 colours \u00b7 images take 1234 of 2345 bytes", "title=\"0: #00ff2a\"", "title=\"15: #f00f2a\""})
        EXPECT_NE(c0.find(part), std::string::npos) << part;
    // Frames in slot order, after the animation.
    EXPECT_LT(c0.find("c0_t0.gif"), c0.find("c0_t0_i0.png"));
    EXPECT_LT(c0.find("c0_t0_i0.png"), c0.find("c0_t0_i2.png"));
    EXPECT_EQ(occurrences(c0, "loading=\"lazy\""), 5u);

    EXPECT_NE(section(page, 1).find("This is not a valid costume file &lt;b&gt;&amp;&quot;"), std::string::npos);
    EXPECT_EQ(section(page, 1).find("<img"), std::string::npos);
    EXPECT_NE(section(page, 2).find("No images."), std::string::npos);
    EXPECT_NE(c0.find("8\u00d76 \u00b7 x 0 y 0"), std::string::npos);  // no minus sign on 0
    // Nothing a costume does not have: no colour count without colours,
    // no sheet link without a sheet.
    EXPECT_EQ(section(page, 1).find("colour"), std::string::npos);
    EXPECT_EQ(section(page, 1).find("bytes"), std::string::npos);  // nor room of a costume not decoded
    for (int n : {1, 2}) EXPECT_EQ(section(page, n).find("sprite sheet"), std::string::npos) << n;
    EXPECT_EQ(page.find(" \u00b7 </p>"), std::string::npos);  // no separator before a link that is not there

    for (const char *part : {"<!DOCTYPE html>", "<html lang=\"en\">", "<meta charset=\"utf-8\">",
                             "<title>demo.lec \u00b7 costume catalogue</title>", "<h1>demo.lec</h1>", "games/demo.lec",
                             "<b>2</b> rooms", "<b>3</b> costumes", "<b>2</b> tables with images",
                             "<b>3</b> valid images", "vestrel-export 1.5", "image-rendering:pixelated"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
}

TEST(Catalogue, OutsideTextAppearsOnlyEscaped) {
    Catalogue cat = small_catalogue();
    cat.source = "x/<script>alert(2)</script>/<img src=x onerror=alert(1)>.lec";
    cat.entries[1].error = "bad \"costume\" <img src=y onerror=alert(3)> 'x'";
    cat.entries[0].palette = "<i>CLUT</i>";
    const std::string page = catalogue_html(cat);

    EXPECT_EQ(page.find("<img src=x"), std::string::npos);
    EXPECT_EQ(page.find("<img src=y"), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_EQ(occurrences(page, "<script"), 1u);  // the page's own
    EXPECT_NE(page.find("<title>&lt;img src=x onerror=alert(1)&gt;.lec"), std::string::npos);
    EXPECT_NE(page.find("<h1>&lt;img src=x onerror=alert(1)&gt;.lec</h1>"), std::string::npos);
    EXPECT_NE(page.find("x/&lt;script&gt;alert(2)&lt;/script&gt;/&lt;img"), std::string::npos);
    EXPECT_NE(page.find("bad &quot;costume&quot; &lt;img src=y onerror=alert(3)&gt; &#39;x&#39;"), std::string::npos);
    EXPECT_NE(page.find("data-k=\"&lt;i&gt;clut&lt;/i&gt; mi2\""), std::string::npos);
}

TEST(Catalogue, EscapesTextAndAttributes) {
    const std::string R = "\xef\xbf\xbd", R3 = R + R + R, R4 = R3 + R;  // U+FFFD
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain c0_t1.gif", "plain c0_t1.gif"},
        {"<a href='x'>&amp;\"", "&lt;a href=&#39;x&#39;&gt;&amp;amp;&quot;"},
        {"caf\xc3\xa9 \xe2\x88\x92", "caf\xc3\xa9 \xe2\x88\x92"},        // UTF-8 stays
        {"a\xff" "b\xc3", "a\xef\xbf\xbd" "b\xef\xbf\xbd"},                  // not UTF-8
        {"\xc0\xbc", "\xef\xbf\xbd\xef\xbf\xbd"},                          // overlong '<'
        {std::string("t\0a\x1b\tb\n", 7), "t\xef\xbf\xbd" "a\xef\xbf\xbd\tb\n"},  // controls
        {"\xc2\x85\xef\xbf\xbe", "\xef\xbf\xbd\xef\xbf\xbd"},              // C1 control, noncharacter
        // Each range of the decoder at both its ends: the last two-byte and
        // first three-byte code points, an overlong three-byte form.
        {"\xdf\xbf" "\xe0\xa0\x80" "\xe0\x9f\xbf", "\xdf\xbf" "\xe0\xa0\x80" + R3},
        // Around the surrogates U+D800 to U+DFFF.
        {"\xed\x9f\xbf" "\xed\xa0\x80" "\xed\xbf\xbf" "\xee\x80\x80", "\xed\x9f\xbf" + R3 + R3 + "\xee\x80\x80"},
        // The first four-byte code point, an overlong four-byte form, the last
        // code point that is no noncharacter, U+10FFFF (one), past U+10FFFF.
        {"\xf0\x90\x80\x80" "\xf0\x8f\xbf\xbf", "\xf0\x90\x80\x80" + R4},
        {"\xf4\x8f\xbf\xbd" "\xf4\x8f\xbf\xbf" "\xf4\x90\x80\x80", "\xf4\x8f\xbf\xbd" + R + R4},
        {"\xc1\x81\x81\x81", R4},  // a byte that never leads, before continuation bytes
        // DEL, the last C1 control, then no-break space; the noncharacters
        // U+FDD0 to U+FDEF between their neighbours.
        {"~\x7f" "\xc2\x9f" "\xc2\xa0", "~" + R + R + "\xc2\xa0"},
        {"\xef\xb7\x8f" "\xef\xb7\x90" "\xef\xb7\xaf" "\xef\xb7\xb0", "\xef\xb7\x8f" + R + R + "\xef\xb7\xb0"},
    };
    for (const auto &c : cases) EXPECT_EQ(html_escape(c.in), c.out) << c.in;

    HtmlWriter w;
    w.open("p", {{"title", "a\"b<c"}});
    w.text("1 < 2");
    EXPECT_EQ(w.finish(), "<p title=\"a&quot;b&lt;c\">1 &lt; 2</p>\n");
}

TEST(Catalogue, NeverLinksOutsideItsFolder) {
    const char *bad[] = {"",          "../c0_t0.gif", "..",       "/etc/passwd", "sub/c0.png", "javascript:alert(1)",
                         "http://example.org/x.gif",  "x\" onerror=\"alert(1)", ".hidden.png", "a\\b.png",
                         "c0%2f..%2fx.png", "c0 t0.png"};
    for (const char *name : bad) EXPECT_FALSE(catalogue_file_name_ok(name)) << name;
    for (const char *name : {"c0_t0_i12.png", "c12_t3.gif", "c0_sheet.png", "A-b.1.PNG"})
        EXPECT_TRUE(catalogue_file_name_ok(name)) << name;
    // Each end of each allowed range, the characters just outside them,
    // and the longest name a file system takes.
    for (const char *name : {"az", "AZ", "09", "x.", "x_", "x-"}) EXPECT_TRUE(catalogue_file_name_ok(name)) << name;
    for (const char *name : {"x`", "x{", "x@", "x[", "x/", "x:", "x,"}) EXPECT_FALSE(catalogue_file_name_ok(name)) << name;
    EXPECT_TRUE(catalogue_file_name_ok(std::string(255, 'c')));
    EXPECT_FALSE(catalogue_file_name_ok(std::string(256, 'c')));

    // Every bad name as a frame, an animation and a sheet: none reaches a
    // src or href, and a word stands where the image would be.
    Catalogue cat = small_catalogue();
    CatalogueCostume &c = cat.entries[0];
    c.tables[0].frames.clear();
    for (const char *name : bad) {
        CatalogueFrame f = frame(0, int(c.tables[0].frames.size()), 4, 4, 0, 0);
        f.file = name;
        c.tables[0].frames.push_back(f);
    }
    c.tables[0].gif = "../../outside.gif";
    c.tables[1].gif = "https://example.org/t.gif";
    c.sheet = "/tmp/sheet.png";
    const std::string page = catalogue_html(cat);

    const std::regex link(R"re(\b(src|href)="([^"]*)")re");
    const std::regex allowed(R"re(#c[0-9]+|[A-Za-z0-9_-][A-Za-z0-9._-]*)re");
    int links = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), link), end; it != end; ++it, ++links)
        EXPECT_TRUE(std::regex_match((*it)[2].str(), allowed)) << (*it)[0];
    EXPECT_GT(links, 0);
    EXPECT_EQ(page.find("outside.gif"), std::string::npos);
    EXPECT_EQ(page.find("example.org"), std::string::npos);
    EXPECT_EQ(occurrences(section(page, 0), "image not shown"), std::size(bad) + 2);
    EXPECT_NE(page.find("sprite sheet not linked"), std::string::npos);

    // Nothing else is loaded from anywhere: no external style, script or font.
    EXPECT_EQ(page.find("<link"), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
    EXPECT_EQ(page.find("@import"), std::string::npos);
    const size_t script = page.find("<script>");
    ASSERT_NE(script, std::string::npos);
    EXPECT_LT(page.find("</script>") - script, 2048u);
}

// The page's contents from a run's survey and results: only the selected
// costumes, a costume that was not exported with its reason, and each
// table with the frames of its own sheet row that were written.
TEST(Catalogue, ModelTakesTheSelectedCostumesAndWrittenFrames) {
    std::vector<CostumeSurvey> survey(5);
    std::vector<CostumeResult> results(5);
    for (int k = 0; k < 5; ++k) {
        survey[size_t(k)].number = k;
        survey[size_t(k)].selected = k != 0;
        survey[size_t(k)].readable = k != 3;
    }
    CostumeSurvey &s1 = survey[1];
    s1.colors = 16;
    s1.sheet.rows = 2;
    s1.sheet.tables = {0, 2};
    s1.sheet.cell_width = 9;
    s1.sheet.cell_height = 7;
    s1.images = {{0, 0, 4, 3, -1, -2, 0, 0}, {0, 1, 4, 3, 0, 0, 0, 1}, {2, 5, 2, 2, 1, 1, 1, 0}};
    results[1] = {true, {"c1_t0_i0.png", "", "c1_t2_i5.png"}, true, {{2, "c1_t2.gif"}}, "", false};  // the second not written
    results[2].error = "not a costume";  // readable, but failed to decode
    survey[3].error = "palette unreadable";
    // 4: readable, not exported, and no reason given

    const Catalogue cat = catalogue_of(survey, results, "demo.lec", 3);
    EXPECT_EQ(cat.costumes, 4);
    EXPECT_EQ(cat.tables_with_images, 2);
    EXPECT_EQ(cat.valid_images, 2);
    ASSERT_EQ(cat.entries.size(), 4u);
    const CatalogueCostume &c1 = cat.entries[0];
    EXPECT_EQ(c1.number, 1);
    EXPECT_EQ(c1.error, "");
    EXPECT_EQ(c1.sheet, "c1_sheet.png");
    ASSERT_EQ(c1.tables.size(), 2u);
    EXPECT_EQ(c1.tables[0].table, 0);
    EXPECT_EQ(c1.tables[0].gif, "");
    ASSERT_EQ(c1.tables[0].frames.size(), 1u);
    EXPECT_EQ(c1.tables[0].frames[0].file, "c1_t0_i0.png");
    EXPECT_EQ(c1.tables[1].table, 2);
    EXPECT_EQ(c1.tables[1].gif, "c1_t2.gif");
    ASSERT_EQ(c1.tables[1].frames.size(), 1u);
    EXPECT_EQ(c1.tables[1].frames[0].slot, 5);
    const char *errors[] = {"not a costume", "palette unreadable", "not exported"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(cat.entries[size_t(k) + 1].error, errors[k]) << k;
        EXPECT_TRUE(cat.entries[size_t(k) + 1].tables.empty()) << k;
    }
}

// The sizes the page gives its images: an animation at twice its frame
// box; an overview thumbnail at twice the image when that fits 64 pixels,
// else as it is when it fits, else scaled down; no size when a side is 0.
TEST(Catalogue, ImageSizesAtTheirBoundaries) {
    const struct {
        int width, height;
        const char *animation, *thumbnail;  // their size attributes; "" for none
    } cases[] = {
        {0, 0, "", ""},
        {5, 0, "", ""},
        {0, 5, "", ""},
        {0, 64, "", ""},
        {1, 1, "width=\"2\" height=\"2\"", "width=\"2\" height=\"2\""},
        {32, 16, "width=\"64\" height=\"32\"", "width=\"64\" height=\"32\""},
        {33, 10, "width=\"66\" height=\"20\"", "width=\"33\" height=\"10\""},
        {64, 64, "width=\"128\" height=\"128\"", "width=\"64\" height=\"64\""},
        {65, 13, "width=\"130\" height=\"26\"", "width=\"64\" height=\"12\""},
        {200, 1, "width=\"400\" height=\"2\"", "width=\"64\" height=\"1\""},
    };
    // The img tag after the first occurrence of marker.
    const auto img_after = [](const std::string &page, const std::string &marker) {
        const size_t at = page.find("<img", page.find(marker));
        return at == std::string::npos ? std::string() : page.substr(at, page.find('>', at) - at);
    };
    for (const auto &c : cases) {
        // Costume 0's thumbnail is its first animation; costume 1 has
        // frames but no animation, so its thumbnail is its first frame.
        Catalogue cat;
        CatalogueCostume animated;
        animated.cell_width = c.width;
        animated.cell_height = c.height;
        animated.tables = {{0, "c0_t0.gif", {frame(0, 0, 1, 1, 0, 0)}}};
        CatalogueCostume still;
        still.number = 1;
        still.tables = {{0, "", {frame(0, 0, c.width, c.height, 0, 0)}}};
        cat.entries = {animated, still};
        const std::string page = catalogue_html(cat);

        const std::string tags[] = {img_after(page, "class=\"anim\""), img_after(page, "href=\"#c0\""),
                                    img_after(page, "href=\"#c1\"")};
        const std::string sizes[] = {c.animation, c.thumbnail, c.thumbnail};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", image " + std::to_string(k));
            ASSERT_NE(tags[k], "");
            if (sizes[k].empty()) {
                EXPECT_EQ(tags[k].find("width="), std::string::npos) << tags[k];
                EXPECT_EQ(tags[k].find("height="), std::string::npos) << tags[k];
            } else {
                EXPECT_NE(tags[k].find(sizes[k]), std::string::npos) << tags[k];
            }
        }
    }
}

// HTML Tidy, an independent checker, on the page with hostile text in it.
TEST(Catalogue, TidyFindsNoProblem) {
    Catalogue cat = small_catalogue();
    cat.source = "dir/<img src=x onerror=alert(1)>.lec";
    cat.entries[1].error = "bad <b>\"reason\"</b> & \x01\xff";
    const fs::path file = fs::path(testing::TempDir()) / "catalogue_tidy.html";
    {
        std::ofstream out(file, std::ios::binary);
        out << catalogue_html(cat);
        ASSERT_TRUE(out.good());
    }
    const std::string command = std::string(TIDY) + " -q -e '" + file.string() + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string report;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) report.append(buffer, n);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    // 0: nothing to say; 1: warnings; 2: errors. Tidy 5.6 predates the
    // img element's loading attribute and calls it proprietary: the one
    // warning let through.
    EXPECT_LE(WEXITSTATUS(status), 1) << report;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.find("Warning: <img> proprietary attribute \"loading\""), std::string::npos) << line;
    fs::remove(file);
}

}  // namespace
