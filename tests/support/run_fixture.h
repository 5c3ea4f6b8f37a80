// A run context over the in-memory drives and a plain-text console, for the
// tests of the scan, the level traversal, the conversion and the run.
#ifndef KELVARO_TESTS_SUPPORT_RUN_FIXTURE_H_
#define KELVARO_TESTS_SUPPORT_RUN_FIXTURE_H_

#include <string>

#include "run/console/console.h"
#include "run/context/run_context.h"
#include "support/fake_dos_world.h"
#include "support/fake_terminal.h"

namespace kelvaro::testing {

struct RunFixture {
  RunFixture()
      : console(terminal),
        run(RunServices{console, terminal, break_key, world, world, world}) {}

  FakeTerminal terminal;  // no terminal: the console writes a plain log
  Console console;
  FakeBreakKey break_key;
  FakeDosWorld world;
  RunContext run;
};

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_RUN_FIXTURE_H_
