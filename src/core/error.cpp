/*
 * Maps each ErrorCode to its fixed message and to its name, and builds an Error's texts from its
 * code and detail; the fail overloads overwrite both fields, so an Error reused for a second
 * failure carries nothing of the first.
 */
#include "core/error.h"

const char *error_message(ErrorCode code) {
    switch (code) {
        case ErrorCode::CannotOpen: return "Cannot open LEC file\n";
        case ErrorCode::NotLec: return "This is not a valid LEC file\n";
        case ErrorCode::BadLoff: return "The file has an invalid LOFF block\n";
        case ErrorCode::BadLflf: return "The file has an invalid LFLF block\n";
        case ErrorCode::BadRoom: return "The file has an invalid ROOM block\n";
        case ErrorCode::BadPalette: return "The file has an invalid palette block\n";
        case ErrorCode::BadCostume: return "This is not a valid costume file\n";
        case ErrorCode::NoValidImage: return "This costume has not a valid image\n";
        case ErrorCode::NoCostumes: return "The file has no costumes\n";
        case ErrorCode::NoCostumeWithImages: return "The file has no costume with images\n";
        case ErrorCode::NoMemory: return "Not enough memory\n";
        case ErrorCode::None:
        case ErrorCode::Other: break;
    }
    // None and Other break out here to the empty string, as does any value outside the
    // enumerators.
    return "";
}

const char *error_code_name(ErrorCode code) {
    switch (code) {
        case ErrorCode::None: return "None";
        case ErrorCode::CannotOpen: return "CannotOpen";
        case ErrorCode::NotLec: return "NotLec";
        case ErrorCode::BadLoff: return "BadLoff";
        case ErrorCode::BadLflf: return "BadLflf";
        case ErrorCode::BadRoom: return "BadRoom";
        case ErrorCode::BadPalette: return "BadPalette";
        case ErrorCode::BadCostume: return "BadCostume";
        case ErrorCode::NoValidImage: return "NoValidImage";
        case ErrorCode::NoCostumes: return "NoCostumes";
        case ErrorCode::NoCostumeWithImages: return "NoCostumeWithImages";
        case ErrorCode::NoMemory: return "NoMemory";
        case ErrorCode::Other: break;
    }
    // Other and any value outside the enumerators are both named "Other".
    return "Other";
}

// An Other failure has no fixed message, so its detail stands in whole.
std::string Error::text() const { return code == ErrorCode::Other ? detail : error_message(code); }

std::string Error::line() const {
    std::string line = text();
    // Only one trailing line feed goes, which is all any fixed message ends with.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

std::string Error::explained() const {
    // For Other the detail already is line(), so appending it would repeat it: NotLec with detail
    // "short read" gives "This is not a valid LEC file: short read", Other with detail "x" gives
    // "x".
    if (code == ErrorCode::Other || detail.empty()) return line();
    return line() + ": " + detail;
}

bool fail(Error &error, ErrorCode code) {
    error.code = code;
    error.detail.clear();
    return false;
}

bool fail(Error &error, ErrorCode code, std::string reason) {
    error.code = code;
    error.detail = std::move(reason);
    return false;
}

bool fail(Error &error, std::string reason) {
    error.code = ErrorCode::Other;
    error.detail = std::move(reason);
    return false;
}
