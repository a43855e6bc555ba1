// Walking input trees and mirroring them under an output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "host/core/tree_walk.h"
#include "host/core/utf8_path.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using ewphost::MakeMirroredFolders;
using ewphost::MirroredPath;
using ewphost::Utf8FromPath;
using ewphost::WalkTree;

// Keeps the order in which the walk gave the files, so comparing the result with a vector checks
// the order as well as the names.
std::vector<std::string> Relatives(const ewphost::WalkResult &r) {
  std::vector<std::string> out;
  for (const auto &f : r.files)
    out.push_back(f.relative);
  return out;
}

// Symbolic links need rights that a Windows account may lack.
bool TryLink(const fs::path &target, const fs::path &link, bool folder) {
  std::error_code ec;
  // Windows makes links to folders and links to files differently, so the caller has to say which
  // the target is. The error code overloads report a refusal instead of throwing, which lets a
  // test skip itself.
  if (folder)
    fs::create_directory_symlink(target, link, ec);
  else
    fs::create_symlink(target, link, ec);
  return !ec;
}

TEST(TreeWalk, FindsMatchingFilesInNameOrderFilesBeforeFolders) {
  ewptest::ScratchDir dir;
  for (const char *name : {"in/b/x.ewp", "in/a/x.ewp", "in/Z.EWP", "in/notes.txt",
                           "in/a/deep/er/y.ewp", "in/c.ewp"})
    ewptest::WriteContents(dir.path() / name, "doc");
  // A folder with nothing in it must give neither a file nor a note.
  fs::create_directories(dir.path() / "in/empty");
  const std::string root = Utf8FromPath(dir.path() / "in");
  const auto walked = WalkTree(root, "*.ewp", std::nullopt);
  // Each folder lists its own files before going down, so c.ewp precedes a/x.ewp. Z.EWP shows that
  // the pattern ignores case while the order does not: 'Z' sorts before 'c' by its code.
  EXPECT_EQ(Relatives(walked), (std::vector<std::string>{"Z.EWP", "c.ewp", "a/x.ewp",
                                                         "a/deep/er/y.ewp", "b/x.ewp"}));
  EXPECT_TRUE(walked.notes.empty());
  // Compares the files themselves, not the spelling of their paths, so separators may differ.
  for (const auto &f : walked.files)
    EXPECT_TRUE(fs::equivalent(ewphost::PathFromUtf8(f.path), dir.path() / ("in/" + f.relative)));
  // The five .ewp files and notes.txt; folders are not counted.
  EXPECT_EQ(WalkTree(root, "*", std::nullopt).files.size(), 6u);
}

TEST(TreeWalk, MirrorsEqualNamesInDifferentFoldersToDifferentOutputs) {
  const std::string out = "out";
  const std::string a = MirroredPath(out, "a/x.ewp", ".txt");
  const std::string b = MirroredPath(out, "b/x.ewp", ".txt");
  EXPECT_NE(a, b);
  // Compared as paths, since the separator in the string may differ by platform. Nothing here
  // touches the disk.
  EXPECT_EQ(ewphost::PathFromUtf8(a), fs::path("out") / "a" / "x.txt");
  // A name without an extension gets the new one appended; otherwise the old one is replaced,
  // whatever its case.
  EXPECT_EQ(ewphost::PathFromUtf8(MirroredPath(out, "noext", ".md")), fs::path("out") / "noext.md");
  EXPECT_EQ(ewphost::PathFromUtf8(MirroredPath(out, "r\xC3\xA9sum\xC3\xA9.EWP", ".html")),
            fs::path("out") / ewphost::PathFromUtf8("r\xC3\xA9sum\xC3\xA9.html"));
}

TEST(TreeWalk, LeavesOutTheOutputFolderInsideTheTree) {
  ewptest::ScratchDir dir;
  ewptest::WriteContents(dir.path() / "in/a.ewp", "doc");
  ewptest::WriteContents(dir.path() / "in/out/old.ewp", "an earlier run's copy");
  // The pattern takes every name, so only the excluded folder can keep old.ewp out. Without that,
  // a second run would convert the output of the first.
  const auto walked = WalkTree(Utf8FromPath(dir.path() / "in"), "*", dir.path() / "in/out");
  EXPECT_EQ(Relatives(walked), std::vector<std::string>{"a.ewp"});
}

TEST(TreeWalk, ReportsSymbolicLinksWithoutFollowingThem) {
  ewptest::ScratchDir dir;
  ewptest::WriteContents(dir.path() / "outside/secret.ewp", "doc");
  ewptest::WriteContents(dir.path() / "in/real.ewp", "doc");
  // A link to a folder, one to a file, and one back to the root, which a walk that followed links
  // would enter again and again.
  if (!TryLink(dir.path() / "outside", dir.path() / "in/linked-folder", true) ||
      !TryLink(dir.path() / "outside/secret.ewp", dir.path() / "in/linked.ewp", false) ||
      !TryLink(dir.path() / "in", dir.path() / "in/loop", true))
    GTEST_SKIP() << "cannot make symbolic links here";
  const auto walked = WalkTree(Utf8FromPath(dir.path() / "in"), "*", std::nullopt);
  EXPECT_EQ(Relatives(walked), std::vector<std::string>{"real.ewp"});
  ASSERT_EQ(walked.notes.size(), 3u);
  // A link passed over is noted, one note for each, but does not count as a failure.
  for (const auto &n : walked.notes) {
    EXPECT_FALSE(n.failure) << n.path;
    EXPECT_NE(n.reason.find("symbolic link"), std::string::npos) << n.reason;
  }
}

#if !defined(_WIN32)
TEST(TreeWalk, ReportsAndSkipsAChosenNameThatIsNotARegularFile) {
  ewptest::ScratchDir dir;
  ewptest::WriteContents(dir.path() / "in/real.ewp", "doc");
  // Opening a FIFO waits for a writer: taken, it would stall the batch.
  ASSERT_EQ(mkfifo((dir.path() / "in/pipe.ewp").c_str(), 0600), 0);
  // This one does not match the pattern, so it must leave no note: the single note below is for
  // pipe.ewp.
  ASSERT_EQ(mkfifo((dir.path() / "in/pipe.txt").c_str(), 0600), 0);
  const auto walked = WalkTree(Utf8FromPath(dir.path() / "in"), "*.ewp", std::nullopt);
  EXPECT_EQ(Relatives(walked), std::vector<std::string>{"real.ewp"});
  ASSERT_EQ(walked.notes.size(), 1u);
  EXPECT_FALSE(walked.notes[0].failure);
  EXPECT_NE(walked.notes[0].path.find("pipe.ewp"), std::string::npos) << walked.notes[0].path;
  EXPECT_NE(walked.notes[0].reason.find("not a regular file"), std::string::npos);
}
#endif

TEST(TreeWalk, ReportsAFolderItCannotReadAndGoesOn) {
  ewptest::ScratchDir dir;
  // A root that does not exist comes back as one failure note and no files.
  const auto missing = WalkTree(Utf8FromPath(dir.path() / "no-such-folder"), "*", std::nullopt);
  ASSERT_EQ(missing.notes.size(), 1u);
  EXPECT_TRUE(missing.notes[0].failure);
  EXPECT_TRUE(missing.files.empty());
#if !defined(_WIN32)
  ewptest::WriteContents(dir.path() / "in/a/locked/x.ewp", "doc");
  ewptest::WriteContents(dir.path() / "in/b.ewp", "doc");
  fs::permissions(dir.path() / "in/a/locked", fs::perms::none);
  std::error_code ec;
  // Mode bits do not stop a privileged user, so the test tries the folder itself. A refused open
  // gives the end iterator; a successful one does not, because x.ewp is inside.
  const bool readable = fs::directory_iterator(dir.path() / "in/a/locked", ec) != fs::directory_iterator();
  const auto walked = WalkTree(Utf8FromPath(dir.path() / "in"), "*", std::nullopt);
  // Restored before any check or skip can leave the test, since the tree cannot be deleted while
  // this folder is locked.
  fs::permissions(dir.path() / "in/a/locked", fs::perms::owner_all);
  if (readable)
    GTEST_SKIP() << "running with rights that read any folder";
  EXPECT_EQ(Relatives(walked), std::vector<std::string>{"b.ewp"});
  ASSERT_EQ(walked.notes.size(), 1u);
  EXPECT_TRUE(walked.notes[0].failure);
#endif
}

TEST(TreeWalk, MakesTheMirroredFoldersButNeverThroughALinkOrAFile) {
  ewptest::ScratchDir dir;
  fs::create_directories(dir.path() / "out");
  fs::create_directories(dir.path() / "elsewhere");
  const std::string out = Utf8FromPath(dir.path() / "out");
  std::string error;
  ASSERT_TRUE(MakeMirroredFolders(out, MirroredPath(out, "a/b/c/x.ewp", ".txt"), &error)) << error;
  EXPECT_TRUE(fs::is_directory(dir.path() / "out/a/b/c"));
  // Folders that already exist are accepted, and a file directly under the root needs none made.
  EXPECT_TRUE(MakeMirroredFolders(out, MirroredPath(out, "a/b/y.ewp", ".txt"), &error)) << error;
  EXPECT_TRUE(MakeMirroredFolders(out, MirroredPath(out, "top.ewp", ".txt"), &error)) << error;

  ewptest::WriteContents(dir.path() / "out/plain", "a file where a folder would go");
  EXPECT_FALSE(MakeMirroredFolders(out, MirroredPath(out, "plain/x.ewp", ".txt"), &error));
  EXPECT_NE(error.find("not a folder"), std::string::npos) << error;

  if (TryLink(dir.path() / "elsewhere", dir.path() / "out/link", true)) {
    EXPECT_FALSE(MakeMirroredFolders(out, MirroredPath(out, "link/sub/x.ewp", ".txt"), &error));
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    // Refusing is not enough: no folder may have been made through the link before the error was
    // reported.
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere/sub"));
  }
}

} // namespace
