// A run context over the in-memory drives and a plain-text console, for the
// tests of the scan, the level traversal and the conversion.
#ifndef KELVARO_TESTS_SUPPORT_RUN_FIXTURE_H_
#define KELVARO_TESTS_SUPPORT_RUN_FIXTURE_H_

#include <string>

#include "run/console/console.h"
#include "run/run_context.h"
#include "support/fake_dos_world.h"

namespace kelvaro::testing {

// A console that is no terminal: everything written is kept as a text log.
class LogTerminal : public platform::Terminal {
 public:
  bool OutputIsTerminal() const override { return false; }
  bool InputIsTerminal() const override { return false; }
  void Write(std::string_view bytes) override { log.append(bytes); }
  std::optional<platform::CursorPosition> ReadCursorPosition() override {
    return std::nullopt;
  }
  platform::LineInput ReadLine(std::size_t) override {
    ++lines_read;
    return line_to_type;
  }
  bool WaitForKey() override {
    ++keys_waited;
    return false;
  }
  void DiscardTypeAhead() override {}
  void ReleaseForChild() override {}
  void TakeBackAfterChild() override {}

  std::string log;
  platform::LineInput line_to_type{platform::LineStatus::kEndOfInput, ""};
  int lines_read = 0;
  int keys_waited = 0;
};

struct RunFixture {
  RunFixture()
      : console(terminal),
        run(RunServices{console, terminal, break_key, world, world, world}) {}

  LogTerminal terminal;
  Console console;
  FakeBreakKey break_key;
  FakeDosWorld world;
  RunContext run;
};

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_RUN_FIXTURE_H_
