// A run's files kept in memory by name, for tests of what an export
// writes: nothing in the way, every file taken.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "export/export_run.h"

class KeptFiles : public OutputWriter {
public:
    bool exists(const std::string &) const override { return false; }
    bool prepare(Error &) override { return true; }
    bool write(const std::string &name, const std::vector<uint8_t> &bytes, Error &) override {
        files[name] = bytes;
        return true;
    }
    std::string where(const std::string &name) const override { return name; }
    std::map<std::string, std::vector<uint8_t>> files;
};
