/*
 * Turns a byte run into one UTF-8 string for the virtual Text.
 */
#include "host/convert/writer.h"

#include <string>

namespace ewphost {

void Writer::TextBytes(std::span<const uint8_t> bytes, const Utf8Table &table,
                       const InlineStyle &style) {
  // Sized beforehand, as ToUtf8 is given no capacity; `end` cuts off the unused tail.
  std::string utf8(kMaxUtf8InPacked * bytes.size() + kUtf8SlackBytes, '\0');
  const char *const end = ToUtf8(table, bytes.data(), bytes.size(), utf8.data());
  Text(std::string_view(utf8.data(), static_cast<size_t>(end - utf8.data())), style);
}

} // namespace ewphost
