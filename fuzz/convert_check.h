// The check behind the converter's fuzz target and its replay in the test
// suite. An input is one byte that picks the output format and character set,
// then the document. The document is converted as ewpconv converts it
// (filter, listener, writer), and:
//   - the drive ends (the end of the document arrives, or the open refuses
//     the document), never stalls;
//   - the listener hands the writer the balanced model writer.h promises:
//     paragraphs inside the document, text never empty and whole UTF-8
//     characters, everything ended;
//   - the output is valid UTF-8; HTML closes every element it opens; JSON
//     is one value, its brackets matched and its strings closed; the raw
//     format writes exactly the calls a recording host receives;
//   - the output stays within a bound of the calls made;
//   - ewpconv's document check over the same bytes ends, and its verdict,
//     flaw and messages agree, also with a refusal by the filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/convert/formats.h"
#include "host/convert/writer.h"
#include "host/core/filter_api.h"

namespace ewpcheck {

struct ConvertInput {
  ewphost::Format format = ewphost::Format::Text;
  ewphost::Charset charset = ewphost::kDefaultCharset;
  std::span<const uint8_t> document;
};

ConvertInput DecodeConvertInput(std::span<const uint8_t> data);
std::vector<uint8_t> EncodeConvertInput(ewphost::Format format, ewphost::Charset charset,
                                        std::span<const uint8_t> document);

// Every rule the conversion broke; empty when all held.
std::vector<std::string> CheckConvert(const ewphost::FilterApi &api, std::span<const uint8_t> data);

// Checks used by CheckConvert, exposed for their own tests. "" when `text`
// is valid UTF-8, else where it is not.
std::string Utf8Problem(std::string_view text);
// "" when every element the HTML opens is closed, in order.
std::string HtmlNestingProblem(std::string_view html);
// "" when `json` is one value and a line end: brackets matched outside
// strings, every string closed, no control character in one.
std::string JsonProblem(std::string_view json);

} // namespace ewpcheck
