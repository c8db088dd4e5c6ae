// A folder of images put back into a document, as vestrel-import reads it.
//
// The folder may be one on disk (vestrel-import) or the files of a zip
// archive (the web page's "Apply changes"): the caller lists its files
// and reads each one when asked, and this decides the rest alike for
// both: which names are images, which look meant as images but are not
// read, the offsets and the source that index.json records, and the
// refusals and warnings of the import, in the words of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"

// No image of a costume comes near this as a PNG file; a larger file is
// refused before it is read into memory.
constexpr uint64_t kMaxFolderFileSize = uint64_t{256} << 20;
// The refusal of a file of size bytes over that.
std::string folder_file_too_large(uint64_t size);

// The files of a folder, read on demand.
class FolderFiles {
public:
    virtual ~FolderFiles() = default;
    // The whole of the file named name (one of the names listed), at most
    // max_size bytes. False with the reason.
    virtual bool read(const std::string &name, uint64_t max_size, std::vector<uint8_t> &bytes, std::string &reason) = 0;
};

// True when a folder's import reads the file of that name: an image named
// as the exporter names its PNG files, or index.json.
bool folder_reads(const std::string &name);

// What a folder holds for an import.
struct FolderContents {
    std::vector<ImageSubmission> images;  // read, by costume, table and slot
    ImageOffsets offsets;                 // from index.json
    RecordedSource source;                // the file index.json says they come from
    IndexColourLists colours;             // the colours index.json gives each costume
    // To be said before anything else, one line each without "warning: ":
    // names that look meant as images but are not read, PCX images not
    // read, and then the import's own warnings (an index.json that names
    // no source).
    std::vector<std::string> warnings;
    // When the folder or its import is refused: one line each, naming the
    // image or index.json.
    std::vector<std::string> refusals;
    // The folder holds no image to put back: refused so (its only refusal
    // then says so), unless it is a folder of changes, or its index.json
    // may recolour a costume, when unless_recoloured holds the refusal
    // that an import recolouring nothing gets.
    bool no_images = false;
    std::string unless_recoloured;
};

// Reads the folder whose files are names (no subfolders; folder_name for
// messages): its images and index.json. False when anything is refused.
bool read_folder(const std::string &folder_name, const std::vector<std::string> &names, FolderFiles &files,
                 FolderContents &contents);

// The refusals of an import of another file's folder put in all the
// same (other_file) are one cause, not a line for each of thousands of
// images: the cause first, then the first few refusals and how many more.
// Others stay as they are.
void summarise_refusals(const Document &document, const ImportOptions &options, FolderContents &contents);

// read_folder, then its images put into a copy of document, with their
// offsets, checked to come from it by their source (options gives the
// transparent entry and other_file). True when imported; the import's
// warnings and refusals are added to the contents'.
bool import_folder(const Document &document, const std::string &folder_name, const std::vector<std::string> &names,
                   FolderFiles &files, ImportOptions options, FolderContents &contents, ImportResult &result);
