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

// A failure carries its code and, where one is known, the reason behind
// it: "Cannot open LEC file" with the system's "No such file or
// directory". The viewer shows the code's message alone, as it always has;
// the command-line programs and the page give both.
struct Error {
    ErrorCode code = ErrorCode::None;
    // An Other failure's whole message (a writer's, a check's); with any
    // other code the reason behind it, often the system's, or empty.
    std::string detail;

    explicit operator bool() const { return code != ErrorCode::None; }
    // The message as the viewer shows it: the code's, or an Other
    // failure's detail.
    std::string text() const;
    // text() without its trailing line feed, for a message set in a line
    // of its own.
    std::string line() const;
    // line(), then ": " and the reason when the code has one:
    // "Cannot open LEC file: No such file or directory".
    std::string explained() const;
};

// Fills error and returns false.
bool fail(Error &error, ErrorCode code);
bool fail(Error &error, ErrorCode code, std::string reason);  // with the reason behind it
bool fail(Error &error, std::string reason);  // an Other failure
