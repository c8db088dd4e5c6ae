// A folder of changes for the folder targets (fuzz_index_json,
// fuzz_folder) and their seeds: the files vestrel-export writes of the
// importer's fixture file (import_fixture.h), made in memory by the
// document's own export, and the framing of a folder as one input.
//
// A folder as one input is a run of files, each
//
//   its name, then a zero byte; two bytes, little-endian, of its length;
//   then that many bytes of its contents (fewer when the input ends first)
//
// A length of kFolderUnreadable stands for a file that is listed but
// cannot be read (a zip entry that does not inflate, a file taken away
// between the listing and the read): it has no contents. A name may come
// twice, as in a zip archive; the first file of the name is the one read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/image_folder.h"
#include "lec_builder.h"

struct FolderFile {
    std::string name;
    std::vector<uint8_t> bytes;
    bool readable = true;
};

constexpr uint16_t kFolderUnreadable = 0xFFFF;
// The fixture file's name, as index.json records it.
constexpr const char *kFolderFixtureName = "fixture.lec";
// The reason of a file that cannot be read.
constexpr const char *kFolderUnreadableReason = "cannot read the file";

// The folder that vestrel-export writes of the fixture file: its PNG
// images, index.json and, with sheets, each costume's c<N>_sheet.png and
// c<N>_sheet.json; in the order written.
std::vector<FolderFile> fixture_export(bool sheets);

// The fixture file opened as a document, under the targets' pixel cap.
Document fixture_document();

// The files of an input framed as above, and back.
std::vector<FolderFile> parse_folder(const uint8_t *data, size_t size);
lecb::Bytes frame_folder(const std::vector<FolderFile> &files);

// A folder's files read from memory (FolderFiles, image_folder.h).
class MemoryFolder : public FolderFiles {
public:
    explicit MemoryFolder(const std::vector<FolderFile> &files) : files_(files) {}
    bool read(const std::string &name, uint64_t max_size, std::vector<uint8_t> &bytes, std::string &reason) override;
    std::vector<std::string> names() const;

private:
    const std::vector<FolderFile> &files_;
};
