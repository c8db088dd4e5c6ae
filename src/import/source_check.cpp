/*
 * Reads what an index.json records of its source file and turns a mismatch with the file being
 * imported into text. read_recorded_source fills a RecordedSource from the JSON.
 * other_file_refusal and other_file_cause compare its identity with the target file's and return
 * empty text when the identities match or none was recorded. unchecked_source_warning and
 * other_file_sentence build their text from the same record.
 */
#include "import/source_check.h"

#include <nlohmann/json.hpp>

namespace {

// 64 hexadecimal digits, written in lower case.
bool read_digest(std::string text, std::string &digest) {
    if (text.size() != 64) return false;
    for (char &c : text) {
        // Upper-case digits are folded to lower case, so "AB…" and "ab…" give the same stored
        // digest.
        if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    // The digest is written only once all 64 characters pass; a refused text leaves the caller's
    // digest as it was.
    digest = text;
    return true;
}

}  // namespace

bool read_recorded_source(const std::string &json_text, RecordedSource &source, std::string &reason) {
    // The record is reset first, so nothing from an earlier read survives, and it is marked read
    // even when the text does not parse.
    source = RecordedSource{};
    source.read = true;
    // Parsing without exceptions: malformed text gives a discarded value, which is not an object.
    const nlohmann::json doc = nlohmann::json::parse(json_text, nullptr, false);
    if (!doc.is_object()) return true;  // read_image_offsets names what is wrong with it
    if (const auto name = doc.find("source"); name != doc.end() && name->is_string()) source.file = *name;
    if (const auto edited = doc.find("edited"); edited != doc.end() && edited->is_object()) {
        const auto name = edited->find("file");
        if (name != edited->end() && name->is_string()) source.edited_file = *name;
    }
    const auto identity = doc.find("source_identity");
    if (identity == doc.end()) return true;
    const auto size = identity->is_object() ? identity->find("size") : identity->end();
    const auto sha = identity->is_object() ? identity->find("sha256") : identity->end();
    // Only an unsigned integer size passes: "size": -5 or "size": 5.5 is refused along with a bad
    // digest.
    if (!identity->is_object() || size == identity->end() || !size->is_number_unsigned() || sha == identity->end() ||
        !sha->is_string() || !read_digest(sha->get<std::string>(), source.identity.sha256)) {
        reason = "\"source_identity\" is not the size and SHA-256 of a file, as vestrel-export writes them";
        return false;
    }
    source.identity.size = size->get<uint64_t>();
    // identified is set only here, so a refused identity leaves it false.
    source.identified = true;
    return true;
}

namespace {
// What the images of another file would do.
constexpr const char *kOtherFileHarm = "they would replace its images with another file's";
std::string recorded_name(const RecordedSource &recorded) {
    return recorded.file.empty() ? std::string("a LEC file") : recorded.file;
}
}  // namespace

std::string other_file_refusal(const RecordedSource &recorded, const std::string &file, const FileIdentity &identity) {
    if (!recorded.identified || recorded.identity == identity) return {};
    return "the images were exported from " + recorded_name(recorded) + " (" + identity_text(recorded.identity) +
           "), not from " + file + " (" + identity_text(identity) + "): " + kOtherFileHarm;
}

std::string other_file_cause(const RecordedSource &recorded, const std::string &file, const FileIdentity &identity) {
    if (!recorded.identified || recorded.identity == identity) return {};
    return "the images were exported from " + recorded_name(recorded) + ", not from " + file;
}

std::string unchecked_source_warning(const RecordedSource &recorded, const std::string &file) {
    const std::string unchecked = ": its images are not checked to come from " + file;
    if (recorded.read && !recorded.identified) {
        return "index.json does not say which file it was exported from (an older export)" + unchecked;
    }
    // Without index.json images of any file go in wherever their colours fit.
    if (recorded.folder && !recorded.read) return "the folder has no index.json, which says which file it was exported from" + unchecked;
    return {};
}

// Unlike the other builders, this one never checks the identity and always returns the sentence.
std::string other_file_sentence(const RecordedSource &recorded, const std::string &file) {
    return "The images were exported from " + recorded_name(recorded) + ", not from " + file + ": " + kOtherFileHarm +
           ".";
}
