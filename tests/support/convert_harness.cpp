/*
 * Turns textual descriptions into documents in memory, converts them through the linked filter and
 * compares the output across host read sizes. A description is composed to bytes, the bytes are
 * served by a simulated file, and the converter writes into a string. A separate generator makes
 * descriptions from a seed, tracking open marks and attributes as it goes. Failures are recorded
 * as test expectations, so the helpers carry on and return what they have.
 */
#include "support/convert_harness.h"

#include <random>

#include <gtest/gtest.h>

#include "host/convert/convert_document.h"
#include "host/document/description.h"
#include "host/testing/faulty_file.h"
#include "host/testing/stream_driver.h"
#include "support/decode_harness.h"

namespace ewptest {

using namespace ewphost;

std::vector<std::uint8_t> Compose(std::string_view description) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  // The fatal ASSERT form of gtest works only in functions returning void, so after a failure the
  // caller still receives the bytes as they stand.
  EXPECT_TRUE(compose::ComposeDescription(description, &bytes, &error)) << error << "\n"
                                                                        << description;
  return bytes;
}

compose::Composed ComposeModel(const std::string &description) {
  compose::Description d;
  compose::Composed c;
  std::string error;
  EXPECT_TRUE(compose::ParseDescription(description, &d, &error)) << error;
  EXPECT_TRUE(compose::Compose(d.document, &c, &error)) << error;
  return c;
}

Conversion Convert(const std::vector<std::uint8_t> &document, Format format, std::uint32_t readSize,
                   Charset charset, std::int32_t textWidth) {
  FaultyFileOptions options;
  // A size of 0 leaves the options at their defaults, so reads are not cut short.
  if (readSize != 0)
    options.readSizes = {readSize};
  FaultyFile file(document, options);
  DocumentInfo info;
  info.title = "test.ewp";
  info.charset = charset;
  StringSink out;
  const ConvertResult converted =
      ConvertDocument(LinkedApi(), file.host(), {format, textWidth}, info, out);
  EXPECT_EQ(converted.drive.outcome, DriveResult::Outcome::Ended) << "read size " << readSize;
  return {out.Take(), converted.stats};
}

std::string ConvertAtEveryReadSize(std::string_view description, Format format) {
  // Composed once, so that the read size is the only thing that differs between the conversions.
  const std::vector<std::uint8_t> document = Compose(description);
  const std::string whole = Convert(document, format).output;
  for (std::uint32_t size : kReadSizes)
    EXPECT_EQ(Convert(document, format, size).output, whole) << "read size " << ewphost::ReadSizeName(size);
  return whole;
}

namespace {

class Random {
public:
  explicit Random(std::uint32_t seed) : rng_(seed) {}
  // Gives 0 to n - 1; n must be above 0. The standard fixes the output of mt19937 but not that of
  // its distributions, so the plain remainder keeps a seed's sequence the same with every library.
  int Below(int n) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(n)); }
  bool OneIn(int n) { return Below(n) == 0; }
  template <size_t N> const char *Pick(const char *const (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

private:
  std::mt19937 rng_;
};

// Plain words stand beside ones with characters that mean something in HTML or Markdown, and ones
// outside ASCII.
constexpr const char *kWords[] = {"paper",   "ledger", "£4.95",      "a",    "Quay", "*star*",
                                  "_under_", "<tag>",  "&",          "1.",   "#7",   "café",
                                  "½",       "(note)", "\"quoted\"", "box─", "x"};
constexpr const char *kAttributeTags[] = {"b", "i", "u", "s", "h"};
constexpr const char *kTabKinds[] = {"", ":centre", ":decimal"};

std::string RandomRuler(Random &r) {
  const int left = r.Below(10);
  const int right = 40 + r.Below(40);
  std::string ruler = "ruler left=" + std::to_string(left) + " right=" + std::to_string(right);
  if (r.OneIn(3))
    ruler += " justify=yes";
  std::string tabs;
  // Stops rise strictly and stay between the margins. With left 3, a draw of 2 puts the first at
  // column 6, and a draw of 4 then puts the next at 12. The first is at most 15 and right at least
  // 40, so there is at least one.
  for (int column = left + 1 + r.Below(6); column < right; column += 2 + r.Below(14)) {
    if (!tabs.empty())
      tabs += ',';
    tabs += std::to_string(column) + r.Pick(kTabKinds);
  }
  if (!tabs.empty())
    ruler += " tabs=" + tabs;
  return ruler + "\n";
}

} // namespace

std::string RandomDescription(std::uint32_t seed) {
  Random r(seed);
  std::string d = RandomRuler(r);
  // Marks and attributes stay open across blocks: a mark begun on its own line may be ended inside
  // a later paragraph, and either may still be open when the description ends.
  bool markOpen = false;
  bool on[std::size(kAttributeTags)] = {};
  const int blocks = 1 + r.Below(12);
  for (int b = 0; b < blocks; ++b) {
    // Draws 0 to 4 add a one-line block and continue with the next; 5 to 9, half of them, break
    // out to build a paragraph.
    switch (r.Below(10)) {
    case 0:
      d += RandomRuler(r);
      continue;
    case 1:
      d += "blank\n";
      continue;
    case 2:
      d += "page\n";
      continue;
    case 3:
      d += "indent " + std::to_string(r.Below(5)) + "\n";
      continue;
    case 4:
      d += markOpen ? "mark end\n" : (r.OneIn(2) ? "mark begin\n" : "mark begin 2\n");
      markOpen = !markOpen;
      continue;
    default:
      break;
    }
    std::string para = "para ";
    const int items = 1 + r.Below(16);
    for (int i = 0; i < items; ++i) {
      switch (r.Below(12)) {
      case 0:
        // Writes a backslash and a t, not a tab character, into the description.
        para += "\\t";
        break;
      case 1: {
        const int a = r.Below(static_cast<int>(std::size(kAttributeTags)));
        // Each draw of a tag flips it: the first b gives {b}, the next {/b}.
        para += std::string("{") + (on[a] ? "/" : "") + kAttributeTags[a] + "}";
        on[a] = !on[a];
        break;
      }
      case 2:
        para += markOpen ? "{/mark}" : "{mark}";
        markOpen = !markOpen;
        break;
      case 3:
        para += r.OneIn(3) ? "{page}" : "{run 5 -}";
        break;
      default:
        para += r.Pick(kWords);
        para += ' ';
        break;
      }
    }
    d += para + "\n";
  }
  return d;
}

} // namespace ewptest
