// Failures and their reasons.
//
// A function that meets a failure fills the caller's Error with its reason
// and returns false; every caller above it passes the false up until one
// can decide what the failure means. Nothing below the programs prints,
// shows or exits on its own, and nothing keeps a failure in a global: the
// viewer's shell shows the reason in a message box, the exporter names the
// costume or file it was working on and goes on with the next, the web page
// gets the code and the text.
//
//     if (!file.has(pos, 4)) return fail(error, ErrorCode::NotLec);
//
// The messages of the LEC file and its costumes are stated once, in
// error.cpp, each with its line feed as the viewer shows it.
#pragma once

#include <cstdint>
#include <string>

enum class ErrorCode : uint8_t {
    None,
    CannotOpen,           // "Cannot open LEC file"
    NotLec,               // "This is not a valid LEC file"
    BadLoff,              // "The file has an invalid LOFF block"
    BadLflf,              // "The file has an invalid LFLF block"
    BadRoom,              // "The file has an invalid ROOM block"
    BadPalette,           // "The file has an invalid palette block"
    BadCostume,           // "This is not a valid costume file"
    NoValidImage,         // "This costume has not a valid image"
    NoCostumes,           // "The file has no costumes"
    NoCostumeWithImages,  // "The file has no costume with images"
    NoMemory,             // "Not enough memory"
    Other,                // anything else: the reason is the error's detail
};

// The message of a code, ending with a line feed; "" for None and Other.
const char *error_message(ErrorCode code);
// The code's name as the web page receives it: "NotLec", "NoMemory", ...
const char *error_code_name(ErrorCode code);

struct Error {
    ErrorCode code = ErrorCode::None;
    std::string detail;  // the reason of an Other failure (a system's, a writer's)

    explicit operator bool() const { return code != ErrorCode::None; }
    // The message as shown: the code's, or the detail.
    std::string text() const;
    // text() without its trailing line feed, for a message set in a line
    // of its own.
    std::string line() const;
};

// Fills error and returns false.
bool fail(Error &error, ErrorCode code);
bool fail(Error &error, std::string reason);  // an Other failure
