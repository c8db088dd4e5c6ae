// The viewer's single tables: the file it shows, the palette in force and
// the costume on screen, each one instance of the core's types that lives
// for the whole run. The viewer alone writes them.
#pragma once

#include "core/error.h"
#include "document/document.h"
#include "lec/costume.h"
#include "lec/palette.h"
#include "lec/lecfile.h"

// The file shown, opened as a document: its buffer and its CostumeIndex,
// and the limits its costumes are decoded under (the program's defaults;
// a fuzz target sets lower ones before it loads).
extern Document document;
extern RoomPalette room_palette;  // all black at start-up
extern Costume costume;

// The document's file: the buffer and index that the viewer reads.
inline const LecFile &loaded_file() { return document.file(); }

// Opens the LEC file as the document. False after the failure has been
// reported through fatal_error.
bool load_lec_file(const char *path);

// The palette of a costume's room into room_palette; none keeps the palette
// in force, which is then the last one loaded. False after a reported
// failure.
bool load_room_palette(BlockLocation palette_block);

// --- Fatal errors. ---

// Reports a failure that ends the viewer: hands the message (which ends
// with a line feed) to the fatal sink, which the shell sets to leave the
// graphics mode and show it in a message box. The caller then returns
// false, up to main.
void fatal_error(const char *message);
void fatal_error(const Error &error);
using FatalSink = void (*)(const char *message);
void set_fatal_sink(FatalSink sink);  // nullptr: none (the message is dropped)
