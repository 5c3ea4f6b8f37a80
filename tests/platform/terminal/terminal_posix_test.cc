#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "platform/terminal/terminal-posix.h"

namespace kelvaro::platform {
namespace {

using namespace std::chrono_literals;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Whether the thread waits in the kernel for input: its current system call
// is one that waits on a descriptor.
bool WaitsForInput(pid_t thread) {
  std::ifstream current("/proc/self/task/" + std::to_string(thread) +
                        "/syscall");
  long number = -1;
  current >> number;
  return number == SYS_ppoll || number == SYS_read
#ifdef SYS_poll
         || number == SYS_poll
#endif
      ;
}

// Waits until `fd` holds at least `count` bytes of input to read.
void WaitForQueuedInput(int fd, int count) {
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    ASSERT_GT(poll(&ready, 1, 5000), 0) << "no input came";
    int queued = 0;
    ASSERT_EQ(ioctl(fd, FIONREAD, &queued), 0);
    if (queued >= count) return;
    std::this_thread::yield();
  }
}

// Standard input from a pipe holding `input`, output to another pipe.
class PipedTerminalTest : public ::testing::Test {
 protected:
  void Feed(std::string_view input) {
    int in[2];
    int out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    input_read_ = std::make_unique<Descriptor>(in[0]);
    Descriptor input_write(in[1]);
    output_read_ = std::make_unique<Descriptor>(out[0]);
    output_write_ = std::make_unique<Descriptor>(out[1]);
    WriteAll(input_write.get(), input);
    terminal_ = std::make_unique<HostTerminal>(input_read_->get(),
                                               output_write_->get());
  }

  std::unique_ptr<Descriptor> input_read_;
  std::unique_ptr<Descriptor> output_read_;
  std::unique_ptr<Descriptor> output_write_;
  std::unique_ptr<HostTerminal> terminal_;
};

TEST_F(PipedTerminalTest, ReadsLinesOneAtATime) {
  Feed("first\r\n\n" + std::string(300, 'x') + "\nlast");
  EXPECT_FALSE(terminal_->InputIsTerminal());
  EXPECT_FALSE(terminal_->OutputIsTerminal());
  const struct {
    LineStatus status;
    std::string text;
  } expected[] = {{LineStatus::kEntered, "first"},
                  {LineStatus::kEntered, ""},
                  {LineStatus::kEntered, std::string(255, 'x')},
                  {LineStatus::kEntered, "last"},
                  {LineStatus::kEndOfInput, ""}};
  for (const auto& line : expected) {
    const LineInput input = terminal_->ReadLine(255);
    EXPECT_EQ(input.status, line.status);
    EXPECT_EQ(input.text, line.text);
    EXPECT_FALSE(terminal_->CursorAfterLine());
  }
}

TEST_F(PipedTerminalTest, EmptyInputIsTheEndOfInput) {
  Feed("");
  EXPECT_EQ(terminal_->ReadLine(255).status, LineStatus::kEndOfInput);
}

TEST_F(PipedTerminalTest, ReadsNoMoreThanTheLine) {
  // What follows the line is left for the next reader (a key, a child).
  Feed("path\nk");
  EXPECT_EQ(terminal_->ReadLine(255).text, "path");
  EXPECT_TRUE(terminal_->WaitForKey());
  EXPECT_FALSE(terminal_->WaitForKey());
}

TEST_F(PipedTerminalTest, WritesBytesUnchangedAndAsksNoCursorPosition) {
  Feed("");
  terminal_->Write("a\r\n\x1b[H");
  EXPECT_FALSE(terminal_->ReadCursorPosition());
  output_write_->Close();
  terminal_.reset();
  char buffer[32];
  const ssize_t n = read(output_read_->get(), buffer, sizeof buffer);
  EXPECT_EQ(
      std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
      "a\r\n\x1b[H");
}

TEST(HostBreakKeyTest, CtrlCSetsTheFlagAndEndsAWaitingLine) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  Descriptor input_read(in[0]);
  Descriptor input_write(in[1]);
  Descriptor output(open("/dev/null", O_WRONLY));
  HostBreakKey break_key;
  HostTerminal terminal(input_read.get(), output.get());
  const pthread_t reader = pthread_self();
  const pid_t reader_thread = static_cast<pid_t>(syscall(SYS_gettid));
  std::thread presser([reader, reader_thread] {
    // The key comes while the line is being waited for.
    while (!WaitsForInput(reader_thread)) std::this_thread::yield();
    pthread_kill(reader, SIGINT);
  });
  const LineInput input = terminal.ReadLine(255);
  presser.join();
  EXPECT_EQ(input.status, LineStatus::kBreak);
  EXPECT_TRUE(break_key.Pressed());
  break_key.Clear();
  EXPECT_FALSE(break_key.Pressed());
}

TEST(HostBreakKeyTest, BreakPressedJustBeforeTheLineIsWaitedForEndsIt) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  Descriptor input_read(in[0]);
  Descriptor input_write(in[1]);  // kept open: the line never comes
  Descriptor output(open("/dev/null", O_WRONLY));
  HostBreakKey break_key;
  HostTerminal terminal(input_read.get(), output.get());
  raise(SIGINT);
  EXPECT_EQ(terminal.ReadLine(255).status, LineStatus::kBreak);
  break_key.Clear();
}

TEST(HostBreakKeyTest, IgnoredWhileAChildRunsAndWatchedAgainAfter) {
  HostBreakKey break_key;
  break_key.IgnoreWhileChildRuns();
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  raise(SIGINT);
  EXPECT_FALSE(break_key.Pressed());
  break_key.WatchAgain();
  raise(SIGINT);
  EXPECT_TRUE(break_key.Pressed());
  break_key.Clear();
}

// A pseudo-terminal: the program's side is `follower`, the test types into
// and reads the screen from `leader`.
class PtyTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int leader = -1;
    int follower = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&leader, &follower, nullptr, nullptr, &size), 0);
    leader_ = std::make_unique<Descriptor>(leader);
    follower_ = std::make_unique<Descriptor>(follower);
    ASSERT_EQ(tcgetattr(follower, &found_), 0);
  }

  termios Mode() const {
    termios mode{};
    tcgetattr(follower_->get(), &mode);
    return mode;
  }

  // Everything the program wrote, waiting briefly for more.
  std::string Screen() {
    std::string bytes;
    for (;;) {
      pollfd ready{leader_->get(), POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) break;
      char buffer[512];
      const ssize_t n = read(leader_->get(), buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  std::unique_ptr<Descriptor> leader_;
  std::unique_ptr<Descriptor> follower_;
  termios found_{};
};

TEST_F(PtyTerminalTest, OwnModeWhileAliveFoundModeForChildrenAndAtTheEnd) {
  ASSERT_TRUE(found_.c_lflag & ECHO);
  {
    HostTerminal terminal(follower_->get(), follower_->get());
    EXPECT_TRUE(terminal.InputIsTerminal());
    EXPECT_TRUE(terminal.OutputIsTerminal());
    EXPECT_FALSE(Mode().c_lflag & ECHO);
    EXPECT_FALSE(Mode().c_lflag & ICANON);
    EXPECT_TRUE(Mode().c_lflag & ISIG);
    terminal.ReleaseForChild();
    EXPECT_TRUE(Mode().c_lflag & ECHO);
    EXPECT_TRUE(Mode().c_lflag & ICANON);
    terminal.TakeBackAfterChild();
    EXPECT_FALSE(Mode().c_lflag & ECHO);
  }
  EXPECT_TRUE(Mode().c_lflag & ECHO);
  EXPECT_TRUE(Mode().c_lflag & ICANON);
}

TEST_F(PtyTerminalTest, FatalSignalRestoresTheFoundMode) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HostTerminal terminal(follower_->get(), follower_->get());
    raise(SIGTERM);
    _exit(0);  // not reached: the signal ends the child
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_TRUE(Mode().c_lflag & ECHO);
  EXPECT_TRUE(Mode().c_lflag & ICANON);
}

TEST_F(PtyTerminalTest, ExitRestoresTheFoundMode) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The object is never destroyed: only the exit can restore the mode.
    // Held by a static, it stays reachable, so the leak checker of a
    // sanitizer build does not fail the child at its exit.
    static HostTerminal* const terminal =
        new HostTerminal(follower_->get(), follower_->get());
    std::exit(terminal->InputIsTerminal() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(Mode().c_lflag & ECHO);
}

TEST_F(PtyTerminalTest, EditsTheLineOnTheScreen) {
  HostTerminal terminal(follower_->get(), follower_->get());
  terminal.SetLineOrigin(CursorPosition{9, 42});
  // "ac", Left, "b", Home, Delete, End, Enter.
  WriteAll(leader_->get(), "ac\x1b[Db\x1b[H\x1b[3~\x1b[F\r");
  const LineInput input = terminal.ReadLine(255);
  EXPECT_EQ(input.status, LineStatus::kEntered);
  EXPECT_EQ(input.text, "bc");
  EXPECT_EQ(terminal.CursorAfterLine(), (CursorPosition{9, 44}));
  const std::string shown = Screen();
  EXPECT_EQ(shown.substr(0, 2), "ac");
  EXPECT_EQ(shown.find('\r'), std::string::npos) << "Enter is not echoed";
}

TEST_F(PtyTerminalTest, EscapeAloneErasesTheLine) {
  HostTerminal terminal(follower_->get(), follower_->get());
  terminal.SetLineOrigin(CursorPosition{1, 1});
  WriteAll(leader_->get(), "abc\x1b");
  std::thread later([this] {
    // Nothing follows the Escape until the line shows it erased (a test
    // that never sees it gives up after a while and fails below).
    std::string shown;
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while ((shown.find("abc") == std::string::npos ||
            shown.find("   ", shown.find("abc")) == std::string::npos) &&
           std::chrono::steady_clock::now() < give_up) {
      shown += Screen();
    }
    WriteAll(leader_->get(), "d\r");
  });
  const LineInput input = terminal.ReadLine(255);
  later.join();
  EXPECT_EQ(input.text, "d");
}

TEST_F(PtyTerminalTest, RefusesTheKeyPastTheMaximumWithABell) {
  HostTerminal terminal(follower_->get(), follower_->get());
  terminal.SetLineOrigin(CursorPosition{9, 42});
  WriteAll(leader_->get(), "abcd\r");
  const LineInput input = terminal.ReadLine(3);
  EXPECT_EQ(input.text, "abc");
  EXPECT_NE(Screen().find('\a'), std::string::npos);
}

TEST_F(PtyTerminalTest, CtrlCWhileTypingIsABreak) {
  HostTerminal terminal(follower_->get(), follower_->get());
  terminal.SetLineOrigin(CursorPosition{9, 42});
  // Ctrl+C is a plain byte only once the typed line's mode is on; written
  // earlier, the line discipline would turn it into a signal and drop it.
  std::thread typist([this] {
    while (Mode().c_lflag & ISIG) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WriteAll(leader_->get(), "ab\x03");
  });
  const LineInput input = terminal.ReadLine(255);
  typist.join();
  EXPECT_EQ(input.status, LineStatus::kBreak);
  EXPECT_EQ(input.text, "ab");
  // The typed line's mode is over: Ctrl+C is a signal again.
  EXPECT_TRUE(Mode().c_lflag & ISIG);
}

TEST_F(PtyTerminalTest, WithOutputElsewhereTheTerminalEditsAndEchoesTheLine) {
  Descriptor log(open("/dev/null", O_WRONLY));
  HostTerminal terminal(follower_->get(), log.get());
  EXPECT_FALSE(terminal.OutputIsTerminal());
  // The terminal edits only what arrives once its own line mode is on;
  // bytes queued before that were taken in the program's mode.
  std::thread typist([this] {
    while (!(Mode().c_lflag & ICANON)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WriteAll(leader_->get(),
             "abx\x7f"
             "c\n");
  });
  const LineInput input = terminal.ReadLine(255);
  typist.join();
  EXPECT_EQ(input.status, LineStatus::kEntered);
  EXPECT_EQ(input.text, "abc");
  EXPECT_FALSE(terminal.CursorAfterLine());
  EXPECT_NE(Screen().find("ab"), std::string::npos);
  EXPECT_FALSE(Mode().c_lflag & ECHO);  // the own mode is back
}

TEST_F(PtyTerminalTest, CursorReportKeepsKeysTypedAhead) {
  HostTerminal terminal(follower_->get(), follower_->get());
  WriteAll(leader_->get(), "k\x1b[12;34R");
  const std::optional<CursorPosition> position = terminal.ReadCursorPosition();
  ASSERT_TRUE(position);
  EXPECT_EQ(*position, (CursorPosition{12, 34}));
  EXPECT_EQ(Screen(), "\x1b[6n");
  EXPECT_TRUE(terminal.WaitForKey());  // the "k"
}

TEST_F(PtyTerminalTest, NoCursorReportGivesNothing) {
  HostTerminal terminal(follower_->get(), follower_->get());
  EXPECT_FALSE(terminal.ReadCursorPosition());
}

TEST_F(PtyTerminalTest, AKeyThatSendsASequenceIsOneKey) {
  HostTerminal terminal(follower_->get(), follower_->get());
  WriteAll(leader_->get(), "\x1b[Dz");
  EXPECT_TRUE(terminal.WaitForKey());
  EXPECT_TRUE(terminal.WaitForKey());  // "z", not "[" of the arrow
  terminal.DiscardTypeAhead();
  WriteAll(leader_->get(), "q");
  EXPECT_TRUE(terminal.WaitForKey());
}

TEST_F(PtyTerminalTest, DiscardDropsKeysTypedAhead) {
  HostTerminal terminal(follower_->get(), follower_->get());
  WriteAll(leader_->get(), "xyz");
  WaitForQueuedInput(follower_->get(), 3);
  terminal.DiscardTypeAhead();
  int queued = -1;
  ASSERT_EQ(ioctl(follower_->get(), FIONREAD, &queued), 0);
  EXPECT_EQ(queued, 0);
}

}  // namespace
}  // namespace kelvaro::platform
