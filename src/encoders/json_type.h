// The type of the exporter's JSON documents, declared without the JSON
// library's definitions. A header that only names the type includes this
// one; the files that build or print documents include json_text.h, so
// that the library's large header is compiled where it is used and not in
// every file that reaches a declaration (the viewer's, for one).
#pragma once

#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::ordered_json;
