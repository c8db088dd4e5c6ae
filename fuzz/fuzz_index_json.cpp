// Fuzz target: index.json as vestrel-import reads it.
//
// The input is the text of an index.json. It goes into a folder that is
// otherwise what vestrel-export writes of the importer's fixture file
// (folder_fixture.h: the first PNG image of each costume, unchanged; no
// sheets, which fuzz_folder's seeds hold), and the folder is put into that file as vestrel-import and
// the page's "Apply changes" do: read_folder reads the offsets, the
// source's name and identity and the name of an edited file (and whatever
// else the importer comes to read of index.json), then the document's import
// checks the source and puts the images back at those offsets. Real images
// take the import past the reading to its checks of the offsets and the
// source, and to the new file's own check.
//
// The checks are import_and_check's: a refusal has its reasons and no
// file, an accepted import holds the offsets asked for and takes the same
// folder again without a change.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "core/file_names.h"
#include "folder_check.h"
#include "fuzz_support.h"
#include "import_fixture.h"

namespace {

struct Fixture {
    Document document = fixture_document();
    std::vector<uint8_t> masked = lecb::mask(import_fixture_file());
    std::vector<FolderFile> files = fixture_export(false);
    size_t index_at = 0;  // index.json among the files
};

Fixture &fixture() {
    static Fixture *f = [] {
        auto *x = new Fixture;
        // One image of each costume: every check of the offsets and the
        // source is reached with one, and each image costs a PNG read in
        // each import.
        std::set<int> costumes;
        std::erase_if(x->files, [&](const FolderFile &file) {
            int costume = 0, table = 0, slot = 0;
            return parse_image_file_name(file.name, "png", costume, table, slot) && !costumes.insert(costume).second;
        });
        while (x->index_at < x->files.size() && x->files[x->index_at].name != "index.json") ++x->index_at;
        if (x->index_at == x->files.size()) __builtin_trap();
        return x;
    }();
    return *f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Fixture &f = fixture();
    std::vector<uint8_t> &index = f.files[f.index_at].bytes;
    index.assign(data, data + size);
    import_and_check(f.document, f.masked, f.files);
    return 0;
}
