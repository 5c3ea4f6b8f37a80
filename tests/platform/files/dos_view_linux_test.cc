/*
 * Runs DosViewFileSystem on real Linux directories, where symbolic links, permission bits,
 * extended attributes and path length limits behave as the kernel has them. Each test fills a
 * temporary tree that stands for drives C: and D:, builds a view of it with MakeFileSystem, and
 * compares what the view answers with what is on the disk. Results are errno values, with 0 for
 * success. Several tests change the tree behind the view's back, to see when it may answer from an
 * earlier listing. Checks of denied access need root, which sets up the permissions and then asks
 * as another user.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "dos/dos_attributes.h"
#include "dos/dos_name_scheme.h"
#include "dos/dos_names.h"
#include "platform/files/dos_view.h"
#include "support/as_nobody.h"

namespace kelvaro::platform {
namespace {

namespace fs = std::filesystem;
using testing::AsNobody;

// Holds only the paths of the tree, not a view: a test builds its view when its files are in
// place, and can build a second one over the same tree to compare with.
class DosViewOnLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it chose over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/kelvaro-fs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    c_ = base_ / "c";
    d_ = base_ / "d";
    fs::create_directories(c_);
    fs::create_directories(d_);
    // Drive G: is mapped to this plain file, to show that a path that exists but is no directory
    // makes no drive.
    std::ofstream(base_ / "not-a-directory") << "x";
  }
  // Also runs after a failed ASSERT in the test. Symbolic links are removed as links, so what they
  // point to is not touched through them.
  void TearDown() override { fs::remove_all(base_); }

  // Only C: and D: become drives. E: has an empty path, F: one that does not exist, and G: leads
  // to a plain file. Each call gives a new view with no listing and no current directory carried
  // over.
  DosViewFileSystem MakeFileSystem() {
    return DosViewFileSystem(
        MachineHostFiles(),
        DriveMap::FromEnvironment(
            {"KELVARO_DRIVE_C=" + c_.string(), "KELVARO_DRIVE_D=" + d_.string(),
             "KELVARO_DRIVE_E=",
             "KELVARO_DRIVE_F=" + (base_ / "absent").string(),
             "KELVARO_DRIVE_G=" + (base_ / "not-a-directory").string()}));
  }

  // Makes the parent directories as needed and overwrites a file that is already there. Tests that
  // must tell files apart afterwards pass the host name as the content.
  void Touch(const fs::path& path, std::string content = "data") {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
  }

  // The alias that the host name has among the names of its directory now.
  static std::string AliasIn(const fs::path& directory,
                             const std::string& host_name) {
    // NameDirectory is given the names of the whole directory at once, as aliases have to differ
    // from one another. Tests ask here for an alias instead of spelling it out, and so do not
    // depend on how one is formed.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    const NamedDirectory named = NameDirectory(names);
    for (const NamedHostEntry& entry : named.entries()) {
      if (entry.host_name == host_name) return entry.alias;
    }
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with an
    // empty alias.
    ADD_FAILURE() << "no " << host_name << " in " << directory;
    return "";
  }

  fs::path base_, c_, d_;
};

// A and Z have no mapping at all; E, F and G have one that leads to no directory. Both kinds look
// the same from DOS: the drive does not exist, and a path on it gives ENOENT, even for G:, whose
// target is a file. Letters are taken in either case.
TEST_F(DosViewOnLinuxTest, DrivesThatDoNotExist) {
  DosViewFileSystem files = MakeFileSystem();
  EXPECT_TRUE(files.Drives().Exists('C'));
  EXPECT_TRUE(files.Drives().Exists('d'));
  for (const char letter : {'A', 'E', 'F', 'G', 'Z'}) {
    EXPECT_FALSE(files.Drives().Exists(letter)) << letter;
  }
  EXPECT_EQ(files.Drives().MappedLetters(), (std::vector<char>{'C', 'D'}));
  EXPECT_EQ(files.ChangeDirectory("E:\\"), ENOENT);
  EXPECT_EQ(files.ChangeDirectory("G:\\"), ENOENT);
  std::string host;
  EXPECT_EQ(files.ResolveExistingPath("Q:\\X", &host), ENOENT);
}

// A ".." at the root stays at the root. In the last path, "util" goes one down, the first ".."
// comes back up, and the two after it change nothing before UTIL\SUB is entered. The host path
// that comes back has the spelling on the disk, such as "old.arc", not the one that was asked for.
TEST_F(DosViewOnLinuxTest, PathsStayInsideTheirDrive) {
  fs::create_directories(c_ / "UTIL" / "sub");
  Touch(c_ / "UTIL" / "old.arc");
  DosViewFileSystem files = MakeFileSystem();
  std::string host;
  ASSERT_EQ(files.ResolveExistingPath("C:\\..\\..", &host), 0);
  EXPECT_EQ(host, c_.string());
  ASSERT_EQ(files.ResolveExistingPath("C:/UTIL/../UTIL/OLD.ARC", &host), 0);
  EXPECT_EQ(host, (c_ / "UTIL" / "old.arc").string());
  ASSERT_EQ(files.ResolveExistingPath("c:\\util\\..\\..\\..\\UTIL\\SUB", &host),
            0);
  EXPECT_EQ(host, (c_ / "UTIL" / "sub").string());
}

TEST_F(DosViewOnLinuxTest, EachDriveHasItsOwnCurrentDirectory) {
  fs::create_directories(c_ / "UTIL" / "SUB");
  fs::create_directories(d_ / "GAMES");
  Touch(c_ / "UTIL" / "SUB" / "A.TXT");
  DosViewFileSystem files = MakeFileSystem();
  // D: is set first and must still be at GAMES after both changes on C:.
  ASSERT_EQ(files.ChangeDirectory("D:\\GAMES"), 0);
  ASSERT_EQ(files.ChangeDirectory("C:\\UTIL"), 0);
  EXPECT_EQ(files.Drives().CurrentDirectory('D'),
            (std::vector<std::string>{"GAMES"}));
  ASSERT_EQ(files.ChangeDirectory("SUB"), 0);  // relative, on C:
  EXPECT_EQ(files.Drives().CurrentDirectory('C'),
            (std::vector<std::string>{"UTIL", "SUB"}));
  EXPECT_EQ(files.Drives().CurrentDirectory('D'),
            (std::vector<std::string>{"GAMES"}));
  std::string host;
  ASSERT_EQ(files.ResolveExistingPath("A.TXT", &host), 0);
  EXPECT_EQ(host, (c_ / "UTIL" / "SUB" / "A.TXT").string());
  // A drive letter without a backslash starts from that drive's current directory: from UTIL\SUB
  // up to UTIL, and down into SUB again.
  ASSERT_EQ(files.ResolveExistingPath("C:..\\SUB\\a.txt", &host), 0);
  EXPECT_EQ(files.ChangeDirectory("D:.."), 0);
  EXPECT_TRUE(files.Drives().CurrentDirectory('D').empty());
}

// A missing name gives ENOENT wherever it stands in the path: C:\NONE\UTIL fails although UTIL
// exists at the root. A file gives ENOTDIR, a wildcard matches nothing, and a name of 300 letters
// is over what the host takes for one name.
TEST_F(DosViewOnLinuxTest, ChangeDirectoryResults) {
  fs::create_directories(c_ / "UTIL");
  fs::create_directories(c_ / "LOCKED");
  Touch(c_ / "FILE.TXT");
  DosViewFileSystem files = MakeFileSystem();
  EXPECT_EQ(files.ChangeDirectory("C:\\NONE"), ENOENT);
  EXPECT_EQ(files.ChangeDirectory("C:\\NONE\\UTIL"), ENOENT);
  EXPECT_EQ(files.ChangeDirectory("C:\\FILE.TXT"), ENOTDIR);
  EXPECT_EQ(files.ChangeDirectory("C:\\*.*"), ENOENT);
  EXPECT_EQ(files.ChangeDirectory("C:\\" + std::string(300, 'A')),
            ENAMETOOLONG);
  // None of the failed changes above may have moved the drive off its root.
  EXPECT_TRUE(files.Drives().CurrentDirectory('C').empty());
  // The checks above have already run at this point; only the one for denied access is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "access denial needs root to set up";
  fs::permissions(c_ / "LOCKED", fs::perms::owner_all);
  // Root is let past permission bits, so the question has to be asked as a user who has none on
  // LOCKED.
  EXPECT_EQ(AsNobody([&] { return files.ChangeDirectory("C:\\LOCKED"); }),
            EACCES);
}

// A link counts as no directory when it has to be entered, so both a change into it and a path
// through it give ENOTDIR, even where its target lies on the same drive. As the last name of a
// path to resolve it gives ELOOP instead.
TEST_F(DosViewOnLinuxTest, SymbolicLinksAreNeverFollowed) {
  fs::create_directories(c_ / "REAL");
  Touch(c_ / "REAL" / "IN.TXT");
  Touch(base_ / "outside.arc");
  fs::create_directory_symlink(c_ / "REAL", c_ / "LINK");
  fs::create_directory_symlink(base_, c_ / "OUT");
  fs::create_symlink(base_ / "outside.arc", c_ / "OUTSIDE.ARC");
  // This link points to itself. Following it would end in ELOOP, so the ENOTDIR expected below
  // shows that it was not followed.
  fs::create_symlink(c_ / "LOOP", c_ / "LOOP");
  DosViewFileSystem files = MakeFileSystem();
  EXPECT_EQ(files.ChangeDirectory("C:\\LINK"), ENOTDIR);
  EXPECT_EQ(files.ChangeDirectory("C:\\OUT"), ENOTDIR);
  EXPECT_EQ(files.ChangeDirectory("C:\\LOOP"), ENOTDIR);
  std::string host;
  EXPECT_EQ(files.ResolveExistingPath("C:\\LINK\\IN.TXT", &host), ENOTDIR);
  EXPECT_EQ(files.ResolveExistingPath("C:\\OUT\\OUTSIDE.ARC", &host), ENOTDIR);
  // The host path of a link would lead whoever is given it off the drive.
  EXPECT_EQ(files.ResolveExistingPath("C:\\OUTSIDE.ARC", &host), ELOOP);
  EXPECT_EQ(files.ResolveExistingPath("C:\\OUT", &host), ELOOP);
  DosStamp stamp;
  // Only failure is asked for here, not a certain errno. Reading and writing a stamp must both be
  // refused, or the time of a file off the drive could be seen or changed through the link.
  EXPECT_NE(files.ReadStamp("C:\\OUTSIDE.ARC", &stamp), 0);
  EXPECT_NE(files.WriteStamp("C:\\OUTSIDE.ARC", stamp), 0);
  EXPECT_NE(files.ReadStamp("C:\\LOOP", &stamp), 0);
  std::uint8_t attribute = 0;
  ASSERT_EQ(files.GetAttribute("C:\\OUTSIDE.ARC", &attribute), 0);
  // A link can still be asked about: it has the system attribute alone, whether its target is a
  // file or a directory.
  EXPECT_EQ(attribute, kDosSystem);
  ASSERT_EQ(files.GetAttribute("C:\\LINK", &attribute), 0);
  EXPECT_EQ(attribute, kDosSystem);
}

// Back up to a directory just listed, from below it: the chain holds it
// open already.
TEST_F(DosViewOnLinuxTest, BackUpToADirectoryJustListed) {
  Touch(c_ / "A" / "B" / "C" / "IN.TXT");
  DosViewFileSystem files = MakeFileSystem();
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\A\\", &entries), 0);
  ASSERT_EQ(files.ChangeDirectory("C:\\A\\B\\C"), 0);
  EXPECT_EQ(files.ChangeDirectory("C:\\A\\B"), 0);
  ASSERT_EQ(files.ListDirectory("C:\\A\\B\\", &entries), 0);
  // The two dot entries come first, so the one real directory is at index 2.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].dos_name, "C");
}

// Makes `levels` directories, each in the one before, named `name`, below
// `top`, one name at a time: their whole path is longer than the kernel
// takes at once.
void MakeDeepChain(const fs::path& top, const std::string& name, int levels) {
  int directory = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  // Two descriptors at most are open at a time: the next directory is opened relative to the
  // present one, which is then closed. A failed ASSERT leaves only this helper; the calling test
  // goes on.
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(mkdirat(directory, name.c_str(), 0755), 0);
    const int next =
        openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(directory);
    ASSERT_GE(next, 0);
    directory = next;
  }
  close(directory);
}

// Removes what MakeDeepChain made, one name at a time.
void RemoveDeepChain(int parent, const std::string& name) {
  const int directory =
      openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Ends the recursion: the innermost directory holds no further one of that name, so opening it
  // fails.
  if (directory < 0) return;
  // The child has to go first, as a directory can be removed only when it is empty. One descriptor
  // stays open for each level on the way down.
  RemoveDeepChain(directory, name);
  close(directory);
  unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// The one step falls back to the names one by one where the host path is
// longer than the kernel resolves in one call.
TEST_F(DosViewOnLinuxTest, ADirectoryFarBelowTheRootIsEnteredByItsNames) {
  // Each name is within the 255 bytes Linux allows for one, but 25 names of 200 letters with a
  // slash each make 5,025, over the 4,096 it takes for a path in one call.
  const std::string name(200, 'd');
  constexpr int kLevels = 25;  // 5,025 characters below the root
  // Gone before the fixture removes the rest, whatever fails.
  struct Removal {
    // Both members are references, so the name has to be declared before the object that holds
    // them, and is then destroyed after it.
    const fs::path& top;
    const std::string& name;
    // Being a destructor, it also runs when an ASSERT leaves the test early.
    ~Removal() {
      const int root = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      RemoveDeepChain(root, name);
      close(root);
    }
  } removal{c_, name};
  MakeDeepChain(c_, name, kLevels);
  DosViewFileSystem files = MakeFileSystem();
  std::string path = "C:";
  std::vector<DosDirectoryEntry> entries;
  for (int level = 0; level < kLevels; ++level) {
    ASSERT_EQ(files.ListDirectory(path + "\\", &entries), 0) << level;
    ASSERT_EQ(entries.back().attribute, kDosDirectory);
    // The path grows by the short DOS name from the listing, so the DOS path stays short while the
    // host path behind it passes the kernel's limit. The last entry is the one to follow: it is
    // the only one at the root, and comes after the dots further down.
    path += "\\" + entries.back().dos_name;
  }
  // From the root, so that the whole path is opened at once.
  ASSERT_EQ(files.ChangeDirectory("C:\\"), 0);
  // Succeeds only if the view can still reach the directory when the host path is too long for a
  // single call.
  EXPECT_EQ(files.ChangeDirectory(path), 0);
  EXPECT_EQ(files.ListDirectory(path + "\\", &entries), 0);
  EXPECT_EQ(entries.size(), 2u);  // "." and ".." alone

  // The host itself answers for the whole path, as for its names in turn.
  HostFiles& host = MachineHostFiles();
  HostDirectory top;
  ASSERT_EQ(host.OpenRoot(c_.string(), &top), 0);
  std::string below = name;
  // Starts from one name and adds 24, which gives the same 25 levels.
  for (int level = 1; level < kLevels; ++level) below += "/" + name;
  HostDirectory deepest;
  EXPECT_EQ(host.OpenBelow(top, below, &deepest), 0);
  // A missing name at the end must come out as ENOENT, not as ENAMETOOLONG from the single call,
  // so that a caller sees the error that a walk by names would give.
  EXPECT_EQ(host.OpenBelow(top, below + "/none", &deepest), ENOENT);
}

// A directory just listed is entered in one step by the host names the
// listing saw; whatever another program changed on the way meanwhile, the
// change of directory and the listing there answer as a view that never
// listed anything. (What the view holds open it keeps using: a directory
// on the way that it holds is not looked up again.)
TEST_F(DosViewOnLinuxTest, ADirectoryJustListedIsReachedAsByItsNames) {
  // The expected results are not written down: each change is judged by a second view that starts
  // only afterwards. The files are named so that a wrong turn shows in the listing: IN.TXT is the
  // old content, NEW.TXT the replacement, and OFF.TXT lies on the other drive.
  const struct {
    const char* what;
    std::function<void(const fs::path& top)> change;
  } cases[] = {{"nothing", [](const fs::path&) {}},
               {"replaced by another directory",
                [&](const fs::path& top) {
                  fs::remove_all(top / "SUB" / "DEEP");
                  fs::create_directories(top / "SUB" / "DEEP");
                  Touch(top / "SUB" / "DEEP" / "NEW.TXT");
                }},
               {"replaced by a link to a directory off the drive",
                [&](const fs::path& top) {
                  fs::rename(top / "SUB" / "DEEP", top / "SUB" / "MOVED");
                  fs::create_directory_symlink(d_, top / "SUB" / "DEEP");
                }},
               {"replaced by a relative link to where it went",
                [&](const fs::path& top) {
                  // This link stays within the drive, so a check that only asks whether the target
                  // is off the drive would let it through.
                  fs::rename(top / "SUB" / "DEEP", top / "SUB" / "MOVED");
                  fs::create_directory_symlink("MOVED", top / "SUB" / "DEEP");
                }},
               {"a directory on the way replaced by a link to where it went",
                [&](const fs::path& top) {
                  // Here the link stands in the middle of the path. A single open that refuses a
                  // link only as the last name would follow this one.
                  fs::rename(top / "SUB", top / "MOVED");
                  fs::create_directory_symlink(top / "MOVED", top / "SUB");
                }},
               {"renamed away", [&](const fs::path& top) {
                  fs::rename(top / "SUB" / "DEEP", top / "SUB" / "MOVED");
                }}};
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    // Each case starts from an empty tree, because the one before may have left links or moved
    // directories. Touch makes both drive directories again.
    fs::remove_all(c_);
    fs::remove_all(d_);
    Touch(c_ / "TOP" / "SUB" / "DEEP" / "IN.TXT");
    Touch(d_ / "OFF.TXT");
    DosViewFileSystem files = MakeFileSystem();
    std::vector<DosDirectoryEntry> entries;
    ASSERT_EQ(files.ListDirectory("C:\\TOP\\SUB\\", &entries), 0);
    // Away from it, so that nothing on the way is held open.
    ASSERT_EQ(files.ChangeDirectory("C:\\"), 0);
    change(c_ / "TOP");
    // If the listing below fails, entries from the earlier one must not be left to compare; the
    // vector of the fresh view starts empty as well.
    entries.clear();

    // Made after the change, so it has nothing remembered and gives the answer that the older view
    // must match.
    DosViewFileSystem fresh = MakeFileSystem();
    const int expected = fresh.ChangeDirectory("C:\\TOP\\SUB\\DEEP");
    EXPECT_EQ(files.ChangeDirectory("C:\\TOP\\SUB\\DEEP"), expected);
    std::vector<DosDirectoryEntry> expected_entries;
    EXPECT_EQ(files.ListDirectory("C:\\TOP\\SUB\\DEEP\\", &entries),
              fresh.ListDirectory("C:\\TOP\\SUB\\DEEP\\", &expected_entries));
    std::vector<std::string> names;
    std::vector<std::string> expected_names;
    for (const DosDirectoryEntry& entry : entries) {
      names.push_back(entry.dos_name);
    }
    for (const DosDirectoryEntry& entry : expected_entries) {
      expected_names.push_back(entry.dos_name);
    }
    // Equal error codes are not enough: both listings could succeed and show different
    // directories.
    EXPECT_EQ(names, expected_names);
  }
}

// Entries are in the order of their DOS names, so "!first" comes first as "!FIRST", because "!"
// sorts before the letters. The root has no "." or "..".
TEST_F(DosViewOnLinuxTest, ListsInDosNameOrderWithDotsOnlyBelowTheRoot) {
  Touch(c_ / "zeta.txt");
  Touch(c_ / "ALPHA.ARC");
  Touch(c_ / "!first");
  fs::create_directories(c_ / "SUB");
  DosViewFileSystem files = MakeFileSystem();
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\", &entries), 0);
  std::vector<std::string> names;
  for (const DosDirectoryEntry& e : entries) names.push_back(e.dos_name);
  EXPECT_EQ(names, (std::vector<std::string>{"!FIRST", "ALPHA.ARC", "SUB",
                                             "ZETA.TXT"}));
  ASSERT_EQ(files.ListDirectory("C:\\SUB\\", &entries), 0);
  // The vector still held the four entries of the root, so a count of two also shows that a
  // listing replaces what was there.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].dos_name, ".");
  EXPECT_EQ(entries[1].dos_name, "..");
  EXPECT_EQ(entries[0].attribute, kDosDirectory);
  EXPECT_EQ(files.ListDirectory("C:\\NONE\\", &entries), ENOENT);
}

// Covers names that need an alias and a clash: "a.arc" and "A.ARC" are one name to DOS. Each file
// holds its own host name as content, which lets the loop below prove which file a DOS name has
// led to.
TEST_F(DosViewOnLinuxTest, HostNamesToDosNamesAndBack) {
  const std::vector<std::string> host_names = {
      "README.TXT", "old.arc",     "Mixed.Arc",  "My Collection.arc",
      "a.arc",      "A.ARC",       "a.b.c",      "notes.arcx",
      ".hidden",    "caf\xe9.arc", "two  blanks"};
  for (const std::string& name : host_names) Touch(c_ / name, name);
  DosViewFileSystem files = MakeFileSystem();
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\", &entries), 0);
  // Nothing is dropped or merged, not even the two that differ only in case.
  ASSERT_EQ(entries.size(), host_names.size());
  std::set<std::string> seen;
  for (const DosDirectoryEntry& entry : entries) {
    EXPECT_TRUE(IsValidDosName(entry.dos_name)) << entry.dos_name;
    EXPECT_EQ(UpperAscii(entry.dos_name), entry.dos_name);
    // A second entry with the same DOS name would make one of the two files unreachable.
    EXPECT_TRUE(seen.insert(entry.dos_name).second) << entry.dos_name;
    // Every listed name leads back to exactly the file it stands for.
    std::string host;
    ASSERT_EQ(files.ResolveExistingPath("C:\\" + entry.dos_name, &host), 0)
        << entry.dos_name;
    std::ifstream in(host);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(fs::path(host).filename().string(), content) << entry.dos_name;
  }
  EXPECT_TRUE(seen.count("README.TXT"));
  EXPECT_TRUE(seen.count("OLD.ARC"));
  EXPECT_TRUE(seen.count("MIXED.ARC"));
  EXPECT_TRUE(seen.count("A.ARC"));
  const std::string notes = AliasIn(c_, "notes.arcx");
  EXPECT_TRUE(seen.count(notes));
  // The extension "arcx" is left out of the alias altogether. Cut to three letters it would turn
  // the notes into an archive by name.
  EXPECT_EQ(notes.find('.'), std::string::npos);
  std::string host;
  ASSERT_EQ(files.ResolveExistingPath("C:\\a.arc", &host), 0);
  // The file spelled exactly like the DOS name has the name, even when the question is asked in
  // lower case; the other one is reached by its alias.
  EXPECT_EQ(host, (c_ / "A.ARC").string());  // in DOS terms, a.arc is A.ARC
  EXPECT_EQ(files.ResolveExistingPath("C:\\*.ARC", &host), ENOENT);
}

TEST_F(DosViewOnLinuxTest, DirectSpellingsNeedNoDirectoryRead) {
  // A directory that may be searched but not read: the plain spellings are
  // found, and a name that is neither one nor of the form of an alias is
  // known to be absent, without listing it; only an alias needs the list.
  fs::create_directories(c_ / "DIR");
  Touch(c_ / "DIR" / "old.arc");
  Touch(c_ / "DIR" / "NEW.ARC");
  Touch(c_ / "DIR" / "Mixed.arc");
  Touch(c_ / "DIR" / "McAfee.arc");
  // Taken now, while the directory can still be read; working out an alias needs the list of
  // names.
  const std::string alias = AliasIn(c_ / "DIR", "McAfee.arc");
  if (geteuid() != 0) GTEST_SKIP() << "needs root to drop privileges";
  // mkdtemp makes the base directory for its owner alone. Without search permission for others,
  // nobody could reach DIR at all, and the answers below would say nothing about it.
  fs::permissions(base_, fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(c_ / "DIR", fs::perms::owner_all | fs::perms::others_exec);
  DosViewFileSystem files = MakeFileSystem();
  // Puts both results in one number: the attribute itself, or 100 plus the errno. ENOENT is 2 on
  // Linux and gives 102, EACCES is 13 and gives 113.
  auto attribute_as_nobody = [&](const char* path) {
    return AsNobody([&] {
      std::uint8_t attribute = 0;
      const int error = files.GetAttribute(path, &attribute);
      return error != 0 ? 100 + error : attribute;
    });
  };
  EXPECT_EQ(attribute_as_nobody("C:\\DIR\\OLD.ARC"), 32);
  EXPECT_EQ(attribute_as_nobody("C:\\DIR\\new.arc"), 32);
  EXPECT_EQ(attribute_as_nobody("C:\\DIR\\MIXED.ARC"), 32);
  // "McAfee.arc" has a capital inside, so it is none of the plain spellings and MCAFEE.ARC does
  // not reach it. The absence is known without the list; the alias does need the list, and so
  // gives EACCES.
  EXPECT_EQ(attribute_as_nobody("C:\\DIR\\MCAFEE.ARC"), 100 + ENOENT);
  EXPECT_EQ(attribute_as_nobody(("C:\\DIR\\" + alias).c_str()), 100 + EACCES);
}

// The attribute byte is put together from several places: the kind of entry, the owner's write
// permission, a leading dot, and a record in an extended attribute. The numbers are the DOS bits:
// 1 read-only, 2 hidden, 4 system, 8 volume label, 16 directory, 32 archive.
TEST_F(DosViewOnLinuxTest, Attributes) {
  fs::create_directories(c_ / "PLAIN");
  fs::create_directories(c_ / "ARCHIVED");
  Touch(c_ / ".secret");
  Touch(c_ / "FILE.TXT");
  fs::permissions(c_ / ".secret", fs::perms::owner_read);
  DosViewFileSystem files = MakeFileSystem();
  std::uint8_t attribute = 0;
  ASSERT_EQ(files.GetAttribute("C:\\PLAIN", &attribute), 0);
  EXPECT_EQ(attribute, 16);
  ASSERT_EQ(files.GetAttribute("C:\\.secret", &attribute), 0);
  // With no record yet, the missing write permission gives 1, the leading dot 2, and being a file
  // 32.
  EXPECT_EQ(attribute, 1 | 2 | 32);
  ASSERT_EQ(files.GetAttribute("C:\\FILE.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 32);
  EXPECT_EQ(files.GetAttribute("C:\\NONE", &attribute), ENOENT);
  // The root has no entry in any directory, so there is nothing to hold an attribute.
  EXPECT_EQ(files.GetAttribute("C:\\", &attribute), ENOENT);

  // The value is text, four characters without a closing NUL. Some file systems take no user
  // attributes; the checks above have run by then.
  if (setxattr((c_ / "ARCHIVED").c_str(), kDosAttributeXattr, "0x20", 4, 0) !=
      0) {
    GTEST_SKIP() << "no user extended attributes on " << c_;
  }
  ASSERT_EQ(files.GetAttribute("C:\\ARCHIVED", &attribute), 0);
  // The record adds 32 to the 16 that the directory has by its kind.
  EXPECT_EQ(attribute, 48);
  // Hidden and read-only and nothing else. The record is written while the
  // file is writable, which a user without privileges needs.
  fs::permissions(c_ / ".secret", fs::perms::owner_write,
                  fs::perm_options::add);
  ASSERT_EQ(
      setxattr((c_ / ".secret").c_str(), kDosAttributeXattr, "0x02", 4, 0), 0);
  fs::permissions(c_ / ".secret", fs::perms::owner_write,
                  fs::perm_options::remove);
  ASSERT_EQ(files.GetAttribute("C:\\.secret", &attribute), 0);
  // The record now decides on the archive bit, which has gone from the 35 seen before. Read-only
  // still comes from the permission: 2 + 1.
  EXPECT_EQ(attribute, 3);
  // Written through the service: hidden and system to the extended
  // attribute, read-only to the owner's write permission.
  ASSERT_EQ(files.SetAttribute("C:\\FILE.TXT", 1 | 2 | 4), 0);
  ASSERT_EQ(files.GetAttribute("C:\\FILE.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 7);
  EXPECT_EQ(fs::status(c_ / "FILE.TXT").permissions() & fs::perms::owner_write,
            fs::perms::none);
  // Read-only is absent from 32, so this must also give the owner the write permission back, and
  // clear hidden and system.
  ASSERT_EQ(files.SetAttribute("C:\\FILE.TXT", 32), 0);
  ASSERT_EQ(files.GetAttribute("C:\\FILE.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 32);
  // Setting an attribute cannot turn a file into a directory, and the volume label bit is refused
  // as well.
  EXPECT_EQ(files.SetAttribute("C:\\FILE.TXT", 16), EACCES);
  EXPECT_EQ(files.SetAttribute("C:\\PLAIN", 8), EACCES);
  ASSERT_EQ(files.SetAttribute("C:\\PLAIN", 16 | 1), 0);
  ASSERT_EQ(files.GetAttribute("C:\\PLAIN", &attribute), 0);
  EXPECT_EQ(attribute, 16);  // a directory is never read-only
}

TEST_F(DosViewOnLinuxTest, AnAttributeJustListedIsAskedAgainAfterAChange) {
  Touch(c_ / "FILE.TXT");
  DosViewFileSystem files = MakeFileSystem();
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\", &entries), 0);
  // An outside program changes the entry, and the runner says so.
  fs::permissions(c_ / "FILE.TXT", fs::perms::owner_read);
  files.OutsideProgramRan();
  std::uint8_t attribute = 0;
  ASSERT_EQ(files.GetAttribute("C:\\FILE.TXT", &attribute), 0);
  // 33 is archive and read-only. The listing above saw 32, so an answer taken from it would be
  // wrong.
  EXPECT_EQ(attribute, 33);
  fs::remove(c_ / "FILE.TXT");
  fs::create_directories(c_ / "FILE.TXT");
  ASSERT_EQ(files.GetAttribute("C:\\FILE.TXT", &attribute), 0);
  // This time nobody told the view of the change. No listing was made since the last notice, so
  // the question goes to the disk and finds a directory.
  EXPECT_EQ(attribute, 16);
  // This process's own writes count as a change too.
  ASSERT_EQ(files.ListDirectory("C:\\", &entries), 0);
  ASSERT_EQ(files.SetAttribute("C:\\FILE.TXT", 16 | 32), 0);
  ASSERT_EQ(files.GetAttribute("C:\\FILE.TXT", &attribute), 0);
  // The listing just before had the attribute without the archive bit; answering from it would
  // give 16 and not 48.
  EXPECT_EQ(attribute, 48);
}

// One rename: the file as the host spells it, the DOS names given to the call, and the host name
// expected afterwards. The two nullptr cases serve a name that DOS knows only by its alias, which
// the table cannot spell out.
struct RenameCase {
  const char* host;
  const char* dos_source;  // nullptr: the file's alias
  const char* new_name;    // nullptr: the alias base with ".PAK"
  const char* renamed_host;
};

// Where the DOS base stays the same, only the extension changes on the host, in the case of the
// old one: "Mixed.arc" becomes "Mixed.pak", and a long name keeps its blanks. Where the base
// changes, the new name is taken as the caller spelled it, as with "other.pak".
TEST_F(DosViewOnLinuxTest, RenameKeepsTheHostSpelling) {
  const RenameCase cases[] = {
      {"old.arc", "OLD.ARC", "OLD.PAK", "old.pak"},
      {"OLDER.ARC", "OLDER.ARC", "OLDER.PAK", "OLDER.PAK"},
      {"Mixed.arc", "MIXED.ARC", "MIXED.PAK", "Mixed.pak"},
      {"My Collection.arc", nullptr, nullptr, "My Collection.pak"},
      {"lower.arc", "lower.arc", "other.pak", "other.pak"},
      {"Upper.arc", "UPPER.ARC", "OTHER2.PAK", "OTHER2.PAK"},
  };
  // The files of earlier cases stay in the directory. That is why the last case uses OTHER2.PAK:
  // OTHER.PAK is taken by then, and the rename would give EEXIST.
  for (const RenameCase& c : cases) {
    Touch(c_ / c.host, c.host);
    DosViewFileSystem files = MakeFileSystem();
    const std::string alias = AliasIn(c_, c.host);
    const std::string source =
        std::string("C:\\") + (c.dos_source ? c.dos_source : alias.c_str());
    // Keeps the base of the alias, so that the rename counts as a change of extension and leaves
    // the long host name alone.
    const std::string new_name =
        c.new_name ? c.new_name : std::string(DosBase(alias)) + ".PAK";
    ASSERT_EQ(files.RenameWithinDirectory(source, new_name), 0) << c.host;
    EXPECT_TRUE(fs::exists(c_ / c.renamed_host)) << c.host;
    EXPECT_FALSE(fs::exists(c_ / c.host)) << c.host;
    // The name the caller stamps right after the rename reaches the file.
    std::string host;
    ASSERT_EQ(files.ResolveExistingPath("C:\\" + new_name, &host), 0)
        << new_name;
    EXPECT_EQ(host, (c_ / c.renamed_host).string());
  }
}

// A name is taken if any entry answers to it in DOS terms, whatever its case on the disk:
// "Old.Pak" stands in the way of OLD.PAK. A plain rename on Linux would see two different names
// here, or replace a file of the same name without a word.
TEST_F(DosViewOnLinuxTest, RenameNeverReplacesAndRefusesBadNames) {
  Touch(c_ / "old.arc", "archive");
  Touch(c_ / "Old.Pak", "other");
  Touch(c_ / "KEEP.ARC", "keep");
  Touch(c_ / "My Collection.pak", "aliased");
  Touch(c_ / "My Collection.arc", "source");
  fs::create_directories(c_ / "DIR");
  DosViewFileSystem files = MakeFileSystem();
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "OLD.PAK"), EEXIST);
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "keep.arc"), EEXIST);
  const std::string alias = AliasIn(c_, "My Collection.arc");
  // The clash is on the host side: keeping the long spelling would give "My Collection.pak", which
  // exists already.
  EXPECT_EQ(files.RenameWithinDirectory("C:\\" + alias,
                                        std::string(DosBase(alias)) + ".PAK"),
            EEXIST);
  // The new name has to be a bare name in 8.3 form. A drive, a directory, a wildcard, a blank or a
  // base over eight characters gives EINVAL.
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "C:NEW.PAK"), EINVAL);
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "DIR\\NEW.PAK"), EINVAL);
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "*.PAK"), EINVAL);
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "NEW NAME.PAK"), EINVAL);
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "TOOLONGNAME.PAK"),
            EINVAL);
  EXPECT_EQ(files.RenameWithinDirectory("C:\\NONE.ARC", "NONE.PAK"), ENOENT);
  // A directory as the source counts as not found: only files are renamed.
  EXPECT_EQ(files.RenameWithinDirectory("C:\\DIR", "DIR2"), ENOENT);
  std::ifstream in(c_ / "old.arc");
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "archive");
  // "other" has 5 bytes and "archive" 7, so the size shows that the file in the way was not
  // replaced.
  EXPECT_EQ(fs::file_size(c_ / "Old.Pak"), 5u);
}

}  // namespace
}  // namespace kelvaro::platform

namespace kelvaro::platform {
namespace {

// X.TXT is a file in A and a directory in B, so an answer taken from the listing of the wrong
// directory would show as 16 in place of 32, or the other way round.
TEST_F(DosViewOnLinuxTest,
       AQuestionIsAnsweredOnlyFromTheListingOfItsOwnDirectory) {
  Touch(c_ / "A" / "X.TXT");
  fs::create_directories(c_ / "B" / "X.TXT");
  DosViewFileSystem files = MakeFileSystem();
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\A\\", &entries), 0);
  std::uint8_t attribute = 0;
  ASSERT_EQ(files.GetAttribute("C:\\A\\X.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 32);
  // A listing by a relative text replaces the one before it.
  ASSERT_EQ(files.ListDirectory("B\\", &entries), 0);
  ASSERT_EQ(files.GetAttribute("C:\\A\\X.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 32);
  ASSERT_EQ(files.GetAttribute("C:\\B\\X.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 16);
}

}  // namespace
}  // namespace kelvaro::platform
