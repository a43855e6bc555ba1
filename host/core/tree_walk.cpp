/*
 * Lists the files of an input tree, using a stack of folders instead of recursion, and prepares
 * the matching places under an output folder. The relative path that WalkTree builds for a file
 * leaves out the root, so MirroredPath can join it to another folder; the joined path is the
 * target MakeMirroredFolders takes. Entry types are read with symlink_status, so a link shows as a
 * link and not as what it points to.
 */
#include "host/core/tree_walk.h"

#include <algorithm>
#include <system_error>

#include "host/core/glob_match.h"
#include "host/core/utf8_path.h"

namespace fs = std::filesystem;

namespace ewphost {

namespace {

constexpr std::string_view kSymlinkNote = "symbolic link, not followed";
// A FIFO would block the batch until something writes to it, and a device
// or socket is no document kept on a disk.
constexpr std::string_view kNotRegularNote = "not a regular file, skipped";
constexpr char kSeparator = '/';

struct Pending {
  fs::path dir;
  std::string relative; // of dir, empty for the root
};

std::string Join(const std::string &relative, const std::string &name) {
  return relative.empty() ? name : relative + kSeparator + name;
}

bool IsExcluded(const fs::path &dir, const std::optional<fs::path> &exclude) {
  if (!exclude)
    return false;
  std::error_code ec;
  // Compares the folders themselves and not their spelling, so "out" and "./out" match. On an
  // error, such as an output folder that does not exist yet, the answer is false and the folder is
  // walked.
  return fs::equivalent(dir, *exclude, ec);
}

} // namespace

WalkResult WalkTree(const std::string &root, std::string_view pattern,
                    const std::optional<fs::path> &exclude) {
  WalkResult result;
  std::vector<Pending> stack{{PathFromUtf8(root), {}}};
  while (!stack.empty()) {
    // Moved out and popped first: the pushes below can move the stack's storage, which would leave
    // a reference into it dangling.
    Pending here = std::move(stack.back());
    stack.pop_back();
    struct Entry {
      std::string name;
      fs::path path;
      fs::file_status status;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(here.dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code sec;
      const fs::file_status st = it->symlink_status(sec);
      entries.push_back({Utf8FromPath(it->path().filename()), it->path(), st});
    }
    // An error part way through the listing drops the entries read so far too: the folder gives
    // one failure note and no files.
    if (ec) {
      result.notes.push_back({Utf8FromPath(here.dir), "cannot read folder: " + ec.message(), true});
      continue;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry &a, const Entry &b) { return a.name < b.name; });
    // Folders go on the stack in reverse so that they come off in order,
    // after this folder's files.
    std::vector<Pending> folders;
    for (const Entry &e : entries) {
      const std::string relative = Join(here.relative, e.name);
      if (fs::is_symlink(e.status)) {
        result.notes.push_back({Utf8FromPath(e.path), std::string(kSymlinkNote), false});
      } else if (fs::is_directory(e.status)) {
        if (!IsExcluded(e.path, exclude))
          folders.push_back({e.path, relative});
      } else if (GlobMatch(pattern, e.name)) {
        // Tested after the pattern, so that a socket or device nobody asked for gets no note.
        if (fs::is_regular_file(e.status))
          result.files.push_back({Utf8FromPath(e.path), relative});
        else
          result.notes.push_back({Utf8FromPath(e.path), std::string(kNotRegularNote), false});
      }
    }
    // Subfolders a and b are pushed as b, a: a comes off first, and its whole subtree is walked
    // before b.
    std::reverse(folders.begin(), folders.end());
    for (Pending &f : folders)
      stack.push_back(std::move(f));
  }
  return result;
}

std::string MirroredPath(const std::string &outDir, const std::string &relative,
                         std::string_view extension) {
  fs::path out = PathFromUtf8(outDir) / PathFromUtf8(relative);
  // Replaces the last extension alone: "a/b.v1.old" with ".txt" gives "a/b.v1.txt".
  out.replace_extension(PathFromUtf8(extension));
  return Utf8FromPath(out);
}

bool MakeMirroredFolders(const std::string &outDir, const std::string &target, std::string *error) {
  const fs::path base = PathFromUtf8(outDir);
  // For the base "out" and the target "out/a/b/c.txt" this is "a/b", the folders that may have to
  // be made.
  const fs::path below = PathFromUtf8(target).lexically_relative(base).parent_path();
  fs::path at = base;
  for (const fs::path &part : below) {
    if (part == "." || part.empty())
      continue;
    if (part == "..") {
      *error = "would leave the output folder";
      return false;
    }
    at /= part;
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(at, ec);
    if (fs::is_symlink(st)) {
      *error = Utf8FromPath(at) + " is a symbolic link; not written through";
      return false;
    }
    if (fs::exists(st)) {
      if (!fs::is_directory(st)) {
        *error = Utf8FromPath(at) + " is not a folder";
        return false;
      }
      continue;
    }
    // False without an error means that the folder has appeared since the test above, made by
    // another thread or process, which is no failure.
    if (!fs::create_directory(at, ec) && ec) {
      *error = "cannot make folder " + Utf8FromPath(at) + ": " + ec.message();
      return false;
    }
  }
  return true;
}

} // namespace ewphost
