/*
 * Builds the fixture folder in memory by opening the masked fixture file as a document, surveying
 * it and running its export into a writer that appends each written file to a vector. parse_folder
 * and frame_folder turn such a vector into the one-input framing and back. MemoryFolder serves
 * read_folder's reads from the same vector, borrowed by reference, so the vector must outlive it.
 * Any set-up failure aborts rather than trapping, so it is never taken for a finding.
 */
#include "folder_fixture.h"

#include <algorithm>
#include <cstdlib>

#include "import_fixture.h"

namespace {

// The pixel cap of the document: as fuzz_import's, far above the
// fixture's costumes.
constexpr uint64_t kFolderPixelCap = uint64_t{1} << 14;

// Keeps every written file as readable, in write order; exists answers false, so the export never
// meets an existing file.
class Collect : public OutputWriter {
public:
    explicit Collect(std::vector<FolderFile> &files) : files_(files) {}
    bool exists(const std::string &) const override { return false; }
    bool prepare(Error &) override { return true; }
    bool write(const std::string &name, const std::vector<uint8_t> &bytes, Error &) override {
        files_.push_back({name, bytes, true});
        return true;
    }
    std::string where(const std::string &name) const override { return name; }

private:
    std::vector<FolderFile> &files_;
};

// The fixture's export cannot fail: a failure here is a fault of the
// target's set-up, not a finding in its input.
class AbortOnFailure : public ExportLog {
public:
    void failure(int, const std::string &) override { std::abort(); }
    void summary(const std::string &) override {}
};

}  // namespace

Document fixture_document() {
    const lecb::Bytes masked = lecb::mask(import_fixture_file());
    Document document{Limits{kFolderPixelCap}};
    Error error;
    // The document is returned unsurveyed; fixture_export surveys its own copy.
    if (!document.adopt(copy_to_buffer(masked.data(), masked.size()), masked.size(), kFolderFixtureName, error)) {
        std::abort();
    }
    return document;
}

std::vector<FolderFile> fixture_export(bool sheets) {
    Document document = fixture_document();
    Error error;
    if (!document.survey({}, error, SpaceSurvey::Skip)) std::abort();
    ExportOptions options;
    options.files = {kFolderFixtureName};
    options.sheet = sheets;
    options.quiet = true;
    std::vector<FolderFile> files;
    Collect out(files);
    AbortOnFailure log;
    // The export is driven step by step: start, next until done, then finish must return 0.
    DocumentExport run(document, options, "out", out, log);
    if (!run.start()) std::abort();
    while (!run.done()) run.next();
    if (run.finish() != 0) std::abort();
    return files;
}

std::vector<FolderFile> parse_folder(const uint8_t *data, size_t size) {
    std::vector<FolderFile> files;
    size_t at = 0;
    while (at < size) {
        FolderFile file;
        while (at < size && data[at] != 0) file.name.push_back(char(data[at++]));
        // When the name runs to the input's end, at passes size here, the length stays 0 and the
        // file ends with a name and no contents.
        ++at;  // the zero byte
        size_t length = 0;
        // Little-endian: bytes 0x05 0x01 give 261. Contents cut short by the input's end are taken
        // as far as they go.
        if (at + 2 <= size) length = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (length == kFolderUnreadable) {
            file.readable = false;
        } else if (at < size) {
            const size_t n = std::min(length, size - at);
            file.bytes.assign(data + at, data + at + n);
            at += n;
        }
        files.push_back(std::move(file));
    }
    return files;
}

lecb::Bytes frame_folder(const std::vector<FolderFile> &files) {
    lecb::Bytes out;
    for (const FolderFile &f : files) {
        out.insert(out.end(), f.name.begin(), f.name.end());
        out.push_back(0);
        const size_t length = f.readable ? f.bytes.size() : kFolderUnreadable;
        // A readable file of 65,535 bytes or more cannot be framed: its length would read as
        // unreadable or lose its high bits.
        if (f.readable && length >= kFolderUnreadable) std::abort();
        out.push_back(uint8_t(length));
        out.push_back(uint8_t(length >> 8));
        if (f.readable) out.insert(out.end(), f.bytes.begin(), f.bytes.end());
    }
    return out;
}

bool MemoryFolder::read(const std::string &name, uint64_t max_size, std::vector<uint8_t> &bytes,
                        std::string &reason) {
    // Only the first file of a name is read, as the framing's rule for duplicates says.
    for (const FolderFile &f : files_) {
        if (f.name != name) continue;
        if (!f.readable) {
            reason = kFolderUnreadableReason;
            return false;
        }
        // A file over max_size is refused by its size before any copy.
        if (f.bytes.size() > max_size) {
            reason = folder_file_too_large(name, f.bytes.size());
            return false;
        }
        bytes = f.bytes;
        return true;
    }
    // read_folder asks only for names it was given.
    __builtin_trap();
}

std::vector<std::string> MemoryFolder::names() const {
    std::vector<std::string> names;
    for (const FolderFile &f : files_) names.push_back(f.name);
    return names;
}
