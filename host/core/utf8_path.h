// File names are UTF-8 everywhere in the host code. Windows wants them wide.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ewphost {

// fopen with a UTF-8 path, also on Windows.
std::FILE *OpenUtf8(const std::string &path, const char *mode);

// A program's arguments (without its name) in UTF-8. On Windows they are
// taken from the wide command line: the narrow argv is in the ANSI code page,
// which cannot hold every file name.
std::vector<std::string> Utf8Arguments(int argc, char **argv);

// A std::filesystem path from UTF-8 and back, the same on every platform
// (the narrow path constructor would take the ANSI code page on Windows).
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string Utf8FromPath(const std::filesystem::path &path);

#if defined(_WIN32)
// The UTF-16 form of a UTF-8 string, for the wide Windows calls.
std::wstring Widen(const std::string &utf8);
// The UTF-8 form of a UTF-16 string from a wide Windows call.
std::string Narrow(const std::wstring &wide);
#endif

} // namespace ewphost
