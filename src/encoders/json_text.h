// The exporter's JSON documents, through nlohmann's JSON library; ordered
// objects keep the documented order of the keys.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "encoders/json_type.h"

// A document as text: two-space indents, a final line feed, and bytes that
// are not UTF-8 (a file name can hold anything) replaced by U+FFFD, so that
// the document stays valid.
inline std::string json_text(const Json &document) {
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
