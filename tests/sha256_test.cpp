// SHA-256 against published digests and digests made by another
// implementation (coreutils' sha256sum), at the message lengths where the
// padding takes one block or two, and fed in every split.
#include <gtest/gtest.h>

#include <string>

#include "host/core/sha256.h"
#include "host/core/utf8_path.h"
#include "support/scratch_dir.h"

namespace {

using ewphost::Sha256;

// Hashes the message with a single Update, which makes it the unsplit reference for the split
// test.
std::string Digest(std::string_view message) {
  Sha256 sha;
  sha.Update(message);
  return Sha256::Hex(sha.Finish());
}

struct Known {
  std::string message;
  const char *hex;
};

// Other tests pick entries by position (1, 2 and 8), so new ones belong at the end. Padding adds
// at least nine bytes, a marker and the eight-byte length: 55 bytes still fit one block of 64, 56
// need a second, and 119 fill exactly two.
const Known kKnown[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
    {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
    {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
    {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
    {std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
    {std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, GivesTheKnownDigests) {
  for (const Known &k : kKnown)
    EXPECT_EQ(Digest(k.message), k.hex) << k.message.size() << " bytes";
}

TEST(Sha256, GivesTheSameDigestHoweverTheMessageIsSplit) {
  // 119 bytes and a tail of 28 make 147, so the tail itself runs over the block edge at 128.
  const std::string message = kKnown[8].message + "tail across a block boundary";
  const std::string whole = Digest(message);
  // The first cut takes every place from 0 to 147 and the second moves on from it in steps of 13,
  // starting at the same place, so empty first and middle pieces are covered too.
  for (size_t first = 0; first <= message.size(); ++first)
    for (size_t second = first; second <= message.size(); second += 13) {
      Sha256 sha;
      sha.Update(std::string_view(message).substr(0, first));
      sha.Update(std::string_view(message).substr(first, second - first));
      sha.Update(std::string_view(message).substr(second));
      ASSERT_EQ(Sha256::Hex(sha.Finish()), whole) << first << " " << second;
    }
}

TEST(Sha256, StartsOverAfterFinish) {
  Sha256 sha;
  sha.Update("something else first");
  // The digest is dropped, but the call must leave the object as new, or the earlier bytes would
  // enter the next digest.
  sha.Finish();
  sha.Update("abc");
  EXPECT_EQ(Sha256::Hex(sha.Finish()), kKnown[1].hex);
}

TEST(Sha256, HashesAFileAndGivesItsSize) {
  ewptest::ScratchDir dir;
  const auto path = dir.path() / "m.bin";
  ewptest::WriteContents(path, kKnown[2].message);
  std::string hex, error;
  uint64_t size = 0;
  ASSERT_TRUE(ewphost::HashFile(ewphost::Utf8FromPath(path), &hex, &size, &error)) << error;
  EXPECT_EQ(hex, kKnown[2].hex);
  EXPECT_EQ(size, kKnown[2].message.size());
  // Nothing was written under this name: the call must return false and give a message.
  EXPECT_FALSE(ewphost::HashFile(ewphost::Utf8FromPath(dir.path() / "missing"), &hex, &size, &error));
  EXPECT_FALSE(error.empty());
}

} // namespace
