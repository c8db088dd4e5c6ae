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
#include <map>
#include <string>
#include <vector>

#include "document/document.h"
#include "import/sheet_import.h"

// No image of a costume comes near this as a PNG file; a larger file is
// refused before it is read into memory.
constexpr uint64_t kMaxFolderFileSize = uint64_t{256} << 20;
// No index.json that vestrel-export writes comes near this either (a few
// hundred bytes a costume); a larger one is refused before it is read,
// since its parsed tree would take many times its size in memory.
constexpr uint64_t kMaxIndexJsonSize = uint64_t{64} << 20;
// The most bytes of the file name that the import reads: kMaxIndexJsonSize
// for index.json, kMaxFolderFileSize for an image.
uint64_t folder_file_limit(const std::string &name);
// The refusal of the file name, of size bytes, over its limit.
std::string folder_file_too_large(const std::string &name, uint64_t size);

// The files of a folder, read on demand.
class FolderFiles {
public:
    virtual ~FolderFiles() = default;
    // The whole of the file named name (one of the names listed), at most
    // max_size bytes. False with the reason.
    virtual bool read(const std::string &name, uint64_t max_size, std::vector<uint8_t> &bytes, std::string &reason) = 0;
};

// The files of a folder handed over in memory, each listed first with the
// size its container gives it (the web page's zip of changes: the sizes
// come from the zip's directory, the bytes from unpacking it). A file
// listed over its limit is refused by that size, unread; one whose bytes
// are not the size listed is refused too, since an archive that misstates
// a size (a small size for a file that unpacks to gigabytes) is not to be
// trusted for its contents either.
class ListedFiles : public FolderFiles {
public:
    // Lists a file of size bytes; true when the import will read it, so
    // that its bytes are to be handed over (a file the import reads, not
    // over its limit).
    bool list(const std::string &name, uint64_t size);
    void hand_over(const std::string &name, std::vector<uint8_t> bytes) { contents_[name] = std::move(bytes); }
    const std::vector<std::string> &names() const { return names_; }
    bool read(const std::string &name, uint64_t max_size, std::vector<uint8_t> &bytes, std::string &reason) override;

private:
    std::vector<std::string> names_;
    std::map<std::string, uint64_t> sizes_;
    std::map<std::string, std::vector<uint8_t>> contents_;
};

// True when a folder's import reads the file of that name: an image named
// as the exporter names its PNG files, a costume's sheet or its frame data
// (c<costume>_sheet.png, c<costume>_sheet.json), or index.json.
bool folder_reads(const std::string &name);

// What a folder holds for an import.
struct FolderContents {
    std::vector<ImageSubmission> images;  // read, by costume, table and slot
    // The costumes' sheets, by costume, each with its frame data when the
    // folder has it; cut into images by cut_folder_sheets.
    std::vector<SheetSubmission> sheets;
    ImageOffsets offsets;                 // from index.json
    RecordedSource source;                // the file index.json says they come from
    // To be said before anything else, one line each without "warning: ":
    // names that look meant as images but are not read, PCX images not
    // read, and then the import's own warnings (an index.json that names
    // no source).
    std::vector<std::string> warnings;
    // When the folder or its import is refused: one line each, naming the
    // image or index.json.
    std::vector<std::string> refusals;
    // Refused because the folder holds no image to put back (its only
    // refusal then says so).
    bool no_images = false;
};

// Reads the folder whose files are names (no subfolders; folder_name for
// messages): its images and index.json. False when anything is refused.
bool read_folder(const std::string &folder_name, const std::vector<std::string> &names, FolderFiles &files,
                 FolderContents &contents);

// The folder's sheets (read_folder) cut into the images of their frames,
// appended to its images, by the costumes of document, the file as opened
// that they go into (options.source: index.json's). Images from another
// file are left to the import, which refuses them or, with other_file,
// takes them. False when a sheet is refused (a line each in refusals).
bool cut_folder_sheets(const Document &document, const ImportOptions &options, FolderContents &contents);

// read_folder and cut_folder_sheets, then its images put into a copy of document, with their
// offsets, checked to come from it by their source (options gives the
// transparent entry and other_file). True when imported; the import's
// warnings and refusals are added to the contents'.
bool import_folder(const Document &document, const std::string &folder_name, const std::vector<std::string> &names,
                   FolderFiles &files, ImportOptions options, FolderContents &contents, ImportResult &result);
