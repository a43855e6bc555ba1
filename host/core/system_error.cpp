/*
 * Turns the calling thread's last error code into text, through FormatMessageW and Narrow on
 * Windows and through strerror elsewhere.
 */
#include "host/core/system_error.h"

#if defined(_WIN32)
#include <windows.h>

#include "host/core/utf8_path.h"
#else
#include <cerrno>
#include <cstring>
#endif

namespace ewphost {

#if defined(_WIN32)

std::string LastSystemError() {
  // Read before anything else, since the calls below may set the code anew.
  const DWORD code = GetLastError();
  wchar_t *text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
  std::wstring message = n > 0 && text ? std::wstring(text, n) : std::wstring();
  LocalFree(text);
  // System messages can end in a full stop and a line break, which would sit badly inside a longer
  // message: "Access is denied." becomes "Access is denied".
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
    message.pop_back();
  return message.empty() ? "system error " + std::to_string(code) : Narrow(message);
}

#else

std::string LastSystemError() { return std::strerror(errno); }

#endif

} // namespace ewphost
