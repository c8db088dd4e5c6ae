// The catalogue page of an export (vestrel-export --html): one HTML file,
// index.html, that shows every costume with its colours, each table's
// animation and every still frame, beside the image files it names.
//
// The page is self-contained: its style sheet and its small script are
// inline, it loads nothing but the images in its own folder, and it reads
// well with scripts off (the filter box is then simply not there).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/rgb.h"

struct CatalogueFrame {
    int table = 0, slot = 0, width = 0, height = 0, x = 0, y = 0;
    std::string file;  // c<costume>_t<table>_i<slot>.png
};

struct CatalogueTable {
    int table = 0;
    std::string gif;                     // c<costume>_t<table>.gif; empty: no animation
    std::vector<CatalogueFrame> frames;  // in slot order
};

struct CatalogueCostume {
    int number = 0, room = 0;
    std::string palette;             // "CLUT", "APAL" or "none"
    std::string layout;              // "MI2" or "DOTT"; empty when not decoded
    int colors = 0;                  // 16 or 32
    // The bytes its images take (the shortest way) and may take in all;
    // shown when the costume was decoded.
    size_t image_bytes_used = 0, image_bytes_capacity = 0;
    std::vector<RgbColor> swatches;  // the costume's colours in colour-map order
    std::string error;               // non-empty: the costume could not be decoded, and why
    std::string sheet;               // its sprite sheet's file name, or empty
    // The common frame box of its GIFs: their width and height. 0 when
    // unknown; the GIFs then have no size set in the page.
    int cell_width = 0, cell_height = 0;
    std::vector<CatalogueTable> tables;  // tables with valid images; empty (and no error): no images
};

struct Catalogue {
    std::string source;  // the LEC file's path as given on the command line
    int rooms = 0, costumes = 0, tables_with_images = 0, valid_images = 0;
    std::string program = "vestrel-export", version;
    std::vector<CatalogueCostume> entries;
};

// The whole page.
std::string catalogue_html(const Catalogue &catalogue);

// Whether the page may name file as an image or a link: a plain file name in
// the page's own folder (letters, digits, '.', '_' and '-', not starting
// with '.'), so never a path, a parent folder or a URL with a scheme. Names
// that are not are left out of the page, with a word in their place.
bool catalogue_file_name_ok(const std::string &file);
