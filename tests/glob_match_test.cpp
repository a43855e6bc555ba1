// File name patterns (--match) and input lists (--files-from).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core/file_list.h"
#include "host/core/glob_match.h"

namespace {

using ewphost::GlobMatch;
using ewphost::ListSeparator;
using ewphost::ParseFileList;

struct Case {
  const char *pattern;
  const char *name;
  bool matches;
};

const Case kCases[] = {
    // The default pattern, in every case the old collections use.
    {"*.ewp", "letter.ewp", true},
    {"*.ewp", "LETTER.EWP", true},
    {"*.ewp", "Letter.Ewp", true},
    {"*.ewp", ".ewp", true},
    {"*.ewp", "letter.ewp.bak", false},
    {"*.ewp", "letter.ew", false},
    {"*.ewp", "letterewp", false},
    // Stars that must give back what they swallowed.
    {"*a*b*c", "xaxbxbxc", true},
    {"*a*b*c", "xaxbxbx", false},
    {"a*", "a", true},
    {"*", "", true},
    {"*", "anything.at all", true},
    {"**.txt", "x.txt", true},
    {"", "", true},
    {"", "x", false},
    // One character.
    {"?.ewp", "a.ewp", true},
    {"?.ewp", "ab.ewp", false},
    {"?", "", false},
    // Sets, ranges, negation, a ']' as the first member, case.
    {"[abc].ewp", "b.ewp", true},
    {"[abc].ewp", "d.ewp", false},
    {"[a-c]x", "Bx", true},
    {"[A-C]x", "bx", true},
    {"[!a-c]x", "dx", true},
    {"[!a-c]x", "ax", false},
    {"[]]", "]", true},
    {"[a-]", "-", true},
    // An unclosed set is a literal '['.
    {"[ab", "[ab", true},
    {"[ab", "a", false},
    // Escapes.
    {"\\*.ewp", "*.ewp", true},
    {"\\*.ewp", "a.ewp", false},
    {"\\?", "?", true},
    // Non-ASCII bytes compare as they are.
    {"r\xC3\xA9sum\xC3\xA9.*", "r\xC3\xA9sum\xC3\xA9.ewp", true},
    {"r\xC3\xA9*", "R\xC3\x89SUM\xC3\x89", false},
};

TEST(GlobMatch, MatchesTheTableOfCases) {
  for (const Case &c : kCases)
    EXPECT_EQ(GlobMatch(c.pattern, c.name), c.matches)
        << "pattern '" << c.pattern << "' name '" << c.name << "'";
}

TEST(GlobMatch, ReturnsOnManyStarsAgainstALongName) {
  // A backtracking matcher of every star takes exponential time here.
  const std::string pattern = "*a*a*a*a*a*a*a*a*a*a*a*a*b";
  const std::string name(2000, 'a');
  EXPECT_FALSE(GlobMatch(pattern, name));
}

TEST(FileList, SplitsLinesAndNuls) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ParseFileList("a.ewp\nsub dir/b.ewp\n", ListSeparator::Line),
            (V{"a.ewp", "sub dir/b.ewp"}));
  EXPECT_EQ(ParseFileList("a.ewp\r\nb.ewp", ListSeparator::Line), (V{"a.ewp", "b.ewp"}));
  EXPECT_EQ(ParseFileList("\n\na\n\n", ListSeparator::Line), (V{"a"}));
  EXPECT_EQ(ParseFileList("", ListSeparator::Line), V{});
  const std::string nul("line\nbreak.ewp\0b\r.ewp\0\0", 22);
  EXPECT_EQ(ParseFileList(nul, ListSeparator::Nul), (V{"line\nbreak.ewp", "b\r.ewp"}));
  EXPECT_EQ(ParseFileList(std::string_view("a\0b", 3), ListSeparator::Nul), (V{"a", "b"}));
}

} // namespace
