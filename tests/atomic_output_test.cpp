// The tools' output files: a regular file is replaced whole or not at all,
// the temporary file is the program's own (never a name planted beside the
// destination), links and permissions survive, what is not a regular file is
// written straight through, and an interruption leaves the old file and no
// temporary one.
#include "host/core/atomic_output.h"
#include "host/core/file_identity.h"
#include "host/core/interrupt_cleanup.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using ewphost::AtomicOutput;
using ewptest::Contents;
using ewptest::ScratchDir;
using ewptest::WriteContents;

// The tag stands between the destination's name and the generated part: out.txt with the generated
// name free gives out.txt.test-free.tmp.
constexpr const char *kTag = "test";
// The two texts differ in length, so rewriting a file in place with the shorter one shows whether
// the rest of the longer one was cut off.
constexpr const char *kOld = "the old contents\n";
constexpr const char *kNew = "the new contents, longer than the old ones\n";

// Writes `text` to `destination`; the error, empty when all went well.
std::string WriteOutput(AtomicOutput &output, const std::string &text) {
  // An early return leaves the output uncommitted, and the old file then stays as it was. The
  // output is the caller's, so its method() can still be asked afterwards.
  std::string error;
  if (!output.Open(&error))
    return "open: " + error;
  if (std::fwrite(text.data(), 1, text.size(), output.stream()) != text.size())
    return "write failed";
  if (!output.Commit(&error))
    return "commit: " + error;
  return {};
}

// The output is destroyed on return, so a caller that lists the folder next sees it after any
// cleanup.
std::string WriteOutput(const std::string &destination, const std::string &text) {
  AtomicOutput output(destination, kTag);
  return WriteOutput(output, text);
}

// A set does not depend on the order of the directory listing, and a leftover temporary file shows
// up as an extra name in a plain comparison.
std::set<std::string> Names(const fs::path &dir) {
  std::set<std::string> names;
  for (const fs::directory_entry &entry : fs::directory_iterator(dir))
    names.insert(ewptest::Utf8(entry.path().filename()));
  return names;
}

TEST(AtomicOutput, ReplacesWholeOrNotAtAll) {
  ScratchDir dir;
  const std::string out = dir.File("out.txt");

  EXPECT_EQ(WriteOutput(out, kOld), "");
  EXPECT_EQ(Contents(out), kOld);
  {
    AtomicOutput output(out, kTag);
    std::string error;
    ASSERT_TRUE(output.Open(&error)) << error;
    EXPECT_EQ(output.method(), AtomicOutput::Method::Replace);
    std::fputs(kNew, output.stream());
    // Without the flush the text might still sit in the stream's buffer, and the old contents
    // would be seen merely because nothing had been written yet.
    std::fflush(output.stream());
    EXPECT_EQ(Contents(out), kOld) << "written before the commit";
    // Dropped without a commit, as a failed conversion drops it.
  }
  EXPECT_EQ(Contents(out), kOld);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.txt"});

  EXPECT_EQ(WriteOutput(out, kNew), "");
  EXPECT_EQ(Contents(out), kNew);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.txt"});

  // Into a folder that is not there: an error, and nothing made.
  EXPECT_NE(WriteOutput(dir.File("no/such/folder/out.txt"), kNew), "");
  EXPECT_NE(WriteOutput(ewptest::Utf8(dir.path()), kNew).find("is a directory"), std::string::npos);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.txt"});
}

// A name that is taken when the temporary file is made (a file, or a link
// planted to redirect the write) is left alone and another one is used.
TEST(AtomicOutput, TemporaryFileIsNeverOneThatExists) {
  ScratchDir dir;
  const std::string out = dir.File("out.txt");
  const std::string victim = dir.File("victim.txt");
  WriteContents(victim, kOld);
  // A write through Link would land in victim.txt, and one through DanglingLink would create the
  // file it points to. The checks after the write look for both.
  enum class Plant { File, Link, DanglingLink };
  std::vector<Plant> plants = {Plant::File};
#if !defined(_WIN32)
  plants.push_back(Plant::Link);
  plants.push_back(Plant::DanglingLink);
#endif
  for (Plant plant : plants) {
    SCOPED_TRACE(static_cast<int>(plant));
    const fs::path planted = dir.path() / "out.txt.test-planted.tmp";
    // Clears what the round before planted; for a link this removes the link itself, not the file
    // behind it.
    fs::remove(planted);
    switch (plant) {
    case Plant::File:
      WriteContents(planted, kOld);
      break;
    case Plant::Link:
      fs::create_symlink(victim, planted);
      break;
    case Plant::DanglingLink:
      fs::create_symlink(dir.path() / "made-through-the-link.txt", planted);
      break;
    }
    // The generator gives the planted name twice and then a free one, so the output has to get
    // past two collisions. It takes names off the front, so the list must hold as many as are
    // asked for.
    std::vector<std::string> names = {"planted", "planted", "free"};
    AtomicOutput output(out, kTag, [&] {
      std::string name = names.front();
      names.erase(names.begin());
      return name;
    });
    EXPECT_EQ(WriteOutput(output, kNew), "");
    EXPECT_EQ(Contents(out), kNew);
    EXPECT_EQ(Contents(victim), kOld);
    // symlink_status looks at the link itself; a plain exists would follow the dangling link and
    // report it as missing.
    EXPECT_TRUE(fs::exists(fs::symlink_status(planted))) << "the planted name was removed";
    EXPECT_FALSE(fs::exists(dir.path() / "made-through-the-link.txt"));
    // The free name held the text only until the commit, which must leave nothing under it.
    EXPECT_FALSE(fs::exists(dir.path() / "out.txt.test-free.tmp"));
  }
}

// A batch writes its outputs on several threads at once.
TEST(AtomicOutput, ThreadsWriteTheirOwnOutputsAtOnce) {
  ScratchDir dir;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20;
  // Each thread writes only its own element, and the main thread reads it after the join, so no
  // lock is needed.
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // A thread stops at its first error, so a later success cannot overwrite the message.
      for (int round = 0; round < kRounds && errors[t].empty(); ++round)
        errors[t] = WriteOutput(dir.File("out-" + std::to_string(t) + ".txt"),
                                std::to_string(t) + ":" + std::to_string(round));
    });
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t) {
    threads[t].join();
    EXPECT_EQ(errors[t], "") << "thread " << t;
    const std::string name = "out-" + std::to_string(t) + ".txt";
    // The last round is kRounds - 1, so thread 0 must leave "0:19".
    EXPECT_EQ(Contents(dir.path() / name), std::to_string(t) + ":" + std::to_string(kRounds - 1));
    expected.insert(name);
  }
  EXPECT_EQ(Names(dir.path()), expected);
}

// Renaming a new file over one name would leave the other name on the old contents, so a file with
// several names has to be rewritten in place. The identity check shows that both names still lead
// to the same file.
TEST(AtomicOutput, HardLinkedFileIsRewrittenForEveryName) {
  ScratchDir dir;
  const std::string out = dir.File("out.txt");
  const std::string other = dir.File("other-name.txt");
  WriteContents(out, kNew);
  fs::create_hard_link(out, other);
  // The file starts with the longer text, so the rounds shrink it, grow it again and then empty
  // it.
  for (const char *text : {kOld, kNew, ""}) {
    AtomicOutput output(out, kTag);
    EXPECT_EQ(WriteOutput(output, text), "");
    EXPECT_EQ(output.method(), AtomicOutput::Method::InPlace);
    EXPECT_EQ(Contents(out), text);
    EXPECT_EQ(Contents(other), text);
    EXPECT_EQ(ewphost::RegularFileIdentity(out), ewphost::RegularFileIdentity(other));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"other-name.txt", "out.txt"}));
  }
  // A failed conversion never reaches the file.
  {
    AtomicOutput output(out, kTag);
    std::string error;
    ASSERT_TRUE(output.Open(&error)) << error;
    std::fputs(kOld, output.stream());
  }
  // Empty is what the last round left; the uncommitted text must not show under either name.
  EXPECT_EQ(Contents(other), "");
}

#if defined(_WIN32)

TEST(AtomicOutput, DeviceIsWrittenStraightThrough) {
  // Windows matches device names without regard to case, so both spellings must be recognised.
  for (const char *device : {"NUL", "nul"}) {
    AtomicOutput output(device, kTag);
    EXPECT_EQ(WriteOutput(output, kNew), "") << device;
    EXPECT_EQ(output.method(), AtomicOutput::Method::Direct) << device;
  }
}

#else

// The link stays and its target is replaced; a dangling link gets its target.
TEST(AtomicOutput, LinkIsFollowedAndKept) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "elsewhere");
  const fs::path target = dir.path() / "elsewhere" / "target.txt";
  WriteContents(target, kOld);
  // A relative link is resolved from the folder that holds it, not from the working directory. The
  // second link adds one more step to the chain, and the third points to a file that does not
  // exist yet.
  fs::create_symlink("elsewhere/target.txt", dir.path() / "link.txt");
  fs::create_symlink("link.txt", dir.path() / "link-to-link.txt");
  fs::create_symlink("elsewhere/new.txt", dir.path() / "dangling.txt");
  for (const char *link : {"link.txt", "link-to-link.txt"}) {
    // The link's own name serves as the text, so the rounds write different contents and one that
    // changed nothing would be noticed.
    EXPECT_EQ(WriteOutput(dir.File(link), link), "");
    EXPECT_TRUE(fs::is_symlink(dir.path() / link));
    EXPECT_EQ(Contents(target), link);
  }
  EXPECT_EQ(WriteOutput(dir.File("dangling.txt"), kNew), "");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.txt"));
  EXPECT_EQ(Contents(dir.path() / "elsewhere" / "new.txt"), kNew);
  EXPECT_EQ(Names(dir.path() / "elsewhere"), (std::set<std::string>{"new.txt", "target.txt"}));

  // Two links that point at each other never lead to a file, so the write has to end in an error
  // instead of following them for ever.
  fs::create_symlink("loop-b", dir.path() / "loop-a");
  fs::create_symlink("loop-a", dir.path() / "loop-b");
  EXPECT_NE(WriteOutput(dir.File("loop-a"), kNew), "");
}

TEST(AtomicOutput, PermissionsAreKept) {
  ScratchDir dir;
  const std::string out = dir.File("out.txt");
  // The umask belongs to the whole process, so the old one is put back at the end. With 022 a new
  // file gets 0666 without the write bits for group and others, which is 0644.
  const mode_t umaskWas = umask(022);
  EXPECT_EQ(WriteOutput(out, kOld), "");
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "a new file has the umask's permissions";
  // Each mode differs from the 0644 of a new file, so it can only have come from the old one. With
  // 0444 an ordinary user could not open the file for writing, but replacing it needs write access
  // only to the folder.
  for (mode_t mode : {0600, 0640, 0604, 0444, 0755}) {
    ASSERT_EQ(chmod(out.c_str(), mode), 0);
    EXPECT_EQ(WriteOutput(out, kNew), "");
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  umask(umaskWas);
}

// Whatever is not a regular file is written to, never replaced.
TEST(AtomicOutput, DeviceAndFifoAreWrittenStraightThrough) {
  ScratchDir dir;
  {
    AtomicOutput output("/dev/null", kTag);
    EXPECT_EQ(WriteOutput(output, kNew), "");
    EXPECT_EQ(output.method(), AtomicOutput::Method::Direct);
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    // A rename over the name would have left a regular file here instead of the device.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
  {
    // A full device fails the write, and says why.
    AtomicOutput output("/dev/full", kTag);
    std::string error;
    ASSERT_TRUE(output.Open(&error)) << error;
    // The result of fputs is not looked at, because buffered text may meet the error only when it
    // is flushed; Commit has to report it.
    std::fputs(kNew, output.stream());
    EXPECT_FALSE(output.Commit(&error));
    EXPECT_NE(error.find("space"), std::string::npos) << error;
  }
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  // Opening a FIFO for writing waits until someone opens it for reading, so the reader has to run
  // on its own thread before the write begins.
  std::thread reader([&] { received = Contents(fifo); });
  AtomicOutput output(fifo, kTag);
  EXPECT_EQ(WriteOutput(output, kNew), "");
  // The output object still exists here, so the reader can reach the end of its input only because
  // the commit has closed the stream.
  reader.join();
  EXPECT_EQ(received, kNew);
  EXPECT_EQ(output.method(), AtomicOutput::Method::Direct);
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"fifo"});
}

// Runs `body` in a child process; its wait status.
template <class Body> int InChild(Body body) {
  // Text still buffered at the fork would be copied into the child and could be written twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    // _exit skips the exit handlers and static destructors that the child inherited from the test
    // program.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(AtomicOutput, InterruptionRemovesTheTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ScratchDir dir;
    const std::string out = dir.File("out.txt");
    WriteContents(out, kOld);
    // The child sends itself the signal while its temporary file is open. Exit status 1 means the
    // output could not be opened, and 2 that the signal did not end the process. Neither way out
    // runs the output's destructor, so only the interrupt cleanup can have removed the file.
    const int status = InChild([&] {
      ewphost::InstallInterruptCleanup();
      AtomicOutput output(out, kTag);
      std::string error;
      if (!output.Open(&error))
        _exit(1);
      std::fputs(kNew, output.stream());
      std::fflush(output.stream());
      kill(getpid(), signal);
      _exit(2);
    });
    // The child must die of the signal itself, not exit normally after cleaning up, so that its
    // parent can see it was interrupted.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(Contents(out), kOld);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.txt"});
  }
}

// A signal that arrives while a step must not be cut short waits for it;
// one ignored when the program started (nohup) stays ignored.
TEST(AtomicOutput, InterruptionWaitsForDeferredStepAndIgnoredSignalsStayIgnored) {
  ScratchDir dir;
  const std::string mark = dir.File("step-ended");
  int status = InChild([&] {
    ewphost::InstallInterruptCleanup();
    {
      // The signal is sent before the mark is written, so the mark proves that the step ran to its
      // end. The pending signal must then end the child when the scope closes, before _exit(2) is
      // reached.
      ewphost::DeferInterrupts defer;
      kill(getpid(), SIGTERM);
      WriteContents(mark, "yes");
    }
    _exit(2);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(Contents(mark), "yes");

  status = InChild([&] {
    // Ignoring comes before the installation, as with nohup, so the installer finds the signal
    // already ignored. Reaching _exit(3) shows that the signal did nothing.
    std::signal(SIGHUP, SIG_IGN);
    ewphost::InstallInterruptCleanup();
    kill(getpid(), SIGHUP);
    _exit(3);
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
}

#endif

} // namespace
