#include "tools/ewpconv/batch.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "host/convert/batch_run.h"
#include "host/convert/ordered_runner.h"
#include "host/convert/progress_line.h"
#include "host/core/atomic_output.h"
#include "host/core/file_identity.h"
#include "host/core/file_list.h"
#include "host/core/host_file.h"
#include "host/core/output_target.h"
#include "host/core/stream_records.h"
#include "host/core/system_error.h"
#include "host/core/tree_walk.h"
#include "host/core/utf8_path.h"
#include "host/document/document_check.h"
#include "tools/ewpconv/common.h"
#include "tools/ewpconv/convert.h"
#include "tools/ewpconv/inputs.h"

namespace ewpconv {

using namespace ewphost;

namespace {

// One input of a batch.
struct Job {
  std::string input;
  // Where its output goes below the output folder, '/'-separated; empty:
  // the folder itself, under the input's own name.
  std::string relative;
  std::string failure; // known before converting: told, and nothing converted
};

// Where a listed input goes below the output folder: its folders kept when
// it is a relative path that stays inside the current folder (what `find .`
// lists), else its name alone.
std::string ListedRelative(const std::string &entry) {
  const std::filesystem::path p = PathOf(entry).lexically_normal();
  if (p.empty() || p.has_root_name() || p.has_root_directory() || *p.begin() == "..")
    return {};
  const std::u8string g = p.generic_u8string();
  return std::string(g.begin(), g.end());
}

std::string JoinRelative(const std::string &folder, const std::string &below) {
  return folder.empty() || folder == "." ? below : folder + "/" + below;
}

bool ReadList(const std::string &from, std::string *text, std::string *error) {
  std::vector<uint8_t> bytes;
  if (from == kStdinName) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::vector<char> chunk(kCopyChunk);
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), stdin)) > 0)
      text->append(chunk.data(), n);
    if (std::ferror(stdin)) {
      *error = "cannot read standard input";
      return false;
    }
    return true;
  }
  if (!ReadFileBytes(from, &bytes, error))
    return false;
  text->assign(bytes.begin(), bytes.end());
  return true;
}

// Adds `input`: a file, or with -r a folder whose chosen files are added
// with their places below `relative`.
void AddInput(const Options &o, const std::string &input, const std::string &relative,
              const std::optional<std::filesystem::path> &outDir, std::vector<Job> *jobs) {
  std::error_code ec;
  if (!o.recursive || input == kStdinName || !std::filesystem::is_directory(PathOf(input), ec)) {
    jobs->push_back({input, relative, {}});
    return;
  }
  const WalkResult walked = WalkTree(input, o.match, outDir);
  for (const WalkNote &note : walked.notes) {
    if (note.failure)
      jobs->push_back({note.path, {}, note.reason});
    else
      Complain(note.path, "warning: " + note.reason);
  }
  for (const WalkedFile &f : walked.files)
    jobs->push_back({f.path, JoinRelative(relative, f.relative), {}});
}

// Whether `input` looks like a document, as its conversion will judge it;
// standard input cannot be looked at twice and is taken to be one.
bool LooksLikeDocument(const std::string &input) {
  if (input == kStdinName)
    return true;
  std::string error;
  const std::unique_ptr<StdioFile> file = OpenInput(input, &error);
  return file && CheckDocument(file->stream()).verdict != DocumentVerdict::NotADocument;
}

BatchStatus StatusOf(int exitStatus) {
  switch (exitStatus) {
  case kExitOk:
    return BatchStatus::Converted;
  case kExitDamaged:
    return BatchStatus::Damaged;
  case kExitRefused:
    return BatchStatus::Refused;
  default:
    return BatchStatus::Failed;
  }
}

} // namespace

int RunBatchOf(const FilterApi &api, const Options &o) {
  std::optional<std::string> outDir;
  std::error_code ec;
  // One input named alone goes where -o says, as without a batch: to the
  // file it names unless that is a folder.
  const bool oneFile = o.output && !o.recursive && !o.filesFrom && o.inputs.size() == 1 &&
                       !std::filesystem::is_directory(PathOf(*o.output), ec);
  if (o.output && !oneFile) {
    if ((o.recursive || o.filesFrom) && !std::filesystem::exists(PathOf(*o.output), ec))
      std::filesystem::create_directory(PathOf(*o.output), ec);
    if (!std::filesystem::is_directory(PathOf(*o.output), ec)) {
      Complain(*o.output, std::filesystem::exists(PathOf(*o.output), ec)
                              ? "not a folder (several inputs are written into one)"
                              : "no such folder (several inputs are written into one)");
      return kExitFile;
    }
    outDir = *o.output;
  }
  const std::optional<std::filesystem::path> exclude =
      outDir ? std::optional<std::filesystem::path>(PathOf(*outDir)) : std::nullopt;

  std::vector<Job> jobs;
  for (const std::string &input : o.inputs)
    AddInput(o, input, {}, exclude, &jobs);
  if (o.filesFrom) {
    std::string text, error;
    if (!ReadList(*o.filesFrom, &text, &error)) {
      Complain(*o.filesFrom == kStdinName ? kStdinDescription : *o.filesFrom, error);
      return kExitFile;
    }
    for (std::string entry :
         ParseFileList(text, o.nulSeparated ? ListSeparator::Nul : ListSeparator::Line)) {
      if (entry == kStdinName)
        entry = "./" + entry; // a file of that name, not standard input
      AddInput(o, entry, ListedRelative(entry), exclude, &jobs);
    }
  }

  InputFiles inputs;
  for (const Job &job : jobs)
    if (job.failure.empty())
      inputs.Add(job.input == kStdinName ? kStdinDescription : job.input,
                 job.input == kStdinName ? RegularFileIdentity(StandardStream::Input)
                                         : RegularFileIdentity(job.input));

  // Each output once: a later input that would write where an earlier one
  // does is not converted.
  std::vector<std::string> targets(jobs.size());
  if (oneFile)
    targets.front() = *o.output;
  if (outDir) {
    std::map<std::string, size_t> taken;
    const std::string_view extension = InfoOf(o.format).extension;
    for (size_t i = 0; i < jobs.size(); ++i) {
      Job &job = jobs[i];
      targets[i] = job.relative.empty() ? OutputPathIn(*outDir, job.input, o.format)
                                        : MirroredPath(*outDir, job.relative, extension);
      if (!job.failure.empty())
        continue; // it writes nothing
      const auto [at, added] = taken.emplace(FileNameKey(targets[i]), i);
      if (added)
        continue;
      // A file that is not a document writes nothing, so it leaves the
      // output to one that is: with --match '*' another program's LETTER.DOC
      // must not keep LETTER.EWP beside it from being converted.
      if (!LooksLikeDocument(jobs[at->second].input) && LooksLikeDocument(job.input)) {
        at->second = i;
        continue;
      }
      job.failure = "not converted: its output " + targets[i] + " is that of " +
                    jobs[at->second].input + " too";
    }
  }

  std::unique_ptr<AtomicOutput> report;
  if (o.report) {
    if (const std::string *read = inputs.FindPath(*o.report)) {
      Complain(*o.report, "not written: the report is the same file as the input " + *read);
      return kExitFile;
    }
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (!targets[i].empty() && SameOutput(*o.report, targets[i])) {
        Complain(*o.report, "not written: the report would take the place of the output of " +
                                jobs[i].input + "; nothing written");
        return kExitUsage;
      }
    }
    std::string error;
    report = std::make_unique<AtomicOutput>(*o.report, kProgram);
    if (!report->Open(&error)) {
      Complain(*o.report, "cannot write: " + error);
      return kExitFile;
    }
  }

  std::vector<uint64_t> sizes(jobs.size(), 0);
  for (size_t i = 0; i < jobs.size(); ++i) {
    std::error_code ec;
    if (jobs[i].failure.empty() && jobs[i].input != kStdinName) {
      const uintmax_t size = std::filesystem::file_size(PathOf(jobs[i].input), ec);
      sizes[i] = ec ? 0 : size;
    }
  }

  BatchRunOptions run;
  run.threads = o.jobs.value_or(DefaultThreads());
  // Not over the documents' text when both go to the terminal.
  run.progress = !o.quiet && IsTerminal(stderr) && (outDir || !IsTerminal(stdout));
  run.report = report ? report->stream() : nullptr;
  run.worse = Worse;
  run.separator = JoinOf(o.format).separator;
  // One at a time, standard output is written as it is made, not gathered;
  // else each input's output is held until its turn, and no more of them
  // wait than there are threads.
  const bool toFiles = outDir || oneFile;
  const bool direct = !toFiles && run.threads == 1;
  if (!toFiles)
    run.window = run.threads;
  // Every worker's streams take their state records from here.
  StreamRecords records(api);
  FileSink directSink(stdout);
  JoinedOutput directOut(directSink, run.separator);
  int status = RunBatch(sizes, kExitOk, run, [&](size_t i) {
    const Job &job = jobs[i];
    BatchResult r;
    r.entry.path = job.input;
    ConvertStats stats;
    stats.measure = report != nullptr;
    int exit = kExitOk;
    {
      MessagesOf gather(&r.entry.message);
      if (!job.failure.empty()) {
        Complain(job.input, job.failure);
        exit = kExitFile;
      } else if (!toFiles) {
        r.entry.output = kStdinName;
        if (direct) {
          directOut.NextDocument();
          exit = ConvertToStream(api, o, job.input, inputs, directOut, &stats, &records);
          if (!directSink.Finish()) {
            Complain(kStdoutDescription, "cannot write: " + WriteError(directSink));
            exit = Worse(exit, kExitFile);
          }
        } else {
          StringSink held;
          exit = ConvertToStream(api, o, job.input, inputs, held, &stats, &records);
          r.standardOutput = held.Take();
        }
      } else {
        std::string why;
        if (outDir && !MakeMirroredFolders(*outDir, targets[i], &why)) {
          Complain(targets[i], "cannot write: " + why);
          exit = kExitFile;
        } else {
          exit = ConvertToFile(api, o, job.input, inputs, targets[i], &stats, &records);
          if (exit == kExitOk || exit == kExitDamaged)
            r.entry.output = targets[i];
        }
      }
    }
    r.entry.exitStatus = exit;
    r.entry.status = StatusOf(exit);
    r.entry.bytesIn = stats.bytesIn;
    r.entry.sha256In = stats.sha256In;
    r.entry.characters = stats.characters;
    r.entry.paragraphs = stats.paragraphs;
    if (r.entry.output) {
      r.entry.bytesOut = stats.bytesOut;
      r.entry.sha256Out = stats.sha256Out;
    }
    return r;
  });

  if (report) {
    std::string error;
    if (std::ferror(report->stream()) || !report->Commit(&error)) {
      Complain(*o.report, "cannot write: " + (error.empty() ? LastSystemError() : error));
      status = Worse(status, kExitFile);
    }
  }
  return status;
}

} // namespace ewpconv
