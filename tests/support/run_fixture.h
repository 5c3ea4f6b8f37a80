// The run's services for the tests of the scan, the level traversal, the
// conversion and the run sequence: the real DOS view and DOS file services
// over an in-memory host, a plain-text console on a fake terminal, and the
// fake command runner.
//
// Drives C:, D: and E: are the host directories /c, /d and /e. A drive
// exists when its root is there when the services are made, which is the
// first time run() or another service is asked for: AddDrive, or anything
// added to a drive before then, makes its root.
#ifndef KELVARO_TESTS_SUPPORT_RUN_FIXTURE_H_
#define KELVARO_TESTS_SUPPORT_RUN_FIXTURE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/console.h"
#include "context/run_context.h"
#include "dosfs/dos_file_services.h"
#include "platform/files/dos_view.h"
#include "support/fake_command_runner.h"
#include "support/fake_terminal.h"
#include "support/fault_injecting_file_system.h"
#include "support/in_memory_host.h"

namespace kelvaro::testing {

// month, day, year, hour, minute, second
using Stamp = std::array<std::int16_t, 6>;

class RunFixture {
 public:
  static constexpr Stamp kFileStamp = {6, 30, 1989, 14, 37, 52};

  RunFixture();
  ~RunFixture();

  // The host path of a path written the DOS way with the host's names:
  // "C:\UTIL\old.arc" is /c/UTIL/old.arc, "C:\" is /c.
  static std::string HostPath(const std::string& path);

  // Building the drives; the names are host names.
  void AddDrive(char letter);
  void AddDirectory(const std::string& path);
  void AddFile(const std::string& path, Stamp stamp = kFileStamp);

  bool Exists(const std::string& path) const;
  // The stamp of a file as DOS reads it from the host.
  Stamp StampOf(const std::string& path) const;
  // Whether the archiver has converted the file.
  bool Converted(const std::string& path) const;

  // The services, made on first use.
  RunContext& run();
  // The DOS view as the run sees it, with a record of every call.
  FaultInjectingFileSystem& files();
  platform::DosViewFileSystem& dos_view();
  FakeCommandRunner& commands();

  // What the run is asked beyond its design; set before the first use of
  // the services.
  RunOptions options;

  InMemoryHost host;      // first made, last gone: the rest hold its handles
  FakeTerminal terminal;  // no terminal: the console writes a plain log
  FakeBreakKey break_key;

 private:
  struct Services;
  Services& services();

  std::unique_ptr<Services> services_;
};

}  // namespace kelvaro::testing

#endif  // KELVARO_TESTS_SUPPORT_RUN_FIXTURE_H_
