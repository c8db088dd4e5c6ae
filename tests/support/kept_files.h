// A run's files and messages kept in memory, for tests of what an export
// writes and tells: nothing in the way, every file taken.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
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

// Every file of a run in the order written; written from several workers
// at once.
class FilesInOrder : public OutputWriter {
public:
    bool exists(const std::string &) const override { return false; }
    bool prepare(Error &) override { return true; }
    bool write(const std::string &name, const std::vector<uint8_t> &bytes, Error &) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        written.emplace_back(name, bytes);
        return true;
    }
    std::string where(const std::string &name) const override { return name; }
    std::map<std::string, std::vector<uint8_t>> by_name() const {
        return std::map<std::string, std::vector<uint8_t>>(written.begin(), written.end());
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> written;

private:
    std::mutex mutex_;
};

// What a run tells (from its own thread), one line each: "costume:
// message" for a failure, then the summary line as it is.
class LogLines : public ExportLog {
public:
    void failure(int costume, const std::string &message) override {
        lines.push_back(std::to_string(costume) + ": " + message);
    }
    void summary(const std::string &line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};
