// Images go back into the file they were exported from.
//
// index.json records the file an export was made of: its name and its
// identity (size and SHA-256 of its bytes on disk). A folder put into
// another file, or into another version of the same one, would replace
// each image it names with a picture of that other file: the import
// refuses it, naming both files, unless the caller says it is meant.
#pragma once

#include <string>

#include "lec/file_identity.h"

// What an index.json says of its source.
struct RecordedSource {
    // The images come from a folder (a folder's import, not one image put
    // in by hand), which should hold the exporter's index.json.
    bool folder = false;
    bool read = false;  // an index.json was read (a folder may have none)
    std::string file;  // its name as the export was given it ("" when not said)
    // False for an index of an export made before identities were
    // recorded: its images are not checked.
    bool identified = false;
    FileIdentity identity;
    // A folder of changes (vestrel-export --changes) names the edited file
    // its images come from; "" for a whole export.
    std::string edited_file;
};

// Reads "source", "source_identity" and the name of "edited" of an
// index.json's text. False with
// the reason when the identity is there but not as the exporter writes it
// (an object of "size", a number, and "sha256", 64 hexadecimal digits);
// true, not identified, when it is missing.
bool read_recorded_source(const std::string &json_text, RecordedSource &source, std::string &reason);

// Whether images exported from recorded may go into the file named file,
// of identity: empty when they may (the same file, or nothing recorded),
// else the refusal, naming both files.
std::string other_file_refusal(const RecordedSource &recorded, const std::string &file, const FileIdentity &identity);
// The same refusal as the web page says it, where the sizes and hashes
// tell a person nothing: the files by name, as a sentence.
std::string other_file_sentence(const RecordedSource &recorded, const std::string &file);

// The cause of the refusals of images of another file put in all the
// same: "the images were exported from A, not from B". Empty when the
// folder is not another file's.
std::string other_file_cause(const RecordedSource &recorded, const std::string &file, const FileIdentity &identity);

// The warning of a folder whose images cannot be checked to come from
// file, when it is one: its index.json is missing, or records no identity
// (an export made before identities were recorded). Empty when they can.
std::string unchecked_source_warning(const RecordedSource &recorded, const std::string &file);
