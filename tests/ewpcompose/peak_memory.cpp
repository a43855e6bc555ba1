// ewpcompose keeps a fixed amount of memory whatever the size of the
// description it reads: a small and a large description, generated here and
// written to its standard input through a pipe, must leave it with peak
// resident sizes no further apart than a bound far below the difference in
// their sizes. The measure is the kernel's, not a clock.
//
//   ewpcompose_peak_memory EWPCOMPOSE SCRATCH_DIR
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kKiB = 1024;
constexpr size_t kSmall = 256 * kKiB;
constexpr size_t kLarge = 4 * 1024 * kKiB;
// Far below what holding the description, the document or its records whole
// would take (each is at least kLarge), far above what allocator and page
// noise add.
constexpr long kBoundKiB = 2 * 1024;

// One description line after another, touching every kind of block.
std::string DescriptionLine(size_t i) {
  const std::string n = std::to_string(i);
  switch (i % 16) {
  case 0:
    return "ruler left=" + std::to_string(i % 7) + " right=72 tabs=10,30:centre,50:decimal\n";
  case 3:
    return "para " + n + "\t{b}bold{/b}\t12.50\n";
  case 5:
    return "mark begin\n";
  case 7:
    return "mark end\n";
  case 9:
    return "page\n";
  case 11:
    return "indent " + std::to_string(i % 5) + "\n";
  case 13:
    return "blank\n";
  default:
    return "para Paragraph " + n + " with {i}italic words{/i}, a {run 6 =} run, {u}underlined" +
           "{/u} and {s}struck{/s} text, long enough to be wrapped over several lines\n" +
           "  and continued on the next line of the description.\n";
  }
}

bool WriteAll(int fd, const std::string &s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct Run {
  bool ok = false;
  long peakKiB = 0;
  off_t documentSize = 0;
};

// Composes a generated description of about `size` bytes; the document and
// its trace go to the scratch folder and are removed afterwards.
Run Compose(const char *tool, const std::string &dir, size_t size) {
  Run run;
  const std::string document = dir + "/doc.ewp", trace = dir + "/doc.trace";
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    return run;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return run;
  }
  if (child == 0) {
    dup2(fds[0], STDIN_FILENO);
    close(fds[0]);
    close(fds[1]);
    execl(tool, tool, "-", "-o", document.c_str(), "--trace", trace.c_str(),
          static_cast<char *>(nullptr));
    std::perror(tool);
    _exit(127);
  }
  close(fds[0]);
  bool written = true;
  for (size_t sent = 0, i = 0; written && sent < size; ++i) {
    const std::string line = DescriptionLine(i);
    written = WriteAll(fds[1], line);
    sent += line.size();
  }
  close(fds[1]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return run;
  }
  struct stat st{};
  const bool made = stat(document.c_str(), &st) == 0;
  std::remove(document.c_str());
  std::remove(trace.c_str());
  if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !made) {
    std::fprintf(stderr, "ewpcompose failed on a %zu-byte description (status %d)\n", size,
                 status);
    return run;
  }
  run.ok = true;
  run.peakKiB = usage.ru_maxrss;
  run.documentSize = st.st_size;
  return run;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ewpcompose_peak_memory EWPCOMPOSE SCRATCH_DIR\n");
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN); // a tool that stops reading is a failure, not a kill
  const std::string dir = std::string(argv[2]) + "/" + std::to_string(getpid());
  mkdir(argv[2], 0755);
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::perror(dir.c_str());
    return 1;
  }
  const Run small = Compose(argv[1], dir, kSmall);
  const Run large = Compose(argv[1], dir, kLarge);
  rmdir(dir.c_str());
  if (!small.ok || !large.ok)
    return 1;
  std::printf("peak resident size: %ld KiB for %zu KiB, %ld KiB for %zu KiB (documents of %lld "
              "and %lld bytes)\n",
              small.peakKiB, kSmall / kKiB, large.peakKiB, kLarge / kKiB,
              static_cast<long long>(small.documentSize),
              static_cast<long long>(large.documentSize));
  if (large.documentSize < static_cast<off_t>(kLarge / 2)) {
    std::fprintf(stderr, "the large document is too small to tell anything\n");
    return 1;
  }
  if (large.peakKiB - small.peakKiB > kBoundKiB) {
    std::fprintf(stderr, "memory grows with the description: %ld KiB more (bound %ld KiB)\n",
                 large.peakKiB - small.peakKiB, kBoundKiB);
    return 1;
  }
  return 0;
}
