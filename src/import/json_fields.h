// The fields of the JSON documents that vestrel-export writes beside its
// images and that the import reads back (index.json, a sheet's data): text
// a user may have edited, so every field is checked before it is used and
// a refusal names it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// What a JSON value is, for a message: "a string", "1.5", "null".
std::string json_kind(const nlohmann::json &value);

// Reads the integer member key of object within [low, high]. False with
// the reason, naming the field, when it is missing, no whole number or
// out of range.
bool read_field(const nlohmann::json &object, const char *key, long low, long high, long &value, std::string &reason);

// Parses text into doc. False with the reason when it is no JSON document:
// "not a JSON document: line 14, column 5: syntax error while parsing
// value - ...", the line and column where reading stopped.
bool parse_json_document(const std::string &text, nlohmann::json &doc, std::string &reason);
