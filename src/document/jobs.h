// The jobs a front end asks of the document layer, each one call from
// start to end: export the costumes of a file, export the changes between
// two files, list a file, make its thumbnail, import a folder of images
// into it, apply a folder of changes to the page's edits. A job opens,
// surveys and runs in the order the programs have always done, and tells
// its progress and messages through what its caller gives: the run's
// OutputWriter and ExportLog, a progress callback. What stops a job
// before its work comes back in its JobResult, for the front end to say in
// its own words (vestrel-export names the file, or calls a costume number
// not in it a usage error; the page shows the reason).
//
//     FolderWriter out("out");
//     const JobResult r = export_file("game.lec", options, "out", out, log);
//
// jobs.cpp holds what the web page's module calls too, in steps, without
// a thread or the file system; jobs_files.cpp the jobs on files by path,
// whose exports run options.jobs workers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "document/document.h"
#include "document/image_folder.h"
#include "encoders/json_type.h"

class Edits;

// Why a job stopped before its work; its reason is JobResult::error.
enum class JobStop : uint8_t {
    None,
    Open,       // a file could not be opened (JobResult::file names it)
    Selection,  // a costume number asked for is not in the file
    Changes,    // the edited file's costumes differ from the original's in more than their pictures
    Folder,     // the folder of images could not be listed
};

struct JobResult {
    // The exit status: 0, or 1 when anything failed (each failure of the
    // work told to the log) or the job stopped.
    int status = 0;
    JobStop stop = JobStop::None;
    std::string file;  // the file that could not be opened, as given
    Error error;       // why the job stopped
};

// --- Jobs the programs and the page share (jobs.cpp). ---

// --changes: keeps in edited's survey, of the costumes ranges select,
// only the images that differ from original's (Document::keep_changes_from).
// Stops at Selection or Changes.
JobResult take_changes(const Document &original, Document &edited, const CostumeRanges &ranges);

// The changes taken, written as vestrel-export --changes writes them
// (index.json names original as their source), into out (folder as the
// messages name it), the run's steps one after another in this thread.
// The run's exit status.
int export_changes(const Document &edited, const Document &original, const ExportOptions &options,
                   const std::string &folder, OutputWriter &out, ExportLog &log);

// A folder of changes (the files of a zip the page read, names and files
// as read_folder takes them) put into edits as one step, as vestrel-import
// puts a folder into the file they were exported from (options gives the
// transparent entry; the source is index.json's). images: the names of the
// folder's images read; contents: its warnings, and its refusals when it
// is refused. False, with the refusals one a line (or the import's) in
// error; warnings: what the import said but did not stop it.
bool apply_folder(Edits &edits, const std::string &folder_name, const std::vector<std::string> &names,
                  FolderFiles &files, ImportOptions options, FolderContents &contents,
                  std::vector<std::string> &images, std::vector<std::string> &warnings, Error &error);

// --- Jobs on files by path, for the command-line programs
// (jobs_files.cpp). ---

// vestrel-export FILE: the file at path opened and the costumes
// options.costumes selects surveyed; each selected costume that cannot be
// read told to log; then exported into out (folder as index.json and the
// messages name it) by options.jobs workers, progress(n) counting the
// costumes done. Stops at Open or Selection.
JobResult export_file(const std::string &path, const ExportOptions &options, const std::string &folder,
                      OutputWriter &out, ExportLog &log, const std::function<void(long)> &progress = {});

// --list: the listing of the costumes ranges select, each costume's image
// space measured, into json when as_json (--json), else into text; each
// selected costume that cannot be read told to log, and the status 1.
// Stops at Open or Selection.
JobResult list_file(const std::string &path, const CostumeRanges &ranges, bool as_json, ExportLog &log,
                    std::string &text, Json &json);

// The costumes ranges select in all the files, for a run's progress: each
// file opened and its index read, then released, so that it holds one file
// at a time. A file that cannot be opened, or that lacks a costume asked
// for, counts none (its job says why).
long count_selected(const std::vector<std::string> &paths, const CostumeRanges &ranges);

// vestrel-export --changes ORIGINAL EDITED: both files opened, the changes
// taken (take_changes) and exported into out by options.jobs workers.
// Stops at Open, Selection or Changes.
JobResult export_changes(const std::string &original, const std::string &edited, const ExportOptions &options,
                         const std::string &folder, OutputWriter &out, ExportLog &log);

// vestrel-thumbnailer: the thumbnail of the file at path
// (Document::thumbnail), size pixels on its longer side, as PNG bytes.
// False with the reason: the file cannot be opened or gives no picture.
bool file_thumbnail(const std::string &path, uint32_t size, std::vector<uint8_t> &png, Error &error);

// vestrel-import FILE FOLDER: the images of the folder on disk at folder
// (folder_name in messages) put into a copy of the file at path
// (import_folder): status 0 with the new file in result, 1 when refused
// (the refusals in contents). Stops at Open or Folder (the folder is
// none, or cannot be listed).
JobResult import_folder_files(const std::string &path, const std::string &folder, const std::string &folder_name,
                              const ImportOptions &options, FolderContents &contents, ImportResult &result);
