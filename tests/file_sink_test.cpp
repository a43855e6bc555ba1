// FileSink gathers small writes and passes large ones through, and lends
// room in what it gathers: whatever the mix of sizes, the stream must
// receive every byte, once, in order.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/convert/writer.h"
#include "support/scratch_file.h"

namespace {

using ewphost::FileSink;

std::string ReadBack(std::FILE *stream) {
  std::string text;
  std::rewind(stream);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
    text.append(buffer, n);
  return text;
}

TEST(FileSink, WritesEveryPieceInOrderWhateverItsSize) {
  constexpr size_t kChunk = FileSink::kChunkBytes;
  const size_t sizes[] = {1, 7, kChunk - 8, 1, kChunk, 2, kChunk + 1, kChunk - 3, 3, 0, 5};
  std::FILE *stream = ewptest::OpenScratchFile();
  ASSERT_NE(stream, nullptr);
  std::string expected;
  {
    FileSink sink(stream);
    char letter = 'a';
    for (size_t size : sizes) {
      const std::string piece(size, letter);
      letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
      sink.Write(piece);
      expected += piece;
    }
    EXPECT_TRUE(sink.Finish());
  }
  EXPECT_EQ(ReadBack(stream), expected);
  std::fclose(stream);
}

// Room lent for bytes to be made in place, and Write, mixed: the chunk's own
// room, room that would fill it (the chunk written first) and room past it
// (a buffer of its own), each written in part or whole; and the same for a
// sink that lends a buffer.
TEST(FileSink, WritesWhatIsMadeInItsRoomInOrderWithWhatIsWritten) {
  constexpr size_t kChunk = FileSink::kChunkBytes;
  struct Piece {
    size_t room; // 0: written by Write
    size_t bytes;
  };
  const Piece pieces[] = {{100, 60},
                          {0, 7},
                          {kChunk - 200, kChunk - 300},
                          {500, 500},
                          {kChunk, 10},
                          {0, kChunk - 5},
                          {kChunk + 9, kChunk + 9},
                          {3, 0},
                          {40, 1},
                          {kChunk - 1, kChunk - 2},
                          {0, 2}};
  std::FILE *stream = ewptest::OpenScratchFile();
  ASSERT_NE(stream, nullptr);
  std::string expected;
  ewphost::StringSink strings;
  {
    FileSink sink(stream);
    char letter = 'a';
    for (const Piece &p : pieces) {
      const std::string piece(p.bytes, letter);
      letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
      for (ewphost::OutputSink *out : {static_cast<ewphost::OutputSink *>(&sink),
                                       static_cast<ewphost::OutputSink *>(&strings)}) {
        if (p.room == 0) {
          out->Write(piece);
          continue;
        }
        char *room = out->Room(p.room);
        std::memset(room, '#', p.room);
        std::memcpy(room, piece.data(), piece.size());
        out->Wrote(piece.size());
      }
      expected += piece;
    }
    EXPECT_TRUE(sink.Finish());
  }
  EXPECT_EQ(ReadBack(stream), expected);
  EXPECT_EQ(strings.text(), expected);
  std::fclose(stream);
}

#if !defined(_WIN32)
// The reason a user is told is that of the write that failed, whatever the
// calls after it left in errno.
TEST(FileSink, KeepsTheReasonOfTheFirstFailedWrite) {
  std::FILE *stream = std::fopen("/dev/full", "wb");
  if (!stream)
    GTEST_SKIP() << "no /dev/full";
  FileSink sink(stream);
  sink.Write(std::string(FileSink::kChunkBytes + 1, 'x'));
  EXPECT_TRUE(sink.failed());
  errno = 0;
  sink.Write("more");
  EXPECT_FALSE(sink.Finish());
  EXPECT_EQ(sink.failure(), ENOSPC);
  std::fclose(stream);
}
#endif

} // namespace
