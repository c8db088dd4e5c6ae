// A sprite sheet's frame data in the "JSON Hash" layout that sprite-sheet
// packers and pixel-art editors write and game frameworks load (Phaser's
// atlas loader, PixiJS's Spritesheet, importers for Godot and Unity):
//
//   { "frames": { "<name>": { "frame": {x, y, w, h}, "rotated": false,
//                             "trimmed": false,
//                             "spriteSourceSize": {x, y, w, h},
//                             "sourceSize": {w, h}, "duration": ms,
//                             "pivot": {x, y} }, ... },
//     "meta": { "app", "version", "image", "format", "size": {w, h},
//               "scale": "1",
//               "frameTags": [ {name, from, to, direction}, ... ] } }
//
// Frames are named c<costume>_t<table>_i<slot> and listed in sheet order,
// row by row; each is its whole cell (nothing trimmed), and its pivot is
// the reference point as a fraction of the cell. One frame tag per table
// with images names the table ("t<table>") and its first and last frame
// positions, both inclusive.
#pragma once

#include <string>

#include "exporter/survey.h"

std::string sheet_data_json(const CostumeSurvey &s, int fps);
