// Walking input folders for a batch, and placing each output in a mirror
// of the tree under an output folder.
//
// How the walk treats what it meets:
//   - folders are walked depth first, entries in byte order of their names,
//     so a batch runs and reports in the same order on every machine;
//   - symbolic links (to files or to folders) met inside a tree are not
//     followed but reported: following them could leave the tree, visit a
//     file twice, or loop. A path named by the user is taken as given;
//   - a chosen name that is not a regular file (a FIFO, a device, a
//     socket) is reported and skipped: opening a FIFO would wait for a
//     writer and stall the batch;
//   - the output folder is not walked when it lies inside an input tree, so
//     a second run does not take the first run's outputs for inputs;
//   - a folder that cannot be read is reported as a failure and the walk
//     goes on with the rest.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ewphost {

struct WalkedFile {
  std::string path;     // UTF-8, the root joined with `relative`
  std::string relative; // UTF-8, below the root, '/'-separated
};

struct WalkNote {
  std::string path;
  std::string reason;
  bool failure = false; // something could not be read (not a choice of the walk)
};

struct WalkResult {
  std::vector<WalkedFile> files;
  std::vector<WalkNote> notes;
};

// The files below the folder `root` whose names match `pattern`
// (glob_match.h), in walk order, skipping the folder `exclude` if given.
WalkResult WalkTree(const std::string &root, std::string_view pattern,
                    const std::optional<std::filesystem::path> &exclude);

// Where the output for `relative` goes under `outDir`: the same folders,
// the file's extension replaced by `extension` (with its dot).
std::string MirroredPath(const std::string &outDir, const std::string &relative,
                         std::string_view extension);

// Makes the folders between `outDir` (which must exist) and the file
// `target` below it. Refuses, with the reason in *error, a component that
// exists but is a symbolic link or not a folder, so that nothing is ever
// written through a link out of the tree.
bool MakeMirroredFolders(const std::string &outDir, const std::string &target, std::string *error);

} // namespace ewphost
