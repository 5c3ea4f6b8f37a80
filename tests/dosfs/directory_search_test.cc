/*
 * Runs directory searches through the DOS file services against real host files under a temporary
 * directory that stands as drive C:. FindFirstEntry begins a search and fills a record, the
 * found-entry accessors decode that record, and FindNextEntry moves it on until the result is no
 * longer 0. The record and the search position belong to the services object, so the accessors
 * speak of the last entry found and a test must begin a search before it steps. The tests pin down
 * the result numbers, the matching, the order of names, and what a search keeps when other
 * programs run between its steps.
 */
#include <sys/wait.h>
#include <sys/xattr.h>

#include <cstdio>
#include <vector>

#include "dos/dos_attributes.h"
#include "dos/dos_name_scheme.h"
#include "dosfs/dos_pattern.h"
#include "temporary_drive.h"

namespace kelvaro::dosfs {
namespace {

namespace fs = std::filesystem;

class DirectorySearchTest : public TemporaryDrive {
 protected:
  // Twelve spaces hold the longest 8.3 name, 8 + 1 + 3 characters. A negative length becomes the
  // marker "<-1>", because cast to an unsigned count it would yield the whole buffer and look like
  // a name.
  std::string FoundName() {
    std::string name(12, ' ');
    std::int16_t length = 0;
    dos_->GetFoundName(name, length);
    return length < 0 ? "<-1>"
                      : name.substr(0, static_cast<std::size_t>(length));
  }

  // Every field the found-entry accessors give, in one text.
  std::string FoundFields() {
    std::int16_t a = 0, b = 0, c = 0;
    // A 70000-byte BIG.DAT stamped 14:37:52 on June 30, 1989 reads "BIG.DAT 32 4464 1 14:37:52
    // 6/30/1989": attribute, low and high size words, time, then month before day.
    std::string fields = FoundName();
    const auto add = [&fields](char separator, std::int16_t value) {
      fields += separator;
      fields += std::to_string(value);
    };
    dos_->GetFoundAttribute(a);
    add(' ', a);
    dos_->GetFoundSize(a, b);
    add(' ', a);
    add(' ', b);
    dos_->GetFoundTime(a, b, c);
    add(' ', a);
    add(':', b);
    add(':', c);
    dos_->GetFoundDate(a, b, c);
    add(' ', a);
    add('/', b);
    add('/', c);
    return fields;
  }

  // Every name a search with the pattern and mask yields, then its last
  // result.
  std::vector<std::string> Listing(const std::string& pattern,
                                   std::int16_t mask = 16) {
    std::vector<std::string> names;
    std::int16_t result = 0;
    dos_->FindFirstEntry(Z(pattern), mask, result);
    while (result == 0) {
      names.push_back(FoundName());
      dos_->FindNextEntry(result);
    }
    // The closing result lets one comparison check the names and how the search ended. A search
    // that fails at once gives a single element, such as "=2".
    names.push_back(std::string("=").append(std::to_string(result)));
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(DirectorySearchTest, RootListsPlainFilesAndDirectoriesOnly) {
  Touch("README.TXT");
  Touch("old.arc");
  Touch(".hidden");
  Touch("MARKED.SYS");
  MakeDirectory("UTIL");
  fs::create_symlink(root_ / "UTIL", root_ / "LINK");
  // The marking needs extended attributes on the host file system. Where they are refused
  // MARKED.SYS stays a plain file, so the listings below have two right answers.
  const bool xattrs = setxattr((root_ / "MARKED.SYS").c_str(),
                               platform::kDosAttributeXattr, "0x04", 4, 0) == 0;
  EXPECT_EQ(
      Listing("C:\\*.*"),
      xattrs ? (Names{"OLD.ARC", "README.TXT", "UTIL", "=18"})
             : (Names{"MARKED.SYS", "OLD.ARC", "README.TXT", "UTIL", "=18"}));
  // With hidden and system in the mask they come too; without the
  // directory bit no directory does.
  const Names all = Listing("C:\\*.*", 2 | 4 | 16);
  // LINK is missing from the listing with mask 16 alone, so finding it here shows that a symbolic
  // link is held back by its attributes and not dropped.
  EXPECT_NE(std::find(all.begin(), all.end(), "LINK"), all.end());
  EXPECT_EQ(Listing("C:\\*.*", 0),
            xattrs ? (Names{"OLD.ARC", "README.TXT", "=18"})
                   : (Names{"MARKED.SYS", "OLD.ARC", "README.TXT", "=18"}));
}

TEST_F(DirectorySearchTest, EmptySubdirectoryHasItsDotsThenEnds) {
  MakeDirectory("EMPTY");
  // A starting value that no result uses, so the 0 below must have been written by the call.
  std::int16_t result = -5;
  dos_->FindFirstEntry(Z("C:\\EMPTY\\*.*"), 16, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(FoundName(), ".");
  dos_->FindNextEntry(result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(FoundName(), "..");
  std::int16_t attribute = 0;
  dos_->GetFoundAttribute(attribute);
  EXPECT_EQ(attribute, 16);
  dos_->FindNextEntry(result);
  EXPECT_EQ(result, 18);
  EXPECT_EQ(FoundName(), "..");  // the record keeps the last entry found
  dos_->FindNextEntry(result);
  EXPECT_EQ(result, 18);
}

TEST_F(DirectorySearchTest, ResultsOfASearchThatFindsNothing) {
  Touch("A.TXT");
  std::int16_t result = 0;
  // Result 3 means the directory part cannot be used: here it is missing, then a plain file, then
  // a wildcard, then on a drive that is not mapped.
  dos_->FindFirstEntry(Z("C:\\NONE\\*.*"), 16, result);
  EXPECT_EQ(result, 3);
  dos_->FindFirstEntry(Z("C:\\A.TXT\\*.*"), 16, result);
  EXPECT_EQ(result, 3);
  dos_->FindFirstEntry(Z("C:\\*\\*.*"), 16, result);
  EXPECT_EQ(result, 3);
  dos_->FindFirstEntry(Z("Q:\\*.*"), 16, result);
  EXPECT_EQ(result, 3);
  // The directory exists but nothing in it matches, which is 2 and not 3. Stepping on from such a
  // search gives 18, the same as running off the end.
  dos_->FindFirstEntry(Z("C:\\*.ARC"), 16, result);
  EXPECT_EQ(result, 2);
  dos_->FindNextEntry(result);
  EXPECT_EQ(result, 18);
}

TEST_F(DirectorySearchTest, EmptyPatternLeavesRecordAndSearchAlone) {
  Touch("A.TXT");
  Touch("B.TXT");
  std::int16_t result = 0;
  dos_->FindFirstEntry(Z("C:\\*.*"), 16, result);
  ASSERT_EQ(result, 0);
  const std::string before = FoundFields();
  // This string is truly empty, without the terminating zero that Z adds. The refusal must not
  // disturb the search under way, so the next step still yields B.TXT, the entry after A.TXT.
  dos_->FindFirstEntry("", 16, result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(FoundFields(), before);
  dos_->FindNextEntry(result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(FoundName(), "B.TXT");
}

TEST_F(DirectorySearchTest, PatternsMatchAsDosMatchesThem) {
  for (const char* name :
       {"OLD.ARC", "NEW.ARC", "READ", "README.TXT", "ARC.TXT", "A.B"}) {
    Touch(name);
  }
  EXPECT_EQ(Listing("C:\\*.ARC"), (Names{"NEW.ARC", "OLD.ARC", "=18"}));
  // Without a dot the star fills only the name part and the extension stays blank, so of the six
  // files only READ matches.
  EXPECT_EQ(Listing("C:\\*"), (Names{"READ", "=18"}));
  EXPECT_EQ(Listing("C:\\READ*.*"), (Names{"READ", "README.TXT", "=18"}));
  // A question mark stands for one position at most, so names longer than one character fail.
  EXPECT_EQ(Listing("C:\\?.?"), (Names{"A.B", "=18"}));
  EXPECT_EQ(Listing("C:\\old.arc"), (Names{"OLD.ARC", "=18"}));
  // Six names and the closing result make 7, which shows that a forward slash separates
  // directories too.
  EXPECT_EQ(Listing("C:/*.*").size(), 7u);
  // A template is eight name positions and three extension positions without the dot. A star fills
  // the rest of its part with question marks, and these also match the blanks that pad a short
  // name.
  EXPECT_EQ(DosTemplate("*.*"), "???????????");
  EXPECT_EQ(DosTemplate("README.TXT"), "README  TXT");
  EXPECT_TRUE(MatchesPattern(DosTemplate("*.*"), "."));
  EXPECT_TRUE(MatchesPattern(DosTemplate("*.*"), "READ"));
}

TEST_F(DirectorySearchTest, FoundNameIntoTheCallersString) {
  Touch("README.TXT");
  std::string name(12, ' ');
  std::int16_t length = 99;
  dos_->GetFoundName(name, length);
  EXPECT_EQ(length, 0);  // before any search
  EXPECT_EQ(name, std::string(12, ' '));

  std::int16_t result = 0;
  dos_->FindFirstEntry(Z("C:\\*.*"), 16, result);
  ASSERT_EQ(result, 0);
  // README.TXT has ten characters and would fit into eleven, yet the call refuses: the string must
  // have room for any 8.3 name, whatever the length of the one found.
  std::string short_name(11, ' ');
  dos_->GetFoundName(short_name, length);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(short_name, std::string(11, ' '));
  dos_->GetFoundName(name, length);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(name, "README.TXT  ");
  // The filler shows that only the ten characters of the name are written and the rest of the
  // caller's string is neither blanked nor terminated.
  std::string longer(15, '#');
  dos_->GetFoundName(longer, length);
  EXPECT_EQ(longer, "README.TXT#####");
}

TEST_F(DirectorySearchTest, AccessorsDecodeTheRecord) {
  Touch("BIG.DAT", std::string(70000, 'z'));
  platform::FileSystem& files = *files_;
  // DOS stamps count seconds in steps of two, so the even 52 comes back unchanged where an odd
  // value would not.
  ASSERT_EQ(files.WriteStamp("C:\\BIG.DAT",
                             platform::PackStamp({1989, 6, 30, 14, 37, 52})),
            0);
  std::int16_t result = 0;
  dos_->FindFirstEntry(Z("C:\\*.*"), 16, result);
  ASSERT_EQ(result, 0);
  std::int16_t a = 0, b = 0, c = 0;
  dos_->GetFoundAttribute(a);
  EXPECT_EQ(a, 32);
  dos_->GetFoundSize(a, b);
  EXPECT_EQ(a, static_cast<std::int16_t>(70000 & 0xFFFF));  // 4464
  // 70000 is 1 * 65536 + 4464, so the high word is 1.
  EXPECT_EQ(b, 1);
  dos_->GetFoundTime(a, b, c);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{14, 37, 52}));
  dos_->GetFoundDate(a, b, c);
  EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{6, 30, 1989}));
}

TEST_F(DirectorySearchTest, LargeLowWordReadsNegative) {
  Touch("SIZE.DAT", std::string(40000, 'z'));
  std::int16_t result = 0;
  dos_->FindFirstEntry(Z("C:\\*.*"), 16, result);
  std::int16_t low = 0, high = 0;
  dos_->GetFoundSize(low, high);
  // 40000 does not fit a signed 16-bit integer and reads as -25536. Code that joins the two words
  // has to add 65536 to a negative low word.
  EXPECT_EQ(low, static_cast<std::int16_t>(40000 - 65536));
  EXPECT_EQ(high, 0);
}

TEST_F(DirectorySearchTest, NoDescriptorReachesAChildBetweenSteps) {
  for (int i = 0; i < 5; ++i) Touch("DIR/F" + std::to_string(i) + ".ARC");
  const int before = OpenDescriptors();
  // Descriptors may stay open between steps as long as they are marked close-on-exec, so during
  // the search it is this count that must not grow.
  const int inheritable = InheritableDescriptors();
  std::int16_t result = 0;
  dos_->FindFirstEntry(Z("C:\\DIR\\*.*"), 16, result);
  EXPECT_EQ(InheritableDescriptors(), inheritable);
  dos_->FindNextEntry(result);
  std::int16_t attribute = 0;
  dos_->GetFileAttribute(Z("C:\\DIR\\F0.ARC"), attribute);
  EXPECT_EQ(InheritableDescriptors(), inheritable);
  // What stays open is the chain of directories opened last, which goes
  // when an outside program has run.
  files_->OutsideProgramRan();
  EXPECT_EQ(OpenDescriptors(), before);
}

// Between two steps a child lists the same directory with its own search
// and renames entries of it, before and after the current one.
TEST_F(DirectorySearchTest, SearchSurvivesAChildThatListsAndRenames) {
  for (const char* name : {"A.ARC", "B.ARC", "C.ARC", "D.ARC", "E.ARC"}) {
    Touch(std::string("DIR/") + name);
  }
  // The dots take places 0 and 1, so the first file is at 2.
  EXPECT_EQ(Listing("C:\\DIR\\*.*")[2], "A.ARC");
  std::int16_t result = 0;
  dos_->FindFirstEntry(Z("C:\\DIR\\*.*"), 16, result);
  std::vector<std::string> seen;
  seen.push_back(FoundName());
  for (int i = 0; i < 3; ++i) {  // ".", "..", "A.ARC"
    dos_->FindNextEntry(result);
    seen.push_back(FoundName());
  }
  ASSERT_EQ(seen.back(), "B.ARC");

  const pid_t child = fork();
  if (child == 0) {
    // The child builds its own view and services, so its search shares only the directory on disk
    // with the parent's.
    platform::DosViewFileSystem files(
        platform::MachineHostFiles(),
        platform::DriveMap::FromEnvironment(
            {"KELVARO_DRIVE_C=" + root_.string()}));
    DosFileServices dos(files);
    std::int16_t step = 0;
    int count = 0;
    dos.FindFirstEntry(Z("C:\\DIR\\*.*"), 16, step);
    while (step == 0) {
      ++count;
      dos.FindNextEntry(step);
    }
    // B.ARC is the parent's current entry, A.ARC lies behind it and D.ARC ahead. Its new name
    // AA.ARC sorts before the current entry, so a search that read the directory again by position
    // or name would lose it.
    const bool renamed =
        files.RenameWithinDirectory("C:\\DIR\\B.ARC", "B.PAK") == 0 &&
        files.RenameWithinDirectory("C:\\DIR\\A.ARC", "A.PAK") == 0 &&
        files.RenameWithinDirectory("C:\\DIR\\D.ARC", "AA.ARC") == 0;
    // Two dots and five files make 7. _exit ends the child at once; returning would run the
    // fixture's TearDown there and delete the directory the parent is still searching.
    _exit(count == 7 && renamed ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  dos_->FindNextEntry(result);
  while (result == 0) {
    seen.push_back(FoundName());
    dos_->FindNextEntry(result);
  }
  // D.ARC appears under its old name, since the search goes on through the entries as they were
  // when it began.
  EXPECT_EQ(seen,
            (Names{".", "..", "A.ARC", "B.ARC", "C.ARC", "D.ARC", "E.ARC"}));
  EXPECT_EQ(result, 18);
}

TEST_F(DirectorySearchTest, AliasesAndCaseTwinsAreListedApart) {
  Touch("a.arc");
  Touch("A.ARC");
  Touch("notes.arcx");
  Touch("My Collection.arc");
  const Names names = Listing("C:\\*.*");
  ASSERT_EQ(names.size(), 5u);
  // The expected aliases come from the naming code itself, given the same host names. Its entries
  // are read in the order passed in, so index 1, A.ARC, is the twin that keeps its own name.
  const platform::NamedDirectory named = platform::NameDirectory(
      {"a.arc", "A.ARC", "notes.arcx", "My Collection.arc"});
  const std::string twin = named.entries()[0].listed_name;
  const std::string notes = named.entries()[2].listed_name;
  const std::string collection = named.entries()[3].listed_name;
  EXPECT_TRUE(platform::HasAliasShape(twin)) << twin;
  Names expected = {"A.ARC", twin, notes, collection};
  std::sort(expected.begin(), expected.end());
  // Added after the sort because "=" sorts before letters and would otherwise move to the front.
  expected.push_back("=18");
  EXPECT_EQ(names, expected);
  // The scan looks at the last three characters: only real .arc files end
  // in ARC.
  EXPECT_NE(notes.substr(notes.size() - 3), "ARC");
}

}  // namespace
}  // namespace kelvaro::dosfs
