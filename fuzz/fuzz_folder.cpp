// Fuzz target: a folder of changes, any names and any contents.
//
// The input is a folder's files, each a name and its bytes
// (folder_fixture.h), some listed but unreadable. They are put into the
// importer's fixture file as vestrel-import and the page's "Apply changes"
// do (import_folder): read_folder decides by name what is an image, a
// misnamed image, a PCX image, index.json (or any other file it comes to
// read), then the document's import reads the PNG images and puts them
// back. Before that, every file that begins as a PNG gets the CRC of each
// of its chunks set to the chunk's bytes (png_crcs.h).
//
// The checks are import_and_check's: a refusal has its reasons and no
// file; what was read is what the folder holds under the names an image is
// read under; an accepted import holds the offsets asked for and takes the
// same folder again without a change.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "folder_check.h"
#include "fuzz_support.h"
#include "import_fixture.h"
#include "png_crcs.h"

namespace {

constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Fixture {
    Document document = fixture_document();
    std::vector<uint8_t> masked = lecb::mask(import_fixture_file());
};

const Fixture &fixture() {
    static const Fixture *f = [] {
        auto *x = new Fixture;
        return x;
    }();
    return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const Fixture &f = fixture();
    std::vector<FolderFile> files = parse_folder(data, size);
    for (FolderFile &file : files) {
        if (file.bytes.size() >= sizeof kPngSignature &&
            std::memcmp(file.bytes.data(), kPngSignature, sizeof kPngSignature) == 0) {
            fix_png_crcs(file.bytes);
        }
    }
    import_and_check(f.document, f.masked, files);
    return 0;
}
