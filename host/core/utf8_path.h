// File names are UTF-8 everywhere in the host code. Windows wants them wide.
#pragma once

#include <cstdio>
#include <string>

namespace ewphost {

// fopen with a UTF-8 path, also on Windows.
std::FILE *OpenUtf8(const std::string &path, const char *mode);

#if defined(_WIN32)
// The UTF-16 form of a UTF-8 string, for the wide Windows calls.
std::wstring Widen(const std::string &utf8);
#endif

} // namespace ewphost
