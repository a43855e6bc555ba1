// Chunking: what a document delivers must not depend on where the host stops
// its reads. For many generated documents, read with the host stopping at
// every paragraph break, at every other one, at a pattern of its own and at
// none: the calls past each read's restatement, joined, are the same in every
// case, and every restatement tells the formatting in force at that point
// (the tab stops, alignment and attributes last sent). Documents the composer
// writes must moreover give exactly the calls the composer promises, read on
// and stopping at every break.
#include "fuzz/stream_life.h"

#include "host/core/filter_api.h"
#include "host/core/host_file.h"
#include "host/document/composer.h"
#include "host/document/doc_bytes.h"
#include "host/document/expected_calls.h"
#include "host/testing/faulty_file.h"
#include "support/linked_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

using ewpcheck::Life;
using ewpcheck::LifeOptions;
using ewphost::Bytes;
using ewphost::Event;
namespace compose = ewphost::compose;

// Seeded explicitly, so a failing document can be made again in the same build from the number in
// its trace. The standard fixes the engine's output but not that of uniform_int_distribution, so
// another standard library may produce other documents.
class Random {
public:
  explicit Random(uint32_t seed) : rng_(seed) {}
  // Gives 0 to n - 1. n must be at least 1, since the distribution needs a range that is not
  // empty.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  // Below(100) gives 0 to 99, so 30 holds for thirty of the hundred values and 0 for none.
  bool Chance(int percent) { return Below(100) < percent; }
  // The list must not be empty. A value listed more than once is drawn more often, which callers
  // use as a weight.
  template <class T> T Pick(std::initializer_list<T> from) {
    return *(from.begin() + Below(static_cast<int>(from.size())));
  }

private:
  std::mt19937 rng_;
};

// ---- Documents of raw records --------------------------------------------------

// Records of every kind in random order, with odd flag bytes and lengths, and
// now and then a damaged end.
std::vector<uint8_t> RecordSoup(uint32_t seed) {
  Random r(seed);
  Bytes d;
  d.FileHeader(6);
  if (r.Chance(30)) {
    // The loop runs down to and including 0, so a document that gets extra headers has 1 to 4 of
    // them.
    for (int i = r.Below(4); i >= 0; --i) {
      const int n = r.Below(8);
      d.PlainHeader(static_cast<uint8_t>(n)).Fill(static_cast<size_t>(n), 'p');
    }
  }
  // Builds up to 19 pieces. Draws 5 to 7 fall through to plain letters, so those make up three
  // eighths on average. A run or an indent may have a count of 0.
  auto text = [&r]() {
    Bytes t;
    for (int i = r.Below(20); i > 0; --i) {
      switch (r.Below(8)) {
      case 0:
        t.Tab();
        break;
      case 1:
        t.Run(static_cast<uint8_t>(r.Below(12)), r.Pick<uint8_t>({'-', 0x09, 0x05, 'x'}));
        break;
      case 2:
        t.Indent(static_cast<uint8_t>(r.Below(9)));
        break;
      case 3:
        t.Attr(r.Pick<uint8_t>({0x00, 0x04, 0x08, 0x40, 0x80, 0x84, 0xD1, 0xCF, 0xE0}));
        break;
      case 4:
        t.Raw({0xF8, 0xF9, 0x41, 0x42});
        break;
      default:
        t.Chars(std::string(1 + r.Below(5), static_cast<char>('a' + r.Below(26))));
        break;
      }
    }
    return t;
  };
  auto rulerLine = [&r]() {
    std::string line;
    for (int i = r.Below(25); i > 0; --i) {
      // One draw in five writes a three-byte group: 0xF4, a count and a ruler character. The count
      // is usually 0 to 8, but now and then 160 to 255.
      if (r.Chance(20)) {
        line += '\xF4';
        line += static_cast<char>(r.Chance(5) ? 160 + r.Below(96) : r.Below(9));
        line += r.Pick({'T', 'A', 'N', '^', 'X', 'L', 'R', 'J'});
      } else {
        line += r.Pick({'.', '.', '.', 'L', 'R', 'J', 'T', 'N', 'A', '^', 'X', 'i'});
      }
    }
    return line;
  };
  for (int blocks = 4 + r.Below(60); blocks > 0; --blocks) {
    // The draw shares the records out as 15% rulers, 50% text lines, 7% empty lines, 12% specials,
    // 8% skipped records, 4% lines with the pass-over flags and 4% bare continuation headers.
    const int what = r.Below(100);
    if (what < 15) {
      d.Ruler(rulerLine(), r.Chance(85) ? 0 : 1, static_cast<size_t>(r.Below(3)));
    } else if (what < 65) {
      const uint8_t flags =
          r.Pick<uint8_t>({0x00, 0x02, 0x04, 0x06, 0x10, 0x20, 0x40, 0x42, 0x70, 0x80});
      // Extra bytes after the text are added only to lines whose flags carry a count byte. Because
      // of the short circuit, the second draw is not made for the others.
      const bool tail = ewphost::HasCountByte(flags, 1) && r.Chance(30);
      d.Line(flags, text(), tail ? Bytes().Fill(static_cast<size_t>(r.Below(6)), 0x33) : Bytes());
    } else if (what < 72) {
      d.Line(0x00, {});
    } else if (what < 84) {
      d.Special(r.Pick<uint8_t>({1, 2, 3, 16, 10, 0, 9, 14, 40}), text(),
                static_cast<size_t>(r.Below(3)));
    } else if (what < 92) {
      // Most lengths stay below 60, while about one in seven lies between 256 and 655, too large
      // for a single byte.
      d.SkipRecord(static_cast<uint16_t>(r.Chance(15) ? 256 + r.Below(400) : r.Below(60)));
    } else if (what < 96) {
      d.Line(ewphost::kPassOverFlags, text(), Bytes().Fill(static_cast<size_t>(r.Below(3))));
    } else {
      // A continuation header under whatever the last marked flags were.
      d.ContinuationHeader(static_cast<uint8_t>(r.Below(6))).Fill(5, 'c');
    }
  }
  // One document in ten lacks the end record and stops after zero to two 0xFF bytes, which is the
  // damaged end.
  if (r.Chance(90))
    d.EndOfText(r.Chance(20) ? 0x10 : 0x00);
  else
    d.Fill(static_cast<size_t>(r.Below(3)), 0xFF);
  return d.Take();
}

// ---- Documents of the composer ---------------------------------------------------

compose::Document RandomModel(uint32_t seed) {
  Random r(seed);
  compose::Document doc;
  doc.options.startOffset = r.Pick<uint16_t>({6, 262, 700});
  doc.options.continuationHeaders = r.Chance(40);
  doc.options.compressRuns = r.Chance(80);
  // Holds the kind of the mark now open, or 0. A new mark begins only at 0, so marks do not nest.
  int openMark = 0;
  // Kept across paragraphs, because an attribute switched on in one may be switched off in a later
  // one.
  std::array<bool, ewphost::kAttributes.size()> on{};
  // The right margin of the last ruler, 80 before the first. It limits the indents drawn for later
  // paragraphs.
  int right = 80;
  for (int blocks = 3 + r.Below(40); blocks > 0; --blocks) {
    const int what = r.Below(100);
    if (what < 12) {
      compose::RulerSpec ruler;
      ruler.left = r.Below(12);
      ruler.right = ruler.left + 20 + r.Below(60);
      ruler.justify = r.Chance(30);
      // The set drops repeated columns and hands them out in ascending order.
      std::set<int> columns;
      for (int i = r.Below(8); i > 0; --i) {
        // The draw stops at right - 1, so the right margin cannot come up. The left margin can,
        // and is filtered out below. Columns to the left of it remain possible.
        const int column = r.Below(ruler.right);
        if (column != ruler.left) // no stop on a margin
          columns.insert(column);
      }
      for (int c : columns)
        ruler.tabs.push_back({c, r.Pick({compose::TabKind::Left, compose::TabKind::Left,
                                         compose::TabKind::Centre, compose::TabKind::Decimal})});
      right = ruler.right;
      doc.blocks.emplace_back(std::in_place_type<compose::RulerSpec>, std::move(ruler));
    } else if (what < 82) {
      compose::Paragraph p;
      // The indent stays below a quarter of the right margin: 0 to 19 at 80. The smallest margin
      // drawn is 20, so the bound passed to Below is at least 5.
      p.indent = r.Chance(20) ? r.Below(right / 4) : 0;
      for (int i = r.Below(14); i > 0; --i) {
        switch (r.Below(10)) {
        case 0:
          p.items.push_back(compose::Inline::TabItem());
          break;
        case 1:
          p.items.push_back(
              compose::Inline::RunOf(1 + r.Below(30), r.Pick<uint8_t>({'-', '=', 0x09})));
          break;
        case 2: {
          const size_t a = static_cast<size_t>(r.Below(static_cast<int>(on.size())));
          // Sends the opposite of the recorded state, so an attribute is not switched on twice or
          // off twice in a row. The flip below must go with it.
          p.items.push_back(on[a] ? compose::Inline::Off(ewphost::kAttributes[a].attribute)
                                  : compose::Inline::On(ewphost::kAttributes[a].attribute));
          on[a] = !on[a];
          break;
        }
        case 3:
          if (r.Chance(30))
            p.items.push_back(compose::Inline::PageBreak());
          break;
        default: {
          std::string words;
          for (int w = 1 + r.Below(6); w > 0; --w)
            words += std::string(1 + r.Below(9), static_cast<char>('a' + r.Below(26))) + " ";
          p.items.push_back(compose::Inline::Chars(words));
          break;
        }
        }
      }
      doc.blocks.emplace_back(std::in_place_type<compose::Paragraph>, std::move(p));
    } else if (what < 88) {
      doc.blocks.emplace_back(std::in_place_type<compose::PageBreak>);
    } else {
      const bool begin = openMark == 0;
      compose::Mark m;
      m.begin = begin;
      // An end mark repeats the kind of the mark it closes. openMark is changed after this for
      // that reason.
      m.kind = begin ? r.Pick({compose::kMarkKind1, compose::kMarkKind2}) : openMark;
      openMark = begin ? m.kind : 0;
      doc.blocks.emplace_back(std::in_place_type<compose::Mark>, m);
    }
  }
  // A mark still open after the last block is closed here, so that begins and ends pair up.
  if (openMark != 0)
    doc.blocks.emplace_back(std::in_place_type<compose::Mark>, compose::Mark{false, openMark});
  return doc;
}

// ---- Lives and their comparison ----------------------------------------------------

Life Read(const std::vector<uint8_t> &doc, ewpcheck::BreakAnswer answer) {
  // A new file for each life, so no position left by an earlier reading carries over.
  ewphost::FaultyFile file(doc);
  LifeOptions o;
  o.answer = std::move(answer);
  o.countHeap = true;
  return ewpcheck::LiveStream(ewptest::LinkedApi(), file.host(), static_cast<uint32_t>(doc.size()),
                              o);
}

struct Chunking {
  const char *name;
  ewpcheck::BreakAnswer answer;
};

// The order is part of the contract: callers take entry 0 as the life that does not stop and entry
// 1 as the one that stops at every break.
std::vector<Chunking> Chunkings(uint32_t seed) {
  // The product wraps at 32 bits, and its bits, lowest first, answer the breaks, starting over
  // after 32. Seed 1 gives 0x9E3779B1, so the first eight answers are 1, 0, 0, 0, 1, 1, 0, 1.
  const uint32_t pattern = seed * 2654435761u;
  return {
      {"no stop", nullptr},
      {"every break", [](uint64_t) { return EWP_BREAK_STOP; }},
      {"every other break", [](uint64_t i) { return i % 2 == 0 ? EWP_BREAK_STOP : 0; }},
      {"a pattern",
       [pattern](uint64_t i) { return static_cast<int32_t>((pattern >> (i % 32)) & 1); }},
  };
}

// The formatting the host was last told: every restatement must repeat it.
class Formatting {
public:
  // "" when the read's restatement repeats what was in force; then takes in
  // what the read sent after it.
  std::string Follow(const ewpcheck::ReadCall &read) {
    const size_t restated = ewpcheck::RestatementLength(read.events);
    std::string wrong;
    // Starts from the defaults and not from what is in force, so formatting the restatement leaves
    // out counts as default. If an attribute is on and goes unmentioned, the two sides differ and
    // the result is " attributes".
    Formatting told;
    for (size_t i = 0; i < restated; ++i)
      told.Take(read.events[i]);
    if (told.align_ != align_)
      wrong += " alignment";
    if (told.attrs_ != attrs_)
      wrong += " attributes";
    if (told.tabs_ != tabs_)
      wrong += " tab stops";
    // The restated events are compared but not taken in, so one wrong restatement does not spoil
    // the checks on later reads.
    for (size_t i = restated; i < read.events.size(); ++i)
      Take(read.events[i]);
    return wrong;
  }

private:
  void Take(const Event &e) {
    // Stops are gathered apart and replace tabs_ as a whole at EWP_FMT_TABS_END, so a list still
    // being sent does not alter what is in force.
    if (e.slot == EWP_SLOT_TAB_STOP_OUT) {
      collecting_.push_back(e);
      return;
    }
    if (e.slot != EWP_SLOT_FORMAT_OUT)
      return;
    switch (e.args[0]) {
    case EWP_FMT_ALIGN:
      align_ = e.args[1];
      break;
    case EWP_FMT_ATTR:
      // An attribute is found by its number, and args[2] is its new value. A number missing from
      // kAttributes changes nothing.
      for (size_t a = 0; a < attrs_.size(); ++a)
        if (ewphost::kAttributes[a].number == e.args[1])
          attrs_[a] = e.args[2];
      break;
    case EWP_FMT_TABS_BEGIN:
      collecting_.clear();
      break;
    case EWP_FMT_TABS_END:
      tabs_ = collecting_;
      break;
    }
  }

  uint32_t align_ = EWP_ALIGN_PLAIN;
  std::array<uint32_t, ewphost::kAttributes.size()> attrs_{};
  std::vector<Event> tabs_, collecting_;
};

// Reads `doc` at every chunking; the content and restatements must agree.
// Returns the lives, the first one never stopping.
std::vector<Life> ExpectChunkingDoesNotMatter(const std::vector<uint8_t> &doc, uint32_t seed) {
  std::vector<Life> lives;
  for (const Chunking &c : Chunkings(seed)) {
    lives.push_back(Read(doc, c.answer));
    // The reference points into the vector and would dangle after the next push_back, so it must
    // not outlive this pass of the loop.
    const Life &life = lives.back();
    std::vector<std::string> failures;
    ewpcheck::CheckLife(life, c.name, &failures);
    for (const std::string &f : failures)
      ADD_FAILURE() << f;
    // Fresh for each life, since the first read of a stream starts from the defaults.
    Formatting inForce;
    for (size_t i = 0; i < life.reads.size(); ++i) {
      const std::string wrong = inForce.Follow(life.reads[i]);
      EXPECT_EQ(wrong, "") << c.name << ": read " << i + 1 << " restated the wrong" << wrong;
    }
    // The first life is the yardstick and is not compared with itself. Content drops the
    // restatements, whose number depends on where the reads stopped.
    if (lives.size() > 1) {
      EXPECT_EQ(ewpcheck::DescribeDifference(ewpcheck::Content(lives.front().reads),
                                             ewpcheck::Content(life.reads)),
                "")
          << c.name << " changed the content of reading on";
    }
  }
  return lives;
}

// Keeps the setup calls and the restatements, unlike Content, because the composer's promise
// covers the whole sequence of calls.
std::vector<Event> WholeTrace(const Life &life) {
  std::vector<Event> all = life.setup;
  for (const ewpcheck::ReadCall &r : life.reads)
    all.insert(all.end(), r.events.begin(), r.events.end());
  return all;
}

TEST(Chunking, RandomRecordsGiveTheSameContentWhereverReadsStop) {
  constexpr uint32_t kDocuments = 150;
  size_t stops = 0;
  for (uint32_t seed = 1; seed <= kDocuments; ++seed) {
    SCOPED_TRACE("document " + std::to_string(seed));
    const std::vector<Life> lives = ExpectChunkingDoesNotMatter(RecordSoup(seed), seed);
    // Entry 1 stops at every break. A life of n reads has stopped n - 1 times, as the last read
    // ends with the document.
    stops += lives[1].reads.size() - 1;
  }
  // With 150 documents this asks for more than 750 stops in total. Without it the comparisons
  // could pass on documents that rarely break.
  EXPECT_GT(stops, 5 * kDocuments) << "the documents stop too rarely to test anything";
}

TEST(Chunking, ComposedDocumentsGiveTheCallsTheComposerPromises) {
  constexpr uint32_t kDocuments = 80;
  uint32_t composed = 0;
  for (uint32_t seed = 1; seed <= kDocuments; ++seed) {
    SCOPED_TRACE("document " + std::to_string(seed));
    compose::Composed c;
    std::string error;
    // A refused model counts as a failure but does not end the loop, so the remaining seeds still
    // run.
    if (!compose::Compose(RandomModel(seed), &c, &error)) {
      ADD_FAILURE() << "the composer refused a model: " << error;
      continue;
    }
    ++composed;
    const std::vector<Life> lives = ExpectChunkingDoesNotMatter(c.bytes, seed);
    // The flag given to ExpectedEvents must match the life: false for entry 0, which reads on, and
    // true for entry 1 below, which stops at every break.
    EXPECT_EQ(ewpcheck::DescribeDifference(compose::ExpectedEvents(c, false), WholeTrace(lives[0])),
              "")
        << "reading on";
    EXPECT_EQ(ewpcheck::DescribeDifference(compose::ExpectedEvents(c, true), WholeTrace(lives[1])),
              "")
        << "stopping at every break";
  }
  EXPECT_EQ(composed, kDocuments);
}

} // namespace
