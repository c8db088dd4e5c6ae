// Large LEC files of generated costumes, built with the LEC builder: the
// files the benchmarks measure, and the ones make_demo writes at any size
// for a user to try. Plain C++ without the graphics library, so that the
// web page's benchmark measures the same files natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "lec_builder.h"

// A small deterministic generator, so every run builds the same images.
struct Lcg {
    uint32_t s = 12345;
    uint32_t next(uint32_t n) {
        s = s * 1103515245u + 12345u;
        return (s >> 16) % n;
    }
};

// Paints img (its width and height set) as drawn sprites are: column by
// column a margin of colour 0, then strokes of 1 to 12 pixels of one of
// colours 1 to 15, then colour 0 again.
void paint_strokes(Lcg &rng, lecb::Image &img);

// A costume of many images with run lengths like those of drawn sprites:
// 15 tables of 8 images of 24 to 40 x 40 to 72 pixels, 16 colours, in a
// block of under 64 KiB.
lecb::CostumeSpec many_image_costume();

// A 256 MiB file of 4096 costumes, written room by room, so that it never
// has to be whole in memory: LECF { LOFF, 128 x LFLF { ROOM { CLUT },
// 32 x COST } }, each COST block many_image_costume() padded to 64 KiB.
// False when it could not be written.
constexpr size_t kBigFileCostumes = 4096;
bool write_big_file(const std::string &path);

// A walking figure's frames: 24 to 40 x 40 to 70 pixels standing on the
// reference point, a few pixels of sway between frames, column strokes of
// 16 colours as drawn sprites have; `tables` tables of `images` images
// (kSpriteTables of kSpriteImagesPerTable unless told).
constexpr int kSpriteTables = 4, kSpriteImagesPerTable = 6;
lecb::CostumeSpec sprite_costume(Lcg &rng, int tables = kSpriteTables, int images = kSpriteImagesPerTable);

// A file of `rooms` rooms of `costumes` such costumes each (masked, as on
// disk), each room with a CLUT palette. make_demo writes one of any size
// for a user to try.
lecb::Bytes sprite_file(int rooms, int costumes, int tables, int images);

// The benchmarks' file of many costumes: 1,000 in 10 rooms.
constexpr int kSpriteRooms = 10, kSpriteCostumesPerRoom = 100;
lecb::Bytes many_costume_file();

// The benchmarks' large file of such costumes, about 238 MiB: 36,500 in
// 250 rooms, as `make_demo --rooms 250 --costumes 146` writes it. A
// replacement of one image costs what its costume does, however large
// the file around it.
constexpr int kLargeSpriteRooms = 250, kLargeSpriteCostumesPerRoom = 146;

