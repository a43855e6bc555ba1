// The documents the benchmarks decode. Each kind stresses one part of the
// decoder; a document of any size is one composed block of that kind,
// repeated, behind the file header and an opening ruler, so that composing
// 256 MB costs little and the block's expected output scales exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ewpbench {

enum class Kind : std::uint8_t {
  Prose,        // paragraphs of words, one ruler at the start
  Tables,       // rows of short cells between tab stops
  Attributes,   // words switched bold, italic, underline, highlight, with indents and runs
  ShortRecords, // one or two words per line record, blank lines between
  Rulers,       // a new ruler every two short paragraphs
};

struct KindInfo {
  Kind kind;
  const char *name;
};

inline constexpr KindInfo kKinds[] = {
    {Kind::Prose, "prose"},           {Kind::Tables, "tables"},
    {Kind::Attributes, "attributes"}, {Kind::ShortRecords, "short-records"},
    {Kind::Rulers, "rulers"},
};

const char *KindName(Kind kind);
// The kind of a name from kKinds; false when there is none.
bool KindByName(std::string_view name, Kind *kind);

// What one decode of the whole document must send, for a check that the
// benchmark decoded what it meant to.
struct Expected {
  std::uint64_t chars = 0;
  std::uint64_t specials = 0;
  std::uint64_t paragraphBreaks = 0;
};

struct BenchDocument {
  Kind kind = Kind::Prose;
  std::vector<std::uint8_t> bytes;
  std::size_t blockRepeats = 0;
  Expected expected; // for a decode in one read call
};

// A document of `kind` of about `bytes` bytes, within half a block (the
// file header, the opening ruler, whole blocks, the end of the text). Throws
// std::runtime_error when the composer refuses the model, which is a fault
// of the generator.
BenchDocument MakeDocument(Kind kind, std::size_t bytes);

// CP437 prose of exactly `bytes` bytes in lines of plain text, from the same
// word source as the documents: the input for iconv beside the converter.
std::vector<std::uint8_t> MakePlainText(std::size_t bytes);

inline constexpr std::size_t kMiB = std::size_t{1} << 20;
// The document sizes of the throughput benchmarks, in MiB.
inline constexpr std::size_t kSizesMiB[] = {1, 16, 256};

} // namespace ewpbench
