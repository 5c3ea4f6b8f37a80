/*
 * Checks that a RecordingFileSystem answers writes with the errno the real drives would give,
 * while it only notes the change. The main test runs a shared table of writes twice, on a
 * DosViewFileSystem that really changes its host and on the recording one, whose host must stay as
 * it was. The other tests follow a planned rename and stamp through later reads, pass failures of
 * the drives through, and ask which archives could be rewritten in place. RecordingDrives supplies
 * two recording views with one set of changes, and the plain view beneath them.
 */
#include "dry_run/recording_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos_stamp.h"
#include "dry_run/dry_run_doubles.h"

namespace kelvaro::dry_run {
namespace {

using Names = std::vector<std::string>;
using testing::FileOperation;
using testing::HostOperation;
using testing::InMemoryHost;

const platform::DosStamp kNewStamp = platform::PackStamp({2001, 2, 3, 4, 5, 6});

// One tree for every case, made alike on each host it is asked for. The
// host denies this process the writes that `Deny` names.
void MakeTree(InMemoryHost& host) {
  // TWO/Dup.Pak differs from DUP.PAK in case only, for the check that names clash whatever their
  // spelling on the host. MYARC and MYARC.ARC are two files that can both be asked to become
  // MYARC.PAK.
  for (const char* file :
       {"/c/OLD.ARC", "/c/DUP.ARC", "/c/DUP.PAK", "/c/TWO/DUP.ARC",
        "/c/TWO/Dup.Pak", "/c/RO.ARC", "/c/HIDDEN.ARC", "/c/THEIRS.ARC",
        "/c/LOCKED/IN.ARC", "/c/MYARC", "/c/MYARC.ARC"}) {
    host.WriteFile(file);
  }
  host.MakeDirectory("/c/DIR.ARC");
  host.ChangePermissions("/c/RO.ARC", 0444);
  // 0x22 is the archive bit 0x20 plus the hidden bit 0x02. A rename does not find such a file and
  // gives ENOENT.
  host.SetExtendedAttribute("/c/HIDDEN.ARC", "user.DOSATTRIB", "0x22");
}

// Makes the operations themselves fail on the real side: opening THEIRS.ARC, and renaming below
// LOCKED.
void DenyOnTheHost(InMemoryHost& host) {
  host.Fail(HostOperation::kOpenFile, "/c/THEIRS.ARC", EACCES);
  host.Fail(HostOperation::kRename, "/c/LOCKED/", EACCES);
}

// The same denials for the dry run, which must ask beforehand since it never tries the write. Keep
// both lists in step, or the two halves of a case will disagree. LOCKED is named as a directory,
// because renaming an entry needs write permission there and not on the file.
void DenyInTheCheck(FakeAccessCheck& access) {
  access.denied = {"/c/THEIRS.ARC", "/c/LOCKED"};
}

// One write, or a short chain of them, and the errno of its last step, 0 for success. It takes the
// base FileSystem so that it can run on either implementation.
struct WriteCase {
  std::string what;
  std::function<int(platform::FileSystem&)> write;
  int error;
};

int Rename(platform::FileSystem& files, const char* path, const char* name) {
  return files.RenameWithinDirectory(path, name);
}

const std::vector<WriteCase>& WriteCases() {
  // The lambdas keep no state, so a case can run twice on separate trees. In the attribute cases,
  // 0x21 is archive plus read-only and is accepted; 0x28 adds the label bit 0x08 and 0x30 the
  // directory bit 0x10, and both give EACCES.
  static const std::vector<WriteCase> cases = {
      {"rename", [](auto& f) { return Rename(f, "C:\\OLD.ARC", "OLD.PAK"); },
       0},
      {"rename in lower case",
       [](auto& f) { return Rename(f, "c:/old.arc", "old.pak"); }, 0},
      {"name taken",
       [](auto& f) { return Rename(f, "C:\\DUP.ARC", "DUP.PAK"); }, EEXIST},
      {"name taken in another spelling",
       [](auto& f) { return Rename(f, "C:\\TWO\\DUP.ARC", "DUP.PAK"); },
       EEXIST},
      {"name taken by an earlier rename",
       [](auto& f) {
         // The recording host never gets a MYARC.PAK, so there the second rename can only give
         // EEXIST by looking at the plan.
         EXPECT_EQ(Rename(f, "C:\\MYARC", "MYARC.PAK"), 0);
         return Rename(f, "C:\\MYARC.ARC", "MYARC.PAK");
       },
       EEXIST},
      {"name renamed away",
       [](auto& f) {
         // On the recording side the host still has OLD.ARC; ENOENT shows that the plan hides a
         // name the drives would find.
         EXPECT_EQ(Rename(f, "C:\\OLD.ARC", "OLD.PAK"), 0);
         return Rename(f, "C:\\OLD.ARC", "NEW.PAK");
       },
       ENOENT},
      {"renamed back",
       [](auto& f) {
         // The first rename frees OLD.ARC, so it may be taken again, although the recording host
         // still has a file of that name.
         EXPECT_EQ(Rename(f, "C:\\OLD.ARC", "OLD.PAK"), 0);
         return Rename(f, "C:\\OLD.PAK", "OLD.ARC");
       },
       0},
      {"wildcard", [](auto& f) { return Rename(f, "C:\\OLD.ARC", "*.PAK"); },
       EINVAL},
      {"path", [](auto& f) { return Rename(f, "C:\\OLD.ARC", "TWO\\X.PAK"); },
       EINVAL},
      {"no DOS name",
       [](auto& f) { return Rename(f, "C:\\OLD.ARC", "LONGERNAME.PAK"); },
       EINVAL},
      {"no such file",
       [](auto& f) { return Rename(f, "C:\\NONE.ARC", "NONE.PAK"); }, ENOENT},
      {"hidden file",
       [](auto& f) { return Rename(f, "C:\\HIDDEN.ARC", "HIDDEN.PAK"); },
       ENOENT},
      {"directory", [](auto& f) { return Rename(f, "C:\\DIR.ARC", "DIR.PAK"); },
       ENOENT},
      {"directory not writable",
       [](auto& f) { return Rename(f, "C:\\LOCKED\\IN.ARC", "IN.PAK"); },
       EACCES},
      {"stamp", [](auto& f) { return f.WriteStamp("C:\\OLD.ARC", kNewStamp); },
       0},
      {"stamp of a read-only file",
       [](auto& f) { return f.WriteStamp("C:\\RO.ARC", kNewStamp); }, EACCES},
      {"stamp of a file not writable",
       [](auto& f) { return f.WriteStamp("C:\\THEIRS.ARC", kNewStamp); },
       EACCES},
      {"stamp of a directory",
       [](auto& f) { return f.WriteStamp("C:\\DIR.ARC", kNewStamp); }, EISDIR},
      {"stamp of no file",
       [](auto& f) { return f.WriteStamp("C:\\NONE.ARC", kNewStamp); }, ENOENT},
      {"stamp after a rename",
       [](auto& f) {
         // The stamp must find the file by its planned name, which the recording host does not
         // know.
         EXPECT_EQ(Rename(f, "C:\\OLD.ARC", "OLD.PAK"), 0);
         return f.WriteStamp("C:\\OLD.PAK", kNewStamp);
       },
       0},
      {"attribute", [](auto& f) { return f.SetAttribute("C:\\OLD.ARC", 0x21); },
       0},
      {"volume label",
       [](auto& f) { return f.SetAttribute("C:\\OLD.ARC", 0x28); }, EACCES},
      {"directory bit on a file",
       [](auto& f) { return f.SetAttribute("C:\\OLD.ARC", 0x30); }, EACCES},
  };
  return cases;
}

// Each write gives what the drives themselves give, and changes nothing.
TEST(RecordingFileSystemTest, WritesAnswerAsTheDrivesAndChangeNothing) {
  for (const WriteCase& write_case : WriteCases()) {
    SCOPED_TRACE(write_case.what);
    // The real view changes its host, so each case gets a fresh one and the recording side a tree
    // of its own.
    InMemoryHost real_host;
    MakeTree(real_host);
    DenyOnTheHost(real_host);
    platform::DosViewFileSystem real(real_host, RecordingDrives::DriveC());
    // This first run proves the expected errno itself, so the table cannot drift from what the
    // real view does.
    EXPECT_EQ(write_case.write(real), write_case.error) << "the real drives";

    InMemoryHost host;
    MakeTree(host);
    RecordingDrives drives(host);
    DenyInTheCheck(drives.access);
    const auto before = Snapshot(host, "/c");
    EXPECT_EQ(write_case.write(drives.files), write_case.error);
    EXPECT_EQ(Snapshot(host, "/c"), before);
    EXPECT_TRUE(drives.OnlyReadsReachedTheDrives());
  }
}

TEST(RecordingFileSystemTest, APlannedRenameMovesTheNameForEveryRead) {
  InMemoryHost host;
  // A lower-case host name, to tell the DOS name apart from the host path that a lookup gives
  // back.
  host.WriteFile("/c/UTIL/old.arc", "archive", 631152000);
  host.WriteFile("/c/UTIL/OLD.BAK");
  RecordingDrives drives(host);
  platform::DosStamp old_stamp;
  ASSERT_EQ(drives.files.ReadStamp("C:\\UTIL\\OLD.ARC", &old_stamp), 0);

  // As the interpreter's REN and then the run's stamp would do it.
  ASSERT_EQ(drives.interpreter_files.RenameWithinDirectory("C:\\UTIL\\OLD.ARC",
                                                           "OLD.PAK"),
            0);
  ASSERT_EQ(drives.files.WriteStamp("C:\\UTIL\\OLD.PAK", kNewStamp), 0);

  for (RecordingFileSystem* files :
       {&drives.files, &drives.interpreter_files}) {
    std::uint8_t attribute = 0;
    EXPECT_EQ(files->GetAttribute("C:\\UTIL\\OLD.ARC", &attribute), ENOENT);
    EXPECT_EQ(files->GetAttribute("C:\\UTIL\\OLD.PAK", &attribute), 0);
    // 0x20, the archive bit alone: neither the rename nor the stamp alters the attribute.
    EXPECT_EQ(attribute, 0x20);
    std::string host_path;
    EXPECT_EQ(files->ResolveExistingPath("C:\\UTIL\\OLD.ARC", &host_path),
              ENOENT);
    EXPECT_EQ(files->ResolveExistingPath("c:\\util\\old.pak", &host_path), 0);
    // Resolving the new name gives the file's present host path, since nothing was moved. Code
    // that opens the result needs a path that exists.
    EXPECT_EQ(host_path, "/c/UTIL/old.arc");
    platform::DosStamp stamp;
    EXPECT_EQ(files->ReadStamp("C:\\UTIL\\OLD.PAK", &stamp), 0);
    EXPECT_EQ(stamp, kNewStamp);
    std::vector<platform::DosDirectoryEntry> entries;
    ASSERT_EQ(files->ListDirectory("C:\\UTIL\\", &entries), 0);
    Names names;
    for (const platform::DosDirectoryEntry& entry : entries) {
      names.push_back(entry.dos_name);
      if (entry.dos_name == "OLD.PAK") {
        EXPECT_EQ(entry.stamp, kNewStamp);
      }
    }
    // The renamed file comes after OLD.BAK, though its old name would come before it: the listing
    // is ordered by planned names, and the old name is absent.
    EXPECT_EQ(names, (Names{".", "..", "OLD.BAK", "OLD.PAK"}));
  }
  // The drives themselves still have the file as it was.
  platform::DosStamp stamp;
  // The plain view knows nothing of the plan, so it still finds the old name with its first stamp.
  EXPECT_EQ(drives.view.ReadStamp("C:\\UTIL\\OLD.ARC", &stamp), 0);
  EXPECT_EQ(stamp, old_stamp);
  EXPECT_EQ(host.Names("/c/UTIL"), (Names{"old.arc", "OLD.BAK"}));
  EXPECT_EQ(drives.changes.renames(), 1u);
  EXPECT_EQ(drives.changes.stamps(), 1u);
}

TEST(RecordingFileSystemTest, FailuresOfTheDrivesComeBackAsTheyAre) {
  InMemoryHost host;
  host.WriteFile("/c/OLD.ARC");
  host.WriteFile("/c/EIO/X.ARC");
  RecordingDrives drives(host);
  drives.witness.Fail(FileOperation::kReadStamp, "OLD", EIO);
  drives.witness.Fail(FileOperation::kListDirectory, "EIO", EIO);
  // ENXIO differs from the EIO of the listing, so the last two checks show that their error comes
  // from resolving the path.
  drives.witness.Fail(FileOperation::kResolveExistingPath, "EIO", ENXIO);
  // Also once something is planned, when every read is looked at first.
  ASSERT_EQ(drives.files.SetAttribute("C:\\OLD.ARC", 0x20), 0);
  platform::DosStamp stamp;
  EXPECT_EQ(drives.files.ReadStamp("C:\\OLD.ARC", &stamp), EIO);
  std::vector<platform::DosDirectoryEntry> entries;
  EXPECT_EQ(drives.files.ListDirectory("C:\\EIO\\", &entries), EIO);
  EXPECT_EQ(drives.files.WriteStamp("C:\\EIO\\X.ARC", kNewStamp), ENXIO);
  EXPECT_EQ(drives.files.CheckRewritable("C:\\EIO\\X.ARC"), ENXIO);
}

TEST(RecordingFileSystemTest, RewritableIsWhatAnArchiverCouldRewriteInPlace) {
  // An archiver needs the file and its directory writable: RO.ARC fails by its mode, THEIRS.ARC by
  // a denial of its own, and LOCKED\IN.ARC by that of its directory.
  const std::vector<std::pair<std::string, int>> cases = {
      {"C:\\OLD.ARC", 0},
      {"C:\\RO.ARC", EACCES},
      {"C:\\THEIRS.ARC", EACCES},
      {"C:\\LOCKED\\IN.ARC", EACCES},
      {"C:\\DIR.ARC", EISDIR},
      {"C:\\NONE.ARC", ENOENT},
      // Writable, but another user's in a sticky directory: nothing may be
      // renamed over it.
      {"C:\\DUP.ARC", EPERM},
  };
  InMemoryHost host;
  MakeTree(host);
  RecordingDrives drives(host);
  DenyInTheCheck(drives.access);
  // DUP.ARC is not in the denied list, so EPERM can come only from this separate check on
  // replacing the file.
  drives.access.not_replaceable = {"/c/DUP.ARC"};
  for (const auto& [path, error] : cases) {
    EXPECT_EQ(drives.files.CheckRewritable(path), error) << path;
  }
  EXPECT_TRUE(drives.OnlyReadsReachedTheDrives());
}

}  // namespace
}  // namespace kelvaro::dry_run
