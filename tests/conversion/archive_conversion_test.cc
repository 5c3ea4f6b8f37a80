/*
 * Tests the conversion of one .ARC archive into a .PAK archive, from the progress line on the
 * terminal to the report of archives left undone. A test lays out files in a RunFixture, sets
 * CurrentPath and calls ConvertArchive, which is expected to run the archiver's line, then a REN
 * line, and to put the old stamp back last. Host failures and replaced commands have to be
 * arranged before that call. The outcome is then read from the files, the recorded command lines
 * and the text of UndoneArchiveLine. Table rows get a RunFixture each, because files, command
 * lines and report entries gather in it.
 */
#include "conversion/archive_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/dos_string.h"
#include "pak/format/container.h"
#include "pak/format/methods.h"
#include "support/run_fixture.h"

namespace kelvaro {
namespace {

using testing::HostOperation;
using testing::RunFixture;
using testing::Stamp;
using Paths = std::vector<std::string>;

TEST(NewNameForTest, TheFirstDotDecidesAndANameWithoutOneKeepsItself) {
  EXPECT_EQ(NewNameFor("OLD.ARC"), "OLD.PAK");
  // The base name here equals the old extension, so replacing the text ARC wherever it first
  // occurs would spoil the name.
  EXPECT_EQ(NewNameFor("ARC.ARC"), "ARC.PAK");
  EXPECT_EQ(NewNameFor("MYARC"), "MYARC.PAK");
  EXPECT_EQ(NewNameFor("ARC"), "ARC.PAK");
}

TEST(CommandLinesTest, ArchiverAndRenameLines) {
  // An empty archiver path falls back to the bare command PAK.
  EXPECT_EQ(ArchiverCommandFor("", "C:\\UTIL\\", "OLD.ARC"),
            "PAK C C:\\UTIL\\OLD.ARC");
  EXPECT_EQ(ArchiverCommandFor("d:\\path\\PAK.EXE", "C:\\UTIL\\", "OLD.ARC"),
            "d:\\path\\PAK.EXE C C:\\UTIL\\OLD.ARC");
  // The typed path goes in unchanged: a trailing blank makes two.
  EXPECT_EQ(ArchiverCommandFor("x:\\PAK.EXE ", "C:\\", "A.ARC"),
            "x:\\PAK.EXE  C C:\\A.ARC");
  // REN takes its second operand without a path, so the directory goes before the old name only.
  EXPECT_EQ(RenameCommandFor("C:\\", "OLD.ARC", "OLD.PAK"),
            "REN C:\\OLD.ARC OLD.PAK");
}

// Joins the fixture to one ArchiveConversion that a test can use several times. The conversion is
// a member and RunFixture a base, so it is destroyed before the run it was built on.
class ConversionTest : public ::testing::Test, public RunFixture {
 protected:
  // Converts one archive as the run would meet it. The directory must end in a backslash, because
  // the name is appended to it directly, and the full name carries a closing zero byte as DOS path
  // strings do.
  void Convert(const std::string& directory, const std::string& name) {
    // Built at the first call and kept, so a second Convert in the same test works on the same
    // object and the same run.
    if (!conversion_) conversion_ = std::make_unique<ArchiveConversion>(run());
    run().state().CurrentPath = directory;
    conversion_->ConvertArchive(name, Concat({directory, name, kZeroByte}));
  }
  const Paths& CommandLines() { return commands().command_lines(); }
  // The report's line for each archive left undone, in order.
  Paths UndoneLines() {
    Paths lines;
    for (const UndoneArchive& archive : run().undone().archives()) {
      lines.push_back(UndoneArchiveLine(archive));
    }
    return lines;
  }

 private:
  std::unique_ptr<ArchiveConversion> conversion_;
};

TEST_F(ConversionTest, ConvertsRenamesAndPutsTheOldStampBack) {
  // The order is month, day, year, hour, minute, second. The seconds are even because DOS file
  // times count in steps of two, so the stamp can come back exactly.
  const Stamp old_stamp = {6, 30, 1989, 14, 37, 52};
  AddFile("C:\\UTIL\\OLD.ARC", old_stamp);
  Convert("C:\\UTIL\\", "OLD.ARC");
  // Comparing the whole list fixes the order as well as the count: the archiver works on the old
  // name, and REN follows it.
  EXPECT_EQ(CommandLines(), (Paths{"PAK C C:\\UTIL\\OLD.ARC",
                                   "REN C:\\UTIL\\OLD.ARC OLD.PAK"}));
  EXPECT_FALSE(Exists("C:\\UTIL\\OLD.ARC"));
  ASSERT_TRUE(Exists("C:\\UTIL\\OLD.PAK"));
  EXPECT_TRUE(Converted("C:\\UTIL\\OLD.PAK"));
  // The archiver stamps the file with the time it ran, so this equality holds only if the old
  // stamp was set again afterwards.
  EXPECT_EQ(StampOf("C:\\UTIL\\OLD.PAK"), old_stamp);
  EXPECT_EQ(terminal.written, "\nConverting File: C:\\UTIL\\OLD.ARC\n");
  EXPECT_TRUE(run().undone().empty());
}

TEST_F(ConversionTest, TheArchiverPathFromTheUserIsUsedUnchanged) {
  AddFile("C:\\OLD.ARC");
  run().state().ArchiverPath = "d:\\path\\PAK.EXE";
  Convert("C:\\", "OLD.ARC");
  EXPECT_EQ(CommandLines(), (Paths{"d:\\path\\PAK.EXE C C:\\OLD.ARC",
                                   "REN C:\\OLD.ARC OLD.PAK"}));
}

// One archive that cannot be converted whole, and what is left of it.
struct UndoneCase {
  const char* what;
  // Runs after the archive has been added and before the conversion is built, so it can set up a
  // rival file or a failure for that archive.
  std::function<void(RunFixture&)> arrange;
  // The exact lines expected to have run; an empty list means the conversion stopped before the
  // archiver.
  Paths command_lines;
  // The file the archive is afterwards, and whether the archiver converted
  // it; its stamp is always the one it had before.
  std::string file_after;
  // Tells the contents apart from the name: in the REN row the file is already converted but still
  // called DUP.ARC.
  bool converted;
  std::string report_line;
};

TEST_F(ConversionTest, WhatCannotBeFinishedIsLeftWholeAndReported) {
  const Stamp old_stamp = {1, 2, 1990, 3, 4, 6};
  const std::vector<UndoneCase> cases = {
      {"the new name belongs to a file",
       [](RunFixture& f) {
         f.AddFile("C:\\DUP.PAK", {2, 2, 2002, 2, 2, 2});
       },
       {},
       "C:\\DUP.ARC",
       false,
       "C:\\DUP.ARC (/c/DUP.ARC): not converted: the name DUP.PAK is taken"},
      {"the new name in other letters, as DOS compares names",
       [](RunFixture& f) { f.AddFile("C:\\Dup.Pak"); },
       {},
       "C:\\DUP.ARC",
       false,
       "C:\\DUP.ARC (/c/DUP.ARC): not converted: the name DUP.PAK is taken"},
      {"the new name belongs to a directory",
       [](RunFixture& f) { f.AddDirectory("C:\\DUP.PAK"); },
       {},
       "C:\\DUP.ARC",
       false,
       "C:\\DUP.ARC (/c/DUP.ARC): not converted: the name DUP.PAK is taken"},
      {"the archiver refuses it",
       [](RunFixture& f) { f.commands().FailArchiverOn("C:\\DUP.ARC"); },
       {"PAK C C:\\DUP.ARC"},
       "C:\\DUP.ARC",
       false,
       "C:\\DUP.ARC (/c/DUP.ARC): not converted: the archiver ended with exit "
       "status 1"},
      {"a file that cannot be opened has no stamp to keep",
       [](RunFixture& f) {
         // The stamp has to be read before the archiver changes the file, so a failed open ends
         // the conversion with no command run.
         f.host.Fail(HostOperation::kOpenFile, "/c/DUP.ARC", EACCES);
       },
       {},
       "C:\\DUP.ARC",
       false,
       "C:\\DUP.ARC (/c/DUP.ARC): not converted: no file that can be read "
       "answers to this "
       "name"},
      {"REN fails after the archiver: the stamp goes back on the old name",
       [](RunFixture& f) {
         // The failure is set on the host rename, so the archiver still does its work and the REN
         // line is still recorded.
         f.host.Fail(HostOperation::kRename, "/c/DUP.ARC", EACCES);
       },
       {"PAK C C:\\DUP.ARC", "REN C:\\DUP.ARC DUP.PAK"},
       "C:\\DUP.ARC",
       true,
       "C:\\DUP.ARC (/c/DUP.ARC): converted but not renamed to DUP.PAK: REN "
       "ended with exit "
       "status 1; its stamp was put back"},
  };
  for (const UndoneCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fixture keeps the files, failures and report of one row out of the next.
    RunFixture f;
    f.AddFile("C:\\DUP.ARC", old_stamp);
    c.arrange(f);
    ArchiveConversion conversion(f.run());
    f.run().state().CurrentPath = "C:\\";
    conversion.ConvertArchive("DUP.ARC", Concat({"C:\\DUP.ARC", kZeroByte}));

    EXPECT_EQ(f.commands().command_lines(), c.command_lines);
    // The progress line is written even in the rows where no command runs.
    EXPECT_EQ(f.terminal.written, "\nConverting File: C:\\DUP.ARC\n");
    ASSERT_TRUE(f.Exists(c.file_after));
    EXPECT_EQ(f.Converted(c.file_after), c.converted);
    EXPECT_EQ(f.StampOf(c.file_after), old_stamp);
    if (c.file_after != "C:\\DUP.PAK" && f.Exists("C:\\DUP.PAK")) {
      // A file that held the new name beforehand must not have been put through the archiver.
      EXPECT_FALSE(f.Converted("C:\\DUP.PAK")) << "the taken name was reached";
    }
    // The assertion also guards the index below, which would be out of range on an empty report.
    ASSERT_EQ(f.run().undone().archives().size(), 1u);
    EXPECT_EQ(UndoneArchiveLine(f.run().undone().archives()[0]), c.report_line);
  }
}

TEST(UndoneArchiveLineTest, TellsHowTheProgramEndedAndWhatBecameOfTheStamp) {
  UndoneArchive killed;
  killed.archive = "C:\\A.ARC";
  killed.new_name = "A.PAK";
  killed.reason = UndoneReason::kArchiverFailed;
  // The fields are: ended by itself, its exit status, ended by a signal, the signal's number, and
  // the program's own message. Here that reads as signal 9, while {true, 1, false, 0, {}} below
  // reads as exit status 1. As no host_path is set, the line has no host name in parentheses.
  killed.outcome = platform::CommandOutcome{false, 0, true, 9, {}};
  EXPECT_EQ(UndoneArchiveLine(killed),
            "C:\\A.ARC: not converted: the archiver was ended by signal 9");
  UndoneArchive refused = killed;
  refused.reason = UndoneReason::kRenameRefused;
  refused.outcome = platform::CommandOutcome{true, 1, false, 0, {}};
  refused.stamp_put_back = false;
  EXPECT_EQ(UndoneArchiveLine(refused),
            "C:\\A.ARC: converted but not renamed to A.PAK: REN ended with "
            "exit status 1; its stamp could not be put back");
  // The host name beside the DOS name, and the program's own reason with
  // its control bytes escaped.
  UndoneArchive damaged = killed;
  // The dot ends the hex escape; a hex digit straight after 1b would be read as part of it.
  damaged.host_path = "/srv/c/Best of\x1b.arc";
  damaged.outcome = platform::CommandOutcome{true, 1, false, 0, "truncated"};
  EXPECT_EQ(UndoneArchiveLine(damaged),
            "C:\\A.ARC (/srv/c/Best of\\x1B.arc): not converted: the "
            "archiver ended with exit status 1: truncated");
}

TEST_F(ConversionTest, AStampThatCannotBeSetAfterTheRenameIsReported) {
  AddFile("C:\\OLD.ARC");
  // The failure is set on the new name, since the stamp goes back after the rename. The report
  // therefore pairs the old DOS name with the host path of OLD.PAK.
  host.Fail(HostOperation::kSetModificationTime, "/c/OLD.PAK", EPERM);
  Convert("C:\\", "OLD.ARC");
  EXPECT_TRUE(Converted("C:\\OLD.PAK"));
  EXPECT_EQ(UndoneLines(),
            (Paths{"C:\\OLD.ARC (/c/OLD.PAK): converted and renamed to "
                   "OLD.PAK, but its stamp could not be put "
                   "back"}));
}

// The host directory of a DOS directory of drive C: (at /c), with its "/".
std::string HostOf(std::string dos_directory) {
  std::string host = "/c/" + dos_directory.substr(3);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

TEST_F(ConversionTest, ARenameLineTooLongRaisesFiveBeforeTheArchiverRuns) {
  // "PAK C " (6) + path + "A.ARC": a path of 113 gives an archiver line of
  // 124, which fits, and a rename line of "REN " (4) + 118 + " A.PAK" (6),
  // which does not.
  const std::string path = "C:\\" + std::string(109, 'D') + "\\";
  ASSERT_EQ(path.size(), 113u);
  AddFile(path + "A.ARC");
  ASSERT_EQ(ArchiverCommandFor("", path, "A.ARC").size(), 124u);
  // Caught by hand rather than with EXPECT_THROW because the error's number is checked too.
  try {
    Convert(path, "A.ARC");
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), kIllegalFunctionCall);
  }
  // The length of the REN line has to be checked ahead of the archiver; otherwise the file would
  // be converted and then could not be renamed.
  EXPECT_TRUE(CommandLines().empty());
  EXPECT_FALSE(Converted(path + "A.ARC"));
  // The progress line came first.
  EXPECT_EQ(terminal.written.find("\nConverting File: \n"), 0u);
  // The error does not replace the report: the archive is entered there as well, with the length
  // worked out above, 4 + 118 + 6 = 128.
  EXPECT_EQ(
      UndoneLines(),
      (Paths{path + "A.ARC (" + HostOf(path) +
             "A.ARC): not converted: the command line of REN would have 128 "
             "characters, 124 at most"}));
}

TEST_F(ConversionTest, AnArchiverLineOf124RunsAnd125RaisesFive) {
  // The path is 3 + 97 + 1 = 101 characters, so the archiver's line is 15 for its path, 3 for " C
  // " and 106 for the file: 124. REN's line is 4 + 106 + 6 = 116.
  const std::string fits = "C:\\" + std::string(97, 'D') + "\\";
  AddFile(fits + "A.ARC");
  // With this archiver path the archiver's line is 8 longer than REN's.
  run().state().ArchiverPath = "d:\\path\\PAK.EXE";
  ASSERT_EQ(
      ArchiverCommandFor(run().state().ArchiverPath, fits, "A.ARC").size(),
      124u);
  Convert(fits, "A.ARC");
  EXPECT_TRUE(Converted(fits + "A.PAK"));

  // One more character gives 125 for the archiver's line but only 117 for REN's, so it is the
  // archiver's line that raises the error.
  const std::string too_long = "C:\\" + std::string(98, 'D') + "\\";
  AddFile(too_long + "A.ARC");
  EXPECT_THROW(Convert(too_long, "A.ARC"), RunTimeError);
  // The runner keeps the lines of both calls, so a count still at two shows that the second
  // archive started no program.
  EXPECT_EQ(CommandLines().size(), 2u) << "only the first archive's lines";
  EXPECT_FALSE(Converted(too_long + "A.ARC"));
  EXPECT_EQ(UndoneLines(),
            (Paths{too_long + "A.ARC (" + HostOf(too_long) +
                   "A.ARC): not converted: the command line of the archiver "
                   "would have 125 characters, 124 at most"}));
}

TEST_F(ConversionTest, ALongPathStartsOnItsOwnLine) {
  const std::string directory = "C:\\" + std::string(66, 'P') + "\\";
  ASSERT_EQ(directory.size(), 70u);
  AddFile(directory + "OLD.ARC");
  Convert(directory, "OLD.ARC");
  // The full name is 77 characters here, and it moves as a whole to a new line instead of
  // following the colon.
  EXPECT_EQ(terminal.written,
            "\nConverting File: \n" + directory + "OLD.ARC\n");
}

// Berlin's rule of 1990, when summer time ended on 30 September at 03:00:
// the local times 02:00 to 02:59 of that night came twice.
class RepeatedHourConversionTest : public ConversionTest {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
    // Standard time is one hour ahead of UTC; summer time runs from the last Sunday of March to
    // the last Sunday of September, ending at 03:00 local time.
    setenv("TZ", "CET-1CEST,M3.5.0,M9.5.0/3", 1);
    // The C library takes up a changed TZ for certain only after tzset, hence the call here and
    // again after restoring.
    tzset();
  }
  void TearDown() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      // A TZ that was not set before is removed rather than set to an empty string, which is a
      // different setting.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set at all before the test.
  std::optional<std::string> saved_tz_;
};

TEST_F(RepeatedHourConversionTest, EachOf0230KeepsItsOwnInstant) {
  // 1990-09-30 00:30 and 01:30 UTC, both 02:30 local time. The archiver
  // stamps the file with the time it ran, so the instant comes from what
  // the conversion read.
  for (const std::int64_t instant : {654654600, 654658200}) {
    RunFixture f;
    // Written with an instant in seconds, because a Stamp holds local time and would be the same
    // 02:30 for both.
    f.host.WriteFile("/c/OLD.ARC", "ARC archive", instant);
    ArchiveConversion conversion(f.run());
    f.run().state().CurrentPath = "C:\\";
    conversion.ConvertArchive("OLD.ARC", Concat({"C:\\OLD.ARC", kZeroByte}));
    ASSERT_TRUE(f.Converted("C:\\OLD.PAK"));
    // Going back through local time would give one of the two instants for both and miss the other
    // by 3600 seconds.
    EXPECT_EQ(f.host.ModificationTime("/c/OLD.PAK"), instant);
  }
}

// What became of an archive is read from the files after each program,
// not from its exit status alone. Each row: what the archive holds, what
// stands for the archiver's and REN's lines, and the names, conversion,
// stamp and report line that must follow.
struct ObservedCase {
  const char* what;
  bool already_pak;  // the archive holds a PAK archive from the start
  std::function<platform::CommandOutcome(
      testing::InMemoryHost&, const std::string&,
      const testing::FakeCommandRunner::CarryOut&)>
      around;
  const char* name_after;  // the name that holds the file afterwards
  bool converted;
  const char* undone;  // the report's line; "" for none
};

// Returned without carry_out, this is a program that claims success and has done nothing.
const platform::CommandOutcome kExit0{true, 0, false, 0, {}};
const platform::CommandOutcome kKilled{false, 0, true, 9, {}};

// Enough to tell the lines apart while no ArchiverPath is set; with a typed path the line would
// start with that path instead.
bool IsArchiver(const std::string& line) { return line.starts_with("PAK"); }

// A PAK archive of one distilled member, as another archiver left it.
std::string PakArchiveBytes() {
  pak::MemberHeader header;
  header.method = pak::MethodByte(pak::Method::kDistilled);
  header.name = "A.TXT";
  header.packed_size = 2;
  header.original_size = 2;
  std::vector<std::uint8_t> bytes;
  pak::AppendMemberHeader(header, bytes);
  bytes.push_back('x');
  bytes.push_back('y');
  pak::AppendEnd({}, bytes);
  return std::string(bytes.begin(), bytes.end());
}

const ObservedCase kObservedCases[] = {
    {"an archiver that does nothing and exits 0", false,
     [](auto&, const std::string& line, const auto& carry_out) {
       return IsArchiver(line) ? kExit0 : carry_out();
     },
     "OLD.ARC", false,
     "C:\\OLD.ARC (/c/OLD.ARC): not converted: the archiver ended with exit "
     "status 0 but "
     "left it as it was"},
    {"an archiver that only moves the file's time", false,
     [](auto& host, const std::string& line, const auto& carry_out) {
       if (!IsArchiver(line)) return carry_out();
       // A new time alone counts as a change, so the stamp is put back, but the contents are still
       // no PAK archive and no rename follows.
       host.SetExactModificationTime("/c/OLD.ARC", {1800000000, 0});
       return kExit0;
     },
     "OLD.ARC", false,
     "C:\\OLD.ARC (/c/OLD.ARC): not converted: the archiver ended with exit "
     "status 0 but "
     "left it no PAK archive; its stamp was put back"},
    {"an archive that already is a PAK archive, left as it is", true,
     [](auto&, const std::string& line, const auto& carry_out) {
       // The archiver behaves just as in the first row, yet here the rename goes ahead: the
       // contents decide, not whether the archiver changed them.
       return IsArchiver(line) ? kExit0 : carry_out();
     },
     "OLD.PAK", false, ""},
    {"an archiver killed after it converted the file", false,
     [](auto&, const std::string& line, const auto& carry_out) {
       // The effect comes first and the outcome is swapped afterwards, so the file is converted
       // although the program seems killed. REN would have been carried out here, so the old name
       // shows that it was not run.
       const platform::CommandOutcome outcome = carry_out();
       return IsArchiver(line) ? kKilled : outcome;
     },
     "OLD.ARC", true,
     "C:\\OLD.ARC (/c/OLD.ARC): changed but not renamed to OLD.PAK: the "
     "archiver was "
     "ended by signal 9 after changing it; its stamp was put back"},
    {"an archiver killed before it changed anything", false,
     [](auto&, const std::string& line, const auto& carry_out) {
       return IsArchiver(line) ? kKilled : carry_out();
     },
     "OLD.ARC", false,
     "C:\\OLD.ARC (/c/OLD.ARC): not converted: the archiver was ended by "
     "signal 9"},
    {"an archiver that removes the file", false,
     [](auto& host, const std::string& line, const auto& carry_out) {
       if (!IsArchiver(line)) return carry_out();
       // With the file gone there is no host path to show and no stamp to put back, and neither
       // name may exist afterwards.
       host.Remove("/c/OLD.ARC");
       return kExit0;
     },
     nullptr, false,
     "C:\\OLD.ARC: not renamed to OLD.PAK: no file answers to its name after "
     "the archiver ended with exit status 0"},
    {"a REN that does nothing and exits 0", false,
     [](auto&, const std::string& line, const auto& carry_out) {
       return IsArchiver(line) ? carry_out() : kExit0;
     },
     "OLD.ARC", true,
     "C:\\OLD.ARC (/c/OLD.ARC): converted but not renamed to OLD.PAK: REN "
     "ended with exit "
     "status 0 but left its name as it was; its stamp was put back"},
    {"an interpreter killed after REN's rename", false,
     [](auto&, const std::string& line, const auto& carry_out) {
       const platform::CommandOutcome outcome = carry_out();
       // The rename took place, so the signal that ended the interpreter is not reported and the
       // conversion counts as finished.
       return IsArchiver(line) ? outcome : kKilled;
     },
     "OLD.PAK", true, ""},
};

TEST(ObservedConversionTest, EachLineSaysWhatTheFilesShow) {
  const Stamp old_stamp = {6, 30, 1989, 14, 37, 52};
  for (const ObservedCase& c : kObservedCases) {
    RunFixture f;
    f.AddFile("C:\\OLD.ARC", old_stamp);
    if (c.already_pak) {
      // Replaces the contents but passes the file's own time back in, so the old stamp is still
      // there to be kept.
      f.host.WriteFile("/c/OLD.ARC", PakArchiveBytes(),
                       f.host.ModificationTime("/c/OLD.ARC"));
    }
    f.commands().around_command = [&](const std::string& line,
                                      const auto& carry_out) {
      return c.around(f.host, line, carry_out);
    };
    ArchiveConversion conversion(f.run());
    f.run().state().CurrentPath = "C:\\";
    conversion.ConvertArchive("OLD.ARC", Concat({"C:\\OLD.ARC", kZeroByte}));
    Paths lines;
    for (const UndoneArchive& archive : f.run().undone().archives()) {
      lines.push_back(UndoneArchiveLine(archive));
    }
    // An empty string in the row stands for an empty report, not for one empty line.
    EXPECT_EQ(lines, c.undone[0] ? Paths{c.undone} : Paths{}) << c.what;
    for (const char* name : {"OLD.ARC", "OLD.PAK"}) {
      const std::string path = std::string("C:\\") + name;
      // Both names are checked, so a file left under the two of them fails as well. A null
      // name_after makes this false for both.
      const bool holds = c.name_after && std::string(c.name_after) == name;
      EXPECT_EQ(f.Exists(path), holds) << c.what << ": " << name;
      if (!holds) continue;
      EXPECT_EQ(f.Converted(path), c.converted) << c.what;
      EXPECT_EQ(f.StampOf(path), old_stamp) << c.what;
    }
  }
}

// A break that ends the run while the stamp goes back onto an archive left
// under its old name: the archive is still named, as the files show it.
TEST(ObservedConversionTest, ABreakAtTheStampStillNamesTheArchive) {
  RunFixture f;
  f.AddFile("C:\\OLD.ARC");
  f.commands().around_command = [&](const std::string& line,
                                    const auto& carry_out) {
    carry_out();
    // pak killed after its rename, by the break that ends the run.
    if (IsArchiver(line)) f.break_key.Press();
    // REN would get the same outcome, but a killed archiver already keeps the conversion from
    // reaching it.
    return kKilled;
  };
  ArchiveConversion conversion(f.run());
  f.run().state().CurrentPath = "C:\\";
  EXPECT_THROW(
      conversion.ConvertArchive("OLD.ARC", Concat({"C:\\OLD.ARC", kZeroByte})),
      BreakRequested);
  // The exception leaves ConvertArchive before it has finished with the archive, so the entry
  // under way is kept by this call before the list is read.
  f.run().undone().KeepUnderWay();
  ASSERT_EQ(f.run().undone().archives().size(), 1u);
  EXPECT_EQ(UndoneArchiveLine(f.run().undone().archives()[0]),
            "C:\\OLD.ARC (/c/OLD.ARC): changed but not renamed to OLD.PAK: the "
            "archiver was "
            "ended by signal 9 after changing it; its stamp could not be put "
            "back");
  // The archiver's work stays in place under the old name; the break costs the rename and the
  // stamp, not the contents.
  EXPECT_TRUE(f.Converted("C:\\OLD.ARC"));
}

}  // namespace
}  // namespace kelvaro
