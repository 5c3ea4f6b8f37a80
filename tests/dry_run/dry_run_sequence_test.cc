// The whole run, as it is, over the dry run's parts, against the same run
// over the fake archiver on a twin of the drives.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "command/command_doubles.h"
#include "console/console.h"
#include "dosfs/dos_file_services.h"
#include "dry_run/dry_run_doubles.h"
#include "dry_run/predicting_command_runner.h"
#include "platform/process/interpreter_lookup.h"
#include "run/run_sequence.h"
#include "support/fake_terminal.h"
#include "support/fixed_environment.h"
#include "support/run_fixture.h"

namespace kelvaro::dry_run {
namespace {

using testing::FixedEnvironment;
using testing::HostOperation;
using testing::InMemoryHost;

const std::vector<std::string> kEnvironment = {
    "PAK=/bin/pak", "COMSPEC=/bin/kelvaro-command", "KELVARO_DRIVE_C=/c",
    "KELVARO_DRIVE_D=/d", "KELVARO_DRIVE_E=/e"};

class FixedVersion : public platform::VersionSource {
 public:
  platform::DosVersion Version() const override { return {3, 30}; }
};

// Archives in both drives, a taken name, two archives that come to the same
// new name, one that cannot be read and a directory that cannot be; no
// drive E:.
void MakeDrives(InMemoryHost& host) {
  for (const char* file :
       {"/c/A.ARC", "/c/DUP.ARC", "/c/DUP.PAK", "/c/MYARC", "/c/MYARC.ARC",
        "/c/SECRET.ARC", "/c/UTIL/OLD.ARC", "/c/UTIL/DEEP/X.ARC",
        "/c/ZLOCKED/IN.ARC", "/d/D.ARC", "/d/SUB/lower.arc"}) {
    host.WriteFile(file, std::string("archive ") + file);
  }
  host.Fail(HostOperation::kOpenFile, "/c/SECRET.ARC", EACCES);
  host.Fail(HostOperation::kCheckReadable, "/c/ZLOCKED", EACCES);
}

struct TwinDrives {
  TwinDrives() { MakeDrives(host); }
  InMemoryHost host;
};

// The dry run's parts as kelvaro puts them together, over the twin.
struct DryRunServices : TwinDrives {
  DryRunServices()
      : drives(host, platform::DriveMap::FromEnvironment(kEnvironment)),
        environment(kEnvironment),
        interpreter(environment, drives.files, "/opt/kelvaro"),
        commands(interpreter, drives.access, drives.interpreter_files,
                 drives.files.Drives(), InterpreterHost{programs, dos, false}),
        dos_services(drives.files),
        console(terminal) {
    programs.directories = {"/bin"};
    programs.executables = {"/bin/pak", "/bin/kelvaro-command"};
  }

  int Execute() {
    FixedVersion version;
    RunOptions options;
    options.dry_run = true;
    ConversionRun run(RunServices{console, terminal, break_key, dos_services,
                                  drives.files, commands},
                      environment, version, options);
    return run.Execute();
  }

  RecordingDrives drives;
  FixedEnvironment environment;
  platform::InterpreterLookup interpreter;
  command::FakeProgramExec programs;
  command::FakeDosMachine dos;
  PredictingCommandRunner commands;
  dosfs::DosFileServices dos_services;
  testing::FakeTerminal terminal;
  testing::FakeBreakKey break_key;
  Console console;
};

std::string UpToTheSummary(const std::string& written) {
  return written.substr(0, written.rfind("\n\nSummary of this "));
}

TEST(DryRunSequenceTest, TheRunOverTheDryRunsPartsIsTheRealRunChangingNothing) {
  testing::RunFixture real;
  MakeDrives(real.host);
  FixedEnvironment environment({"PAK=/bin/pak"});
  FixedVersion version;
  const auto untouched = Snapshot(real.host, "/");
  const int real_exit =
      ConversionRun(real.run().services(), environment, version).Execute();
  ASSERT_NE(Snapshot(real.host, "/"), untouched) << "the real run did nothing";

  DryRunServices dry;
  const auto before = Snapshot(dry.host, "/");
  EXPECT_EQ(dry.Execute(), real_exit);
  EXPECT_EQ(real_exit, kExitSomeUnconverted);
  // The same up to the summaries, which tell a dry run from a real one.
  EXPECT_EQ(UpToTheSummary(dry.terminal.written),
            UpToTheSummary(real.terminal.written));
  EXPECT_NE(dry.terminal.written.find("\n\nSummary of this dry run:\n"),
            std::string::npos);
  EXPECT_EQ(Snapshot(dry.host, "/"), before);
  EXPECT_TRUE(dry.drives.OnlyReadsReachedTheDrives());
  // Each archive that got as far as its command lines, and no further.
  std::vector<std::string> lines;
  for (const PredictedLine& line : dry.commands.lines()) {
    lines.push_back(line.command_line);
  }
  EXPECT_EQ(lines, real.commands().command_lines());
}

}  // namespace
}  // namespace kelvaro::dry_run
