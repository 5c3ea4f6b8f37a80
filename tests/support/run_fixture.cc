/*
 * Maps DOS-style paths and stamps onto the in-memory host and builds the services that tests run
 * against. The setup and query methods work on the host alone, so they can be called before or
 * after the services exist. The service accessors go through services(), which builds the whole
 * set once, from the options as they stand at that moment.
 */
#include "support/run_fixture.h"

#include "dos/dos_stamp.h"

namespace kelvaro::testing {
namespace {

// Reorders month, day, year to year, month, day: {6, 30, 1989, 14, 37, 52} is packed from {1989,
// 6, 30, 14, 37, 52}.
std::int64_t HostTimeOf(const Stamp& stamp) {
  return platform::HostTimeOfDosStamp(platform::PackStamp(
      {stamp[2], stamp[0], stamp[1], stamp[3], stamp[4], stamp[5]}));
}

platform::DriveMap DrivesCtoE() {
  return platform::DriveMap::FromEnvironment(
      {"KELVARO_DRIVE_C=/c", "KELVARO_DRIVE_D=/d", "KELVARO_DRIVE_E=/e"});
}

}  // namespace

// Fields are built in declaration order and each is handed earlier ones, so moving a field up
// would pass on an object not yet constructed.
struct RunFixture::Services {
  explicit Services(RunFixture& fixture)
      : dos_view(fixture.host, DrivesCtoE()),
        files(dos_view),
        dos(files),
        console(fixture.terminal),
        commands(fixture.host, files, DrivesCtoE()),
        run(RunServices{console, fixture.terminal, fixture.break_key, dos,
                        files, commands},
            fixture.options) {
    // Read once here; changing keep_going later leaves this limit as it was.
    commands.SetLineLimit(fixture.options.keep_going
                              ? platform::LineLimit::kNone
                              : platform::LineLimit::kDosCommandTail);
  }

  platform::DosViewFileSystem dos_view;
  FaultInjectingFileSystem files;
  dosfs::DosFileServices dos;
  Console console;
  FakeCommandRunner commands;
  RunContext run;
};

RunFixture::RunFixture() = default;
RunFixture::~RunFixture() = default;

std::string RunFixture::HostPath(const std::string& path) {
  std::string host = "/";
  // Setting bit 0x20 lowers an ASCII letter: 'C' (0x43) becomes 'c' (0x63). An empty path throws
  // from at().
  host += static_cast<char>(path.at(0) | 0x20);
  // Starts at 2 to skip the drive letter and colon.
  for (std::size_t i = 2; i < path.size(); ++i) {
    host += path[i] == '\\' ? '/' : path[i];
  }
  while (host.back() == '/') host.pop_back();
  return host;
}

void RunFixture::AddDrive(char letter) {
  host.MakeDirectory(HostPath(std::string(1, letter) + ":\\"));
}

void RunFixture::AddDirectory(const std::string& path) {
  host.MakeDirectory(HostPath(path));
}

void RunFixture::AddFile(const std::string& path, Stamp stamp) {
  host.WriteFile(HostPath(path), "ARC archive " + path, HostTimeOf(stamp));
}

bool RunFixture::Exists(const std::string& path) const {
  return host.Exists(HostPath(path));
}

Stamp RunFixture::StampOf(const std::string& path) const {
  const platform::StampFields fields =
      platform::UnpackStamp(platform::DosStampOfHostTime(
          static_cast<std::time_t>(host.ModificationTime(HostPath(path)))));
  return {static_cast<std::int16_t>(fields.month),
          static_cast<std::int16_t>(fields.day),
          static_cast<std::int16_t>(fields.year),
          static_cast<std::int16_t>(fields.hour),
          static_cast<std::int16_t>(fields.minute),
          static_cast<std::int16_t>(fields.second)};
}

// Looks only at the end of the content, whatever comes before the mark.
bool RunFixture::Converted(const std::string& path) const {
  return host.Content(HostPath(path))
      .ends_with(FakeCommandRunner::kConvertedMark);
}

RunFixture::Services& RunFixture::services() {
  if (!services_) services_ = std::make_unique<Services>(*this);
  return *services_;
}

RunContext& RunFixture::run() { return services().run; }
FaultInjectingFileSystem& RunFixture::files() { return services().files; }
platform::DosViewFileSystem& RunFixture::dos_view() {
  return services().dos_view;
}
FakeCommandRunner& RunFixture::commands() { return services().commands; }

}  // namespace kelvaro::testing
