/*
 * Cuts a text into paths at a separator character and leaves out the empty pieces.
 */
#include "host/core/file_list.h"

namespace ewphost {

std::vector<std::string> ParseFileList(std::string_view text, ListSeparator separator) {
  const char end = static_cast<char>(separator);
  std::vector<std::string> paths;
  while (!text.empty()) {
    const size_t at = text.find(end);
    std::string_view entry = text.substr(0, at);
    // When no separator is left, the entry has taken the whole rest, and emptying the text ends
    // the loop.
    text = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
    // With Line, "a\r\n\r\nb" gives "a" and "b": the middle entry is empty once its carriage
    // return is gone.
    if (separator == ListSeparator::Line && !entry.empty() && entry.back() == '\r')
      entry.remove_suffix(1);
    if (!entry.empty())
      paths.emplace_back(entry);
  }
  return paths;
}

} // namespace ewphost
