// A sprite sheet's frame data in the "JSON Hash" layout that sprite-sheet
// packers and pixel-art editors write and game frameworks load (Phaser's
// atlas loader, PixiJS's Spritesheet, importers for Godot and Unity):
//
//   { "frames": { "<name>": { "frame": {x, y, w, h}, "rotated": false,
//                             "trimmed": false,
//                             "spriteSourceSize": {x, y, w, h},
//                             "sourceSize": {w, h}, "duration": ms,
//                             "anchor": {x, y}, "pivot": {x, y} }, ... },
//     "animations": { "t<table>": [ "<name>", ... ], ... },
//     "meta": { "app", "version", "image", "format", "size": {w, h},
//               "scale": "1",
//               "frameTags": [ {name, from, to, direction}, ... ] } }
//
// Frames are named c<costume>_t<table>_i<slot> and listed in sheet order,
// row by row; each is its whole cell (nothing trimmed), and its anchor and
// its pivot are both the reference point as a fraction of the cell (below
// 0 or above 1 when the point lies outside the cell). One frame tag per
// table with images names the table ("t<table>") and its first and last
// frame positions, both inclusive; "animations" names the same tables
// with the names of their frames in slot order.
//
// Each loader reads its own fields: Phaser the pivot, PixiJS the anchor
// and the animations, Aseprite-style readers the frame tags and the
// durations.
#pragma once

#include <string>

#include "model/survey.h"

std::string sheet_data_json(const CostumeSurvey &s, int fps);
