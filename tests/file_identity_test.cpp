// Two names are one file when they reach the same file: through a hard link,
// a symbolic link or another spelling of the path, and on Windows whatever
// the case of the name.
#include "host/core/file_identity.h"
#include "host/core/output_target.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using ewphost::InputFiles;
using ewphost::RegularFileIdentity;
using ewptest::ScratchDir;

// Each name is resolved to an identity of its own and compared with that of doc.ewp; the same
// identities then serve as keys for a lookup among labelled inputs.
TEST(FileIdentity, NamesOfOneFileAgree) {
  ScratchDir dir;
  ewptest::WriteContents(dir.path() / "doc.ewp", "a");
  // Holds the same byte as doc.ewp, so an identity taken from contents or size would fail the
  // inequality check below.
  ewptest::WriteContents(dir.path() / "other.ewp", "a");
  fs::create_directory(dir.path() / "sub");
  fs::create_hard_link(dir.path() / "doc.ewp", dir.path() / "hard.ewp");
  const auto doc = RegularFileIdentity(dir.File("doc.ewp"));
  // Must stop the test here: two empty results compare equal, so the loop below could pass without
  // identifying anything.
  ASSERT_TRUE(doc);
  std::vector<std::string> same = {"hard.ewp", "sub/../doc.ewp"};
#if defined(_WIN32)
  same.push_back("DOC.EWP");
#else
  // A relative link target is resolved from the directory holding the link, so the bare name
  // reaches doc.ewp.
  fs::create_symlink("doc.ewp", dir.path() / "soft.ewp");
  same.push_back("soft.ewp");
#endif
  for (const std::string &name : same)
    EXPECT_EQ(RegularFileIdentity(dir.File(name)), doc) << name;
  EXPECT_NE(RegularFileIdentity(dir.File("other.ewp")), doc);
  // Nothing there, or nothing whose contents a write destroys.
  EXPECT_FALSE(RegularFileIdentity(dir.File("missing.ewp")));
  EXPECT_FALSE(RegularFileIdentity(dir.File("sub")));

  // The lookup uses a hard link that was never added itself, and the match is not the first entry,
  // so only the identity can lead to the right label. The entry without an identity must not match
  // a path that has none either.
  InputFiles inputs;
  inputs.Add("other", RegularFileIdentity(dir.File("other.ewp")));
  inputs.Add("the document", doc);
  inputs.Add("missing", std::nullopt);
  const std::string *found = inputs.FindPath(dir.File("hard.ewp"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, "the document");
  EXPECT_EQ(inputs.FindPath(dir.File("missing.ewp")), nullptr);
}

// A volume the system did not tell matches any: the file's index decides.
TEST(FileIdentity, UnknownVolumeLeavesTheIndexToDecide) {
  using ewphost::FileIdentity;
  constexpr uint64_t kUnknown = FileIdentity::kUnknownVolume;
  // With both volumes known, 6:9 and 5:9 differ despite the equal index. With one unknown, on
  // either side, index 9 matches 9 but 8 does not.
  const struct {
    FileIdentity a, b;
    bool same;
  } cases[] = {
      {{5, 9}, {5, 9}, true},  {{kUnknown, 9}, {5, 9}, true}, {{5, 9}, {kUnknown, 9}, true},
      {{6, 9}, {5, 9}, false}, {{5, 8}, {5, 9}, false},       {{kUnknown, 8}, {5, 9}, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.a.SameFileAs(c.b), c.same)
        << c.a.volume << ":" << c.a.index << " " << c.b.volume << ":" << c.b.index;
  }
}

TEST(FileIdentity, OutputsThatWouldWriteOneFile) {
  ScratchDir dir;
  ewptest::WriteContents(dir.path() / "doc.ewp", "a");
  ewptest::WriteContents(dir.path() / "other.ewp", "a");
  fs::create_hard_link(dir.path() / "doc.ewp", dir.path() / "hard.ewp");
#if defined(_WIN32)
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  // new.ewp is never created, so its rows must be settled without an existing file, "./" spelling
  // included. The device is the exception: even the identical name twice does not count as one
  // output.
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {dir.File("doc.ewp"), dir.File("doc.ewp"), true},
      {dir.File("doc.ewp"), dir.File("hard.ewp"), true},
      {dir.File("new.ewp"), dir.File("new.ewp"), true},
      {dir.File("new.ewp"), dir.File("./new.ewp"), true},
      {dir.File("doc.ewp"), dir.File("other.ewp"), false},
      {dir.File("doc.ewp"), dir.File("new.ewp"), false},
      {dir.File("new.ewp"), dir.File("new.trace"), false},
      {device, device, false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ewphost::SameOutput(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(FileIdentity, NameKeysFollowTheFileSystemsCase) {
#if defined(_WIN32)
  EXPECT_EQ(ewphost::FileNameKey("Doc.txt"), ewphost::FileNameKey("DOC.TXT"));
  // The bytes are UTF-8 for é and É, so folding ASCII letters alone would not make these keys
  // equal.
  EXPECT_EQ(ewphost::FileNameKey("\xc3\xa9t\xc3\xa9.txt"),
            ewphost::FileNameKey("\xc3\x89T\xc3\x89.TXT"));
#else
  EXPECT_NE(ewphost::FileNameKey("Doc.txt"), ewphost::FileNameKey("DOC.TXT"));
#endif
  EXPECT_NE(ewphost::FileNameKey("doc.txt"), ewphost::FileNameKey("doc.md"));
}

} // namespace
