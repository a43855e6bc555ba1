// ewpconv: converts "Enable Word Processor 3.x" documents to text, HTML,
// Markdown, JSON or a raw trace of the filter's calls, loading the filter
// library exactly as a host viewer does. README.md ("Converting documents")
// is the user's guide; --help the summary.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "host/core/file_identity.h"
#include "host/core/filter_api.h"
#include "host/core/interrupt_cleanup.h"
#include "host/core/utf8_path.h"
#include "tools/ewpconv/batch.h"
#include "tools/ewpconv/common.h"
#include "tools/ewpconv/convert.h"
#include "tools/ewpconv/filter_path.h"
#include "tools/ewpconv/info.h"
#include "tools/ewpconv/options.h"
#include "tools/ewpconv_help.h"

namespace {

using namespace ewpconv;
using namespace ewphost;

// The --help text, from tools/ewpconv.help (which the man page is made from).
constexpr std::string_view kUsage = kEwpconvHelp;

// Takes one of three paths: --info, a batch, or a single document. `library` owns the table that
// `api` refers to, so it must stay alive until the chosen path returns.
int Run(const Options &o) {
  const std::string path = FilterPath(o);
  std::string error;
  std::unique_ptr<FilterLibrary> library = FilterLibrary::Load(path, &error);
  // `error` describes a failed load only; a library that loads but cannot run streams gets its own
  // message.
  if (!library || !library->api().CanRunStreams()) {
    Complain("", library ? path + ": not a complete filter library" : error);
    return kExitFile;
  }
  const FilterApi &api = library->api();

  int status = kExitOk;
  // Keeps the worst status so far: a bad document does not stop the ones after it, and a later
  // good one does not hide it.
  auto note = [&status](int s) { status = Worse(status, s); };

  if (o.info) {
    PrintFilterInfo(api, path);
    for (const std::string &input : o.inputs)
      note(PrintDocumentInfo(api, input));
    // Output is buffered, so a failed write may show only at the flush; ferror catches one that
    // happened earlier. Either outranks the status gathered above.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      Complain(kStdoutDescription, std::string("cannot write: ") + std::strerror(errno));
      return kExitFile;
    }
    return status;
  }

  if (o.batch())
    return RunBatchOf(api, o);

  InputFiles inputs;
  for (const std::string &input : o.inputs)
    inputs.Add(input == kStdinName ? kStdinDescription : input,
               input == kStdinName ? RegularFileIdentity(StandardStream::Input)
                                   : RegularFileIdentity(input));

  // Exactly one input is left here: ParseArguments refuses none without --files-from, and batch()
  // takes --files-from and any run of two or more.
  const std::string &input = o.inputs.front();
  if (!o.output)
    return ConvertToStdout(api, o, input, inputs);
  std::error_code ec;
  // An error, as for a path that does not exist yet, counts as no directory, so the path is taken
  // as the output file itself.
  if (std::filesystem::is_directory(PathOf(*o.output), ec))
    return ConvertToFile(api, o, input, inputs, OutputPathIn(*o.output, input, o.format));
  return ConvertToFile(api, o, input, inputs, *o.output);
}

} // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
  // In text mode Windows would write each \n as \r\n, so this comes before any output.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  Options options;
  std::string error;
  if (!ParseArguments(Utf8Arguments(argc, argv), &options, &error)) {
    Complain("", error);
    std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    return kExitUsage;
  }
  if (options.help) {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFile;
  }
  if (options.version) {
    const int status = PrintVersion(options);
    return std::fflush(stdout) == 0 ? status : kExitFile;
  }
  // With -r or --files-from the command line alone does not give the full list of documents, so
  // only inputs named directly are compared here, before anything is converted.
  if (options.output && options.inputs.size() > 1 && !options.recursive && !options.filesFrom) {
    if (const std::optional<std::string> twice = CollidingOutput(options)) {
      Complain("", *twice);
      return kExitUsage;
    }
  }
  InstallInterruptCleanup();
  return Run(options);
}
