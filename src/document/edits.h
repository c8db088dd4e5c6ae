// The edits of one opened file: images replaced in it, one at a time or a
// folder at once, each undoable, and the new file they make.
//
// Each replacement costs what the costume it changes costs, not what the
// file does: the costume is imported anew from the file as opened with
// every image put into it so far (so the bytes are those vestrel-import
// writes from one folder of all the replacements, whatever their order),
// written into a working copy of the file made once, checked, and its
// survey entry taken again. The whole new file is checked once, when it
// is saved (check_new_file).
//
// A refusal leaves everything as it was and counts against the file as
// edited so far: the bytes free are those left by the replacements
// before, and it names the image refused, not those put in before.
//
//     Edits edits(original);                  // surveyed whole; outlives edits
//     edits.replace(image, options, error);  // false: error says why
//     edits.undo();
//     edits.save(bytes, error);              // masked, as vestrel-import writes it
//
// A value its caller owns; it moves, it is not copied (its working copy is
// the size of the file).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/error.h"
#include "document/document.h"
#include "import/costume_import.h"

class Edits {
public:
    // original must be surveyed whole and outlive the edits; it is never
    // changed.
    explicit Edits(const Document &original);
    Edits(Edits &&) = default;
    Edits &operator=(Edits &&) = default;

    // Puts image into its slot (a second image for a slot takes the
    // first's place), fully transparent pixels taking options.transparent.
    // False, with the refusals one a line in error, and nothing changed.
    bool replace(ImageSubmission image, const ImportOptions &options, Error &error);
    // Puts a folder's images and offsets in at once, as one step that one
    // undo takes back; options.source is checked against the file as
    // opened. warnings: what the import said but did not stop it.
    bool put_in(std::vector<ImageSubmission> images, const ImageOffsets &offsets, const ImportOptions &options,
                std::vector<std::string> &warnings, Error &error);

    // Takes the last step back (repeatable back to the file as opened):
    // the costumes it changed get their bytes, images and survey entries
    // back. False when there is nothing to undo.
    bool undo();
    int steps() const { return int(steps_.size()); }
    // The costumes the last step changed (or the last undo gave back).
    const std::vector<int> &last_costumes() const { return last_costumes_; }

    // The images replaced, one per slot.
    int replaced() const { return int(images_.size()); }
    bool changed() const { return !images_.empty(); }
    // What the replacements changed, as vestrel-import says it
    // (import_summary): each changed costume's images and image space.
    ImportResult summary() const;
    // Costume n's image bytes used and capacity as edited (its survey entry).
    ImportResult::CostumeSpace space(int n) const;

    // The file as opened.
    const Document &original() const { return *original_; }
    // The file as edited: the original until the first replacement, then
    // the working copy, with its survey kept up to date.
    const Document &document() const { return working_.is_open() ? working_ : *original_; }
    // The same, for decoding (which keeps the last costume decoded).
    Document &document_to_decode() { return working_.is_open() ? working_ : const_cast<Document &>(*original_); }

    // The new file, masked as on disk, after the check of the whole file;
    // false, with the reason, when it fails the check or no image was
    // replaced.
    bool save(std::vector<uint8_t> &masked, Error &error) const;

    // What `vestrel-export --changes ORIGINAL EDITED` writes of these
    // edits, with options, into folder through out: the exit status (0
    // when every file was written).
    int write_changes(const ExportOptions &options, const std::string &folder, OutputWriter &out, ExportLog &log);

private:
    using SlotKey = std::tuple<int, int, int>;
    // What the edits made of one costume.
    struct CostumeEdit {
        ImportResult result;  // its part of the summary
        std::vector<ByteRange> written;
        std::vector<std::unique_ptr<ImageChange>> changes;  // the new images, for the check
        ExpectedImages slots;
    };
    // What one step changed, to take it back.
    struct Step {
        std::vector<std::pair<int, std::vector<uint8_t>>> blocks;  // each costume's block bytes before
        std::map<int, std::optional<CostumeEdit>> costumes;      // and its edit before
        std::map<SlotKey, std::optional<ImageSubmission>> images;
        std::map<SlotKey, int> transparent;  // of the images before
        std::map<SlotKey, std::optional<std::pair<int16_t, int16_t>>> offsets;
    };

    bool put(std::vector<ImageSubmission> images, const ImageOffsets &offsets, const ImportOptions &options,
             std::vector<std::string> &warnings, Error &error);
    std::pair<size_t, size_t> block_of(int n) const;  // position and length
    void resurvey(int n);

    const Document *original_;
    Document working_;                             // the file as edited; open from the first replacement
    std::map<SlotKey, ImageSubmission> images_;    // the images replaced, by slot
    std::map<SlotKey, int> transparent_;           // the transparent entry each was put in with
    ImageOffsets offsets_;                         // new offsets, from a folder's index.json
    std::map<int, CostumeEdit> costumes_;          // by costume
    std::vector<Step> steps_;
    std::vector<int> last_costumes_;
};
