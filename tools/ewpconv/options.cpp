/*
 * Turns the command line into an Options and answers questions about formats from two tables.
 * ParseArguments goes through the arguments once, storing each value as it is met, and checks the
 * options against one another only after the last. The first problem ends the parse with its
 * message, so at most one is reported. Numbers are plain decimal digits, with no sign or spaces.
 */
#include "tools/ewpconv/options.h"

#include <algorithm>

#include "tools/ewpconv/common.h"

namespace ewpconv {

namespace {

using namespace ewphost;

// The length test comes first so that the sum cannot overflow: with a limit of 256 at most three
// digits pass, so the loop makes 999 at most before the range test refuses it. "008" gives 8,
// while "0", "-4" and "0008" are refused.
std::optional<unsigned> ParseJobs(const std::string &text) {
  if (text.empty() || text.size() > std::to_string(kMaxJobs).size())
    return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > kMaxJobs)
    return std::nullopt;
  return value;
}

// The match is exact, letter case included. The pointer is into kFormats, so the caller frees
// nothing; null means an unknown name.
const FormatInfo *FormatByName(std::string_view name) {
  for (const FormatInfo &f : kFormats)
    if (f.name == name)
      return &f;
  return nullptr;
}

// Guards the digit count as ParseJobs does, but 0 is a valid width here, so failure has to be an
// empty result and not a 0.
std::optional<int32_t> ParseWidth(const std::string &text) {
  if (text.empty() || text.size() > std::to_string(kMaxTextWidth).size())
    return std::nullopt;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxTextWidth)
    return std::nullopt;
  return value;
}

// JoinOf searches by the format field, so the order of rows matters only for the first, which is
// its fallback.
constexpr StreamJoin kStreamJoins[] = {
    {Format::Text, true, "\f\n"},          // a form feed line, as a page break
    {Format::Html, false, ""},             // a page holds one document
    {Format::Json, false, ""},             // so does a document model
    {Format::Markdown, true, "\n---\n\n"}, // a thematic break
    {Format::Raw, true, ""},               // each trace ends with its summary line
};

// Compares the counts only, so each row must still name a different format.
static_assert(std::size(kStreamJoins) == std::size(kFormats), "a way to join every format");

} // namespace

// A value without a row gets the first one, so the returned reference always has something to
// refer to.
const FormatInfo &InfoOf(Format format) {
  for (const FormatInfo &f : kFormats)
    if (f.format == format)
      return f;
  return kFormats[0];
}

const StreamJoin &JoinOf(Format format) {
  for (const StreamJoin &join : kStreamJoins)
    if (join.format == format)
      return join;
  return kStreamJoins[0];
}

// On false, *o may already be partly filled and should not be used. An option given twice keeps
// its last value, while inputs add up in the order given.
bool ParseArguments(const std::vector<std::string> &args, Options *o, std::string *error) {
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    // After "--" even "-x" is a file name. A lone "-" is standard input, not an option. An empty
    // argument is kept as an input so that the check after the loop can report it.
    if (optionsEnd || arg == kStdinName || arg.empty() || arg[0] != '-') {
      o->inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    // --name=value, --name value, -x value, -xvalue
    std::string name = arg;
    std::optional<std::string> value;
    // Only the first '=' splits, so "--match=a=b" has the value "a=b". "--output=" has an empty
    // value, which is not the same as having none: the next argument is then left alone.
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
      }
    } else if (arg.size() > 2) {
      // Short flags cannot be bundled: "-qr" is read as -q with the value "r", which noValue then
      // refuses.
      name = arg.substr(0, 2);
      value = arg.substr(2);
    }
    // Takes the attached value or else the next argument, moving `i` past it so that the loop does
    // not read it again. That argument is taken whatever it looks like: "-o -r" names the output
    // "-r".
    auto needValue = [&](std::string *into) {
      if (!value) {
        if (i + 1 == args.size()) {
          *error = "option " + name + " needs a value";
          return false;
        }
        value = args[++i];
      }
      *into = *value;
      return true;
    };
    // A value that names something (a pattern, a path): empty is an error.
    auto needName = [&](std::string *into, const char *what) {
      if (!needValue(into))
        return false;
      if (into->empty()) {
        *error = "option " + name + " needs " + what;
        return false;
      }
      return true;
    };
    auto noValue = [&]() {
      if (value) {
        *error = "option " + name + " takes no value";
        return false;
      }
      return true;
    };
    std::string text;
    if (name == "-t" || name == "--to") {
      if (!needValue(&text))
        return false;
      const FormatInfo *f = FormatByName(text);
      if (!f) {
        *error = "unknown format '" + text + "' (text, html, markdown, json or raw)";
        return false;
      }
      o->format = f->format;
    } else if (name == "-w" || name == "--width") {
      if (!needValue(&text))
        return false;
      const std::optional<int32_t> width = ParseWidth(text);
      if (!width) {
        *error = "width '" + text + "' is not a number from 0 to " + std::to_string(kMaxTextWidth);
        return false;
      }
      o->width = *width;
    } else if (name == "-o" || name == "--output") {
      if (!needName(&text, "a path"))
        return false;
      o->output = text;
    } else if (name == "--charset") {
      if (!needValue(&text))
        return false;
      const std::optional<Charset> set = ParseCharset(text);
      if (!set) {
        *error = "unknown character set '" + text + "' (" + CharsetNames() + ")";
        return false;
      }
      o->charset = *set;
    } else if (name == "--filter") {
      if (!needValue(&text))
        return false;
      o->filter = text;
    } else if (name == "--info") {
      if (!noValue())
        return false;
      o->info = true;
    } else if (name == "-r" || name == "--recursive") {
      if (!noValue())
        return false;
      o->recursive = true;
    } else if (name == "--match") {
      if (!needName(&text, "a pattern"))
        return false;
      o->match = text;
    } else if (name == "--files-from") {
      if (!needName(&text, "a path"))
        return false;
      o->filesFrom = text;
    } else if (name == "-0" || name == "--null") {
      if (!noValue())
        return false;
      o->nulSeparated = true;
    } else if (name == "-j" || name == "--jobs") {
      if (!needValue(&text))
        return false;
      // Being set matters as well as the number: "-j 1" with a single input already makes batch()
      // true.
      o->jobs = ParseJobs(text);
      if (!o->jobs) {
        *error = "jobs '" + text + "' is not a number from 1 to " + std::to_string(kMaxJobs);
        return false;
      }
    } else if (name == "-q" || name == "--quiet") {
      if (!noValue())
        return false;
      o->quiet = true;
    } else if (name == "--report") {
      if (!needName(&text, "a path"))
        return false;
      o->report = text;
    } else if (name == "--strict") {
      if (!noValue())
        return false;
      o->strict = true;
    } else if (name == "-h" || name == "--help") {
      if (!noValue())
        return false;
      o->help = true;
    } else if (name == "--version") {
      if (!noValue())
        return false;
      o->version = true;
    } else {
      *error = "unknown option " + name;
      return false;
    }
  }
  // From here on the options are checked against one another, so their order on the command line
  // does not matter. Help and version need no input.
  if (!o->help && !o->version && o->inputs.empty() && !o->filesFrom) {
    *error = "no input file";
    return false;
  }
  if (o->recursive && !o->output) {
    *error = "-r needs -o DIR: the outputs mirror the folder tree there";
    return false;
  }
  // Compared by value, so giving the default pattern itself without -r passes.
  if (o->match != kDefaultMatch && !o->recursive) {
    *error = "--match chooses the files of folders, with -r";
    return false;
  }
  if (o->nulSeparated && !o->filesFrom) {
    *error = "-0 reads the list of --files-from";
    return false;
  }
  // An unset filesFrom equals no string, so this is false without --files-from.
  if (o->filesFrom == std::string(kStdinName) &&
      std::find(o->inputs.begin(), o->inputs.end(), kStdinName) != o->inputs.end()) {
    *error = "standard input cannot be both the list of --files-from and an input";
    return false;
  }
  if (o->info && (o->recursive || o->filesFrom || o->report)) {
    *error = "--info cannot be used with -r, --files-from or --report";
    return false;
  }
  // Most often a shell variable that was never set.
  if (std::find(o->inputs.begin(), o->inputs.end(), std::string()) != o->inputs.end()) {
    *error = "an empty file name is given as an input";
    return false;
  }
  // The first reading takes standard input to its end and would leave nothing for a second.
  if (std::count(o->inputs.begin(), o->inputs.end(), kStdinName) > 1) {
    *error = "standard input can be read only once ('-' is given more than once)";
    return false;
  }
  // A list from --files-from counts as several documents, as it has not been read yet. Two inputs
  // to standard output pass as Markdown but are refused as JSON; one input passes in either. With
  // --info nothing is converted, so the format does not matter.
  if (!o->output && !o->info && (o->inputs.size() > 1 || o->filesFrom) &&
      !JoinOf(o->format).joinable) {
    *error = "several documents cannot share standard output in " +
             std::string(InfoOf(o->format).name) + " (one document a file); use -o FOLDER";
    return false;
  }
  if (o->info && o->output) {
    *error = "--info writes to standard output; -o cannot be used with it";
    return false;
  }
  return true;
}

} // namespace ewpconv
