/*
 * Builds one line of JSON from a ReportEntry, appending members in a fixed order to a single
 * string. Keys and text values both go through JsonString, which escapes them and replaces
 * undecodable bytes. Numbers are written bare.
 */
#include "host/convert/batch_report.h"

#include <cstdio>
#include <type_traits>

#include "host/core/utf8.h"

namespace ewphost {

namespace {

struct StatusName {
  BatchStatus status;
  std::string_view name;
};
constexpr StatusName kStatusNames[] = {
    {BatchStatus::Converted, "converted"},
    {BatchStatus::Damaged, "damaged"},
    {BatchStatus::Refused, "refused"},
    {BatchStatus::Failed, "failed"},
};

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD
constexpr char32_t kFirstPrintable = 0x20;

// JSON's short escapes; other control characters are \u00XX.
struct Escape {
  char c;
  std::string_view text;
};
constexpr Escape kEscapes[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\b', "\\b"}, {'\f', "\\f"},
                               {'\n', "\\n"}, {'\r', "\\r"},  {'\t', "\\t"}};

// Writes its own leading comma, so it must follow an earlier member; ReportLine writes "path" by
// hand for that reason.
template <class T> void Field(std::string *out, std::string_view name, const std::optional<T> &v) {
  *out += ',';
  *out += JsonString(name);
  *out += ':';
  if (!v) {
    *out += "null";
  } else if constexpr (std::is_same_v<T, std::string>) {
    *out += JsonString(*v);
  } else {
    *out += std::to_string(*v);
  }
}

} // namespace

std::string_view BatchStatusName(BatchStatus status) {
  for (const StatusName &s : kStatusNames)
    if (s.status == status)
      return s.name;
  // A value outside the table is reported as a failure.
  return "failed";
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    const std::optional<char32_t> ch = DecodeUtf8(text, &at);
    if (!ch) {
      out += kReplacement;
      // Restarts one past the bad byte wherever the decoder left the position, so the loop
      // advances and the bytes after it are decoded afresh.
      at = start + 1;
      continue;
    }
    if (*ch >= kFirstPrintable && *ch != '"' && *ch != '\\') {
      // Copies the original bytes, so valid multi-byte text needs no re-encoding.
      out.append(text.substr(start, at - start));
      continue;
    }
    bool shortForm = false;
    for (const Escape &e : kEscapes)
      if (static_cast<char32_t>(static_cast<unsigned char>(e.c)) == *ch) {
        out += e.text;
        shortForm = true;
      }
    if (!shortForm) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(*ch));
      out += buf;
    }
  }
  out += '"';
  return out;
}

std::string ReportLine(const ReportEntry &e) {
  std::string line = "{" + JsonString("path") + ":" + JsonString(e.path);
  Field(&line, "output", e.output);
  Field(&line, "status", std::optional<std::string>(std::string(BatchStatusName(e.status))));
  Field(&line, "exit", std::optional<int>(e.exitStatus));
  Field(&line, "bytes_in", e.bytesIn);
  Field(&line, "bytes_out", e.bytesOut);
  Field(&line, "characters", e.characters);
  Field(&line, "paragraphs", e.paragraphs);
  Field(&line, "sha256_in", e.sha256In);
  Field(&line, "sha256_out", e.sha256Out);
  Field(&line, "message", std::optional<std::string>(e.message));
  line += "}\n";
  return line;
}

} // namespace ewphost
