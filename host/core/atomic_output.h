// Writing a tool's output file so that nothing is lost or clobbered.
//
// A new name, or a regular file, gets a temporary file created exclusively
// beside it (never through a link planted at that name), which is renamed
// onto it when everything is written; the old file's permissions and owner
// are kept, and a failure or an interruption leaves the old file as it was.
// A link is followed: its target is replaced and the link stays. A regular
// file with several names (hard links) is rewritten in place, from the
// complete temporary file, so that every name sees the new contents.
// Anything else (a device, a FIFO, standard output, NUL, CON) is written
// straight through.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "host/core/output_target.h"

namespace ewphost {

class RemoveOnInterrupt;

class AtomicOutput {
public:
  enum class Method { Replace, InPlace, Direct };
  // The random part of a temporary file's name (the tests choose their own).
  using NameSource = std::function<std::string()>;

  // `destination` is UTF-8; `tag` names the temporary files
  // (NAME.TAG-RANDOM.tmp) so that a stray one tells where it came from.
  AtomicOutput(std::string destination, std::string tag, NameSource names = {});
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput &) = delete;
  AtomicOutput &operator=(const AtomicOutput &) = delete;

  // False, with the reason, when the destination cannot be written.
  bool Open(std::string *error);
  std::FILE *stream() const { return stream_; }
  Method method() const { return method_; }
  // The temporary file being written; empty for Direct.
  const std::string &temporaryPath() const { return temp_; }

  // Puts what was written into place. On failure the destination is as it
  // was (or, if a rewrite in place broke off, the reason names the
  // temporary file, which is kept with the complete output).
  bool Commit(std::string *error);
  // Drops what was written (for Direct, what reached the device stays).
  void Abandon();

private:
  bool CreateTemporary(std::string *error);
  bool Replace(std::string *error);
  bool RewriteInPlace(std::string *error);
  bool CloseStream(std::string *error);
  void RemoveTemporary();

  std::string destination_;
  std::string tag_;
  NameSource names_;
  OutputTarget target_;
  Method method_ = Method::Replace;
  std::string temp_;
  std::unique_ptr<RemoveOnInterrupt> cleanup_;
  std::FILE *stream_ = nullptr;
};

} // namespace ewphost
