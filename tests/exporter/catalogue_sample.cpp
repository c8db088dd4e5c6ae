// Writes a sample catalogue folder: index.html from catalogue_html and every
// image it names - still frames and a sprite sheet as indexed PNGs (index 0
// transparent) through the exporter's PNG writer, one animated GIF per table
// made from them by ImageMagick. For the browser test and for a look at the
// page before the exporter writes catalogues itself.
//
//   catalogue_sample OUTDIR [COSTUMES]     (default 24 costumes)
//
// Costume 3 cannot be decoded (its reason holds markup), costume 5 has no
// images, costume 7 has one very wide frame; the rest are small figures
// walking, of 16 or 32 colours, with offsets on both sides of the
// reference point.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/whole_file.h"
#include "export/catalogue_page.h"
#include "encoders/png_writer.h"

extern char **environ;
namespace fs = std::filesystem;

namespace {

// The parts one after the other, appended in place: GCC 12 at -O2 and
// above warns falsely (-Wrestrict) about a literal + std::string temporary.
std::string joined(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string &part : parts) text += part;
    return text;
}

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> p;
    uint8_t &at(int x, int y) { return p[size_t(y) * size_t(w) + size_t(x)]; }
};

std::vector<RgbColor> colours(int costume, int count) {
    std::vector<RgbColor> c{{255, 0, 255}, {28, 24, 36}};  // background (transparent), outline
    for (int i = 2; i < count; ++i) {
        const int hue = (costume * 47 + i * 29) % 360, v = 90 + (i * 37) % 150;
        const auto ch = [&](int shift) {
            const int d = std::abs((hue + shift) % 360 - 180);
            return uint8_t(std::clamp(v * d / 180 + 40, 0, 255));
        };
        c.push_back({ch(0), ch(120), ch(240)});
    }
    return c;
}

// A small figure: head, body, legs apart or together with the slot.
Pixels figure(int w, int h, int costume, int slot, int colors) {
    Pixels f{w, h, std::vector<uint8_t>(size_t(w) * size_t(h), 0)};
    const int skin = 2 + costume % 3, shirt = 5 + costume % (colors - 6), legs = 4;
    const int cx = w / 2, head = std::max(3, w / 5), body_top = 2 * head + 1, leg_top = h * 2 / 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - cx, dy = y - head;
            if (dx * dx + dy * dy <= head * head) f.at(x, y) = dx * dx + dy * dy > (head - 1) * (head - 1) ? 1 : uint8_t(skin);
            else if (y >= body_top && y < leg_top && std::abs(dx) <= w / 3) f.at(x, y) = std::abs(dx) == w / 3 ? 1 : uint8_t(shirt);
            else if (y >= leg_top) {
                const int spread = (slot % 4 == 1 || slot % 4 == 3) ? 0 : (slot % 4 == 0 ? 1 : 2) * (y - leg_top) / 3;
                if (std::abs(dx + w / 6 + spread) <= 1 || std::abs(dx - w / 6 - spread) <= 1) f.at(x, y) = uint8_t(legs);
            }
        }
    return f;
}

bool write_png(const fs::path &path, Pixels &image, const std::vector<RgbColor> &palette) {
    IndexedImage out;
    out.width = uint32_t(image.w);
    out.height = uint32_t(image.h);
    for (int y = 0; y < image.h; ++y) out.rows.push_back(&image.at(0, y));
    out.palette = palette;
    out.alpha = {0};
    std::vector<uint8_t> bytes;
    if (Error error; !encode_indexed_png(out, bytes, error) || !write_file_whole(path.string(), bytes, error)) {
        std::fprintf(stderr, "catalogue_sample: %s: %s\n", path.c_str(), error.line().c_str());
        return false;
    }
    return true;
}

bool run(std::vector<std::string> args) {
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
};

Pixels place(const Pixels &frame, const CatalogueFrame &f, const Box &cell) {
    Pixels c{cell.right - cell.left, cell.bottom - cell.top, {}};
    c.p.assign(size_t(c.w) * size_t(c.h), 0);
    for (int y = 0; y < frame.h; ++y)
        for (int x = 0; x < frame.w; ++x)
            c.at(f.x - cell.left + x, f.y - cell.top + y) = frame.p[size_t(y) * size_t(frame.w) + size_t(x)];
    return c;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: catalogue_sample OUTDIR [COSTUMES]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const int count = argc == 3 ? std::max(1, std::atoi(argv[2])) : 24;
    std::error_code ec;
    fs::create_directories(out, ec);
    const fs::path scratch = out / "cells.tmp";
    fs::create_directories(scratch, ec);
    if (ec) {
        std::fprintf(stderr, "catalogue_sample: cannot create %s\n", scratch.c_str());
        return 1;
    }

    Catalogue cat;
    cat.source = "/srv/games/demo <sample> & co.lec";
    cat.version = "1.5";
    cat.rooms = (count + 3) / 4;
    cat.costumes = count;
    std::vector<std::string> gifs{IM_CONVERT, "+dither", "-delay", "12", "-dispose", "background", "-loop", "0"};
    for (int k = 0; k < count; ++k) {
        CatalogueCostume c;
        c.number = k;
        c.room = k / 4;
        c.palette = k % 5 == 4 ? "APAL" : k % 9 == 8 ? "none" : "CLUT";
        if (k == 3) {
            c.error = "This is not a valid costume file <img src=x onerror=alert(1)> & \"quoted\"";
            cat.entries.push_back(c);
            continue;
        }
        c.layout = k % 3 == 2 ? "DOTT" : "MI2";
        c.colors = c.layout == "DOTT" ? 32 : 16;
        c.swatches = colours(k, c.colors);
        if (k != 5) {
            const int tables = 1 + k % 4;
            std::vector<Pixels> pixels;
            for (int t = 0; t < tables; ++t) {
                CatalogueTable table;
                table.table = t * (1 + k % 2);
                const int frames = k == 7 ? 1 : 2 + (k + t) % 7;
                for (int s = 0; s < frames; ++s) {
                    CatalogueFrame f;
                    f.table = table.table;
                    f.slot = s;
                    f.width = k == 7 ? 300 : 16 + (k % 3) * 4 + (s % 2) * 2;
                    f.height = k == 7 ? 40 : 28 + (k % 4) * 4 - s % 2;
                    f.x = -f.width / 2 + (k % 2) * 3;
                    f.y = -f.height + (s % 4 == 1 || s % 4 == 3 ? -1 : 0);
                    f.file = joined({"c", std::to_string(k), "_t", std::to_string(f.table), "_i", std::to_string(s), ".png"});
                    Pixels p = figure(f.width, f.height, k, s, c.colors);
                    if (!write_png(out / f.file, p, c.swatches)) return 1;
                    pixels.push_back(std::move(p));
                    table.frames.push_back(f);
                }
                table.gif = joined({"c", std::to_string(k), "_t", std::to_string(table.table), ".gif"});
                c.tables.push_back(table);
                cat.valid_images += frames;
            }
            cat.tables_with_images += tables;

            // One frame box for every GIF of the costume, as the exporter's sheets have.
            Box cell{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
            for (const auto &t : c.tables)
                for (const auto &f : t.frames)
                    cell = {std::min(cell.left, f.x), std::min(cell.top, f.y), std::max(cell.right, f.x + f.width),
                            std::max(cell.bottom, f.y + f.height)};
            c.cell_width = cell.right - cell.left;
            c.cell_height = cell.bottom - cell.top;
            size_t index = 0;
            std::vector<Pixels> cells;
            for (const auto &t : c.tables) {
                gifs.push_back("(");
                for (const auto &f : t.frames) {
                    cells.push_back(place(pixels[index++], f, cell));
                    const fs::path file = scratch / joined({"c", std::to_string(k), "_", std::to_string(cells.size()), ".png"});
                    if (!write_png(file, cells.back(), c.swatches)) return 1;
                    gifs.push_back(file.string());
                }
                gifs.insert(gifs.end(), {"-write", (out / t.gif).string(), ")"});
            }
            if (k == 0) {  // a sheet: one row per table
                size_t columns = 0;
                for (const auto &t : c.tables) columns = std::max(columns, t.frames.size());
                Pixels sheet{int(columns) * c.cell_width, int(c.tables.size()) * c.cell_height, {}};
                sheet.p.assign(size_t(sheet.w) * size_t(sheet.h), 0);
                size_t i = 0;
                for (size_t row = 0; row < c.tables.size(); ++row)
                    for (size_t col = 0; col < c.tables[row].frames.size(); ++col, ++i)
                        for (int y = 0; y < c.cell_height; ++y)
                            for (int x = 0; x < c.cell_width; ++x)
                                sheet.at(int(col) * c.cell_width + x, int(row) * c.cell_height + y) = cells[i].at(x, y);
                c.sheet = "c0_sheet.png";
                if (!write_png(out / c.sheet, sheet, c.swatches)) return 1;
            }
        }
        cat.entries.push_back(std::move(c));
    }
    // Every GIF in one run of ImageMagick, which takes long to start (and
    // without dithering, which takes long and has nothing to do with at
    // most 32 colours):
    // each parenthesis reads one table's cells and writes them as its GIF.
    gifs.push_back("null:");
    if (!run(gifs)) {
        std::fprintf(stderr, "catalogue_sample: ImageMagick could not write the GIFs\n");
        return 1;
    }
    fs::remove_all(scratch, ec);

    std::ofstream page(out / "index.html", std::ios::binary);
    page << catalogue_html(cat);
    page.close();
    if (!page) {
        std::fprintf(stderr, "catalogue_sample: cannot write %s\n", (out / "index.html").c_str());
        return 1;
    }
    std::printf("%d costumes, %d images written to %s\n", count, cat.valid_images, out.c_str());
    return 0;
}
