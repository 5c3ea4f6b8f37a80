// The DOS view over the in-memory host, for what a real disk will not do on
// request: file systems that cannot refuse a replacement, keep no extended
// attributes or fail while reading one.
#include "platform/files/dos_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos/dos_attributes.h"
#include "support/in_memory_host.h"

namespace kelvaro::platform {
namespace {

using testing::HostOperation;
using Names = std::vector<std::string>;

// The names of a listing but "." and "..".
Names NamesOf(const std::vector<DosDirectoryEntry>& entries) {
  Names names;
  for (const DosDirectoryEntry& entry : entries) {
    if (entry.dos_name != "." && entry.dos_name != "..") {
      names.push_back(entry.dos_name);
    }
  }
  return names;
}

class DosViewTest : public ::testing::Test {
 protected:
  DosViewTest() { host.MakeDirectory("/c"); }
  DosViewFileSystem View() {
    return DosViewFileSystem(host,
                             DriveMap::FromEnvironment({"KELVARO_DRIVE_C=/c"}));
  }

  testing::InMemoryHost host;
};

TEST_F(DosViewTest, WithoutANoReplaceRenameALinkAndARemovalStandIn) {
  host.WriteFile("/c/old.arc", "archive");
  host.Fail(HostOperation::kRename, "/c/", EINVAL);
  DosViewFileSystem files = View();
  ASSERT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "OLD.PAK"), 0);
  EXPECT_EQ(host.Names("/c"), Names{"old.pak"});
  EXPECT_EQ(host.Content("/c/old.pak"), "archive");
  // The stand-in never replaces either.
  host.WriteFile("/c/KEEP.ARC", "keep");
  host.WriteFile("/c/keep.pak", "taken");
  EXPECT_EQ(files.RenameWithinDirectory("C:\\KEEP.ARC", "KEEP.PAK"), EEXIST);
  EXPECT_EQ(host.Content("/c/keep.pak"), "taken");
}

TEST_F(DosViewTest, AFailedRemovalTakesTheNewLinkAwayAgain) {
  host.WriteFile("/c/old.arc", "archive");
  host.Fail(HostOperation::kRename, "/c/", ENOSYS);
  host.Fail(HostOperation::kUnlink, "/c/old.arc", EROFS);
  DosViewFileSystem files = View();
  EXPECT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "OLD.PAK"), EROFS);
  // Never two names, never none.
  EXPECT_EQ(host.Names("/c"), Names{"old.arc"});
}

TEST_F(DosViewTest, AFileSystemWithoutExtendedAttributesKeepsOnlyReadOnly) {
  host.WriteFile("/c/FILE.TXT");
  host.DropExtendedAttributes();
  DosViewFileSystem files = View();
  std::uint8_t attribute = 0;
  ASSERT_EQ(files.GetAttribute("C:\\FILE.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 32);
  // Hidden cannot be kept; read-only can, and the call does not fail.
  ASSERT_EQ(files.SetAttribute("C:\\FILE.TXT", 1 | 2 | 32), 0);
  ASSERT_EQ(files.GetAttribute("C:\\FILE.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 1 | 32);
  EXPECT_EQ(host.Permissions("/c/FILE.TXT") & 0200, 0u);
}

TEST_F(DosViewTest, OnlyADeviceFailureReadingTheStoredAttributeIsAnError) {
  host.WriteFile("/c/BROKEN.TXT");
  host.WriteFile("/c/DENIED.TXT");
  host.Fail(HostOperation::kReadAttribute, "/c/BROKEN.TXT", EIO);
  host.Fail(HostOperation::kReadAttribute, "/c/DENIED.TXT", EACCES);
  DosViewFileSystem files = View();
  std::uint8_t attribute = 0;
  EXPECT_EQ(files.GetAttribute("C:\\BROKEN.TXT", &attribute), EIO);
  // A listing leaves the entry out, names it, and lists the rest.
  std::vector<DosDirectoryEntry> entries;
  EXPECT_EQ(files.ListDirectory("C:\\", &entries), 0);
  EXPECT_EQ(NamesOf(entries), Names{"DENIED.TXT"});
  const std::vector<EntryLeftOut> left_out = {{"/c/BROKEN.TXT", EIO}};
  EXPECT_EQ(files.TakeEntriesLeftOut(), left_out);
  ASSERT_EQ(files.GetAttribute("C:\\DENIED.TXT", &attribute), 0);
  EXPECT_EQ(attribute, 32);
}

// An entry whose status fails for any reason but its absence is left out
// of the listing and named; the rest of the directory is listed. One gone
// since the names were read is left out without a word.
TEST_F(DosViewTest, AnEntryThatCannotBeDescribedIsLeftOutAndNamed) {
  const int errors[] = {ENOTCONN, ESTALE, ETIMEDOUT, EOVERFLOW,
                        EACCES,   EIO,    ENOMEDIUM, ENOENT};
  for (const int error : errors) {
    testing::InMemoryHost faulty;
    faulty.MakeDirectory("/c/MNT");
    faulty.WriteFile("/c/A.ARC");
    faulty.WriteFile("/c/SUB/Z.ARC");
    faulty.Fail(HostOperation::kStatus, "/c/MNT", error);
    DosViewFileSystem files(faulty,
                            DriveMap::FromEnvironment({"KELVARO_DRIVE_C=/c"}));
    std::vector<DosDirectoryEntry> entries;
    ASSERT_EQ(files.ListDirectory("C:\\", &entries), 0) << error;
    EXPECT_EQ(NamesOf(entries), (Names{"A.ARC", "SUB"})) << error;
    const std::vector<EntryLeftOut> named =
        error == ENOENT ? std::vector<EntryLeftOut>{}
                        : std::vector<EntryLeftOut>{{"/c/MNT", error}};
    EXPECT_EQ(files.TakeEntriesLeftOut(), named) << error;
    // Taken once.
    EXPECT_TRUE(files.TakeEntriesLeftOut().empty()) << error;
    // A listing that fails as a whole names nothing of its own.
    faulty.Fail(HostOperation::kReadNames, "/c/SUB", error);
    faulty.Fail(HostOperation::kStatus, "/c/SUB/Z.ARC", error);
    EXPECT_EQ(files.ListDirectory("C:\\SUB\\", &entries), error) << error;
    EXPECT_TRUE(files.TakeEntriesLeftOut().empty()) << error;
  }
}

// A stamp read and written back, also onto the file under another name
// after an archiver moved its time, gives the host time it was read from,
// to the nanosecond.
TEST_F(DosViewTest, AStampWrittenBackGivesTheExactTimeItWasReadFrom) {
  host.WriteFile("/c/OLD.ARC");
  const HostTime read_from{631152005, 700000000};
  host.SetExactModificationTime("/c/OLD.ARC", read_from);
  DosViewFileSystem files = View();
  DosStamp stamp;
  ASSERT_EQ(files.ReadStamp("C:\\OLD.ARC", &stamp), 0);
  EXPECT_EQ(stamp, DosStampOfHostTime(631152004));
  ASSERT_EQ(files.RenameWithinDirectory("C:\\OLD.ARC", "OLD.PAK"), 0);
  host.SetExactModificationTime("/c/OLD.PAK", {700000000, 0});
  ASSERT_EQ(files.WriteStamp("C:\\OLD.PAK", stamp), 0);
  EXPECT_EQ(host.ExactModificationTime("/c/OLD.PAK"), read_from);
  // Another stamp is written as the stamp's own time.
  const DosStamp other = DosStampOfHostTime(631152010);
  ASSERT_EQ(files.WriteStamp("C:\\OLD.PAK", other), 0);
  EXPECT_EQ(host.ExactModificationTime("/c/OLD.PAK"),
            (HostTime{HostTimeOfDosStamp(other), 0}));
}

TEST_F(DosViewTest, TheListingIsInDosOrderWhateverTheHostsOrder) {
  for (const char* name :
       {"zeta.txt", "My Collection.arc", "ALPHA.ARC", "!first", "alpha.arc"}) {
    host.WriteFile(std::string("/c/") + name);
  }
  host.MakeDirectory("/c/SUB");
  DosViewFileSystem files = View();
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\", &entries), 0);
  Names names;
  for (const DosDirectoryEntry& entry : entries) {
    names.push_back(entry.dos_name);
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(names.size(), 6u);
  EXPECT_EQ(names.front(), "!FIRST");
}

TEST_F(DosViewTest, NoDirectoryStaysOpenOnceAnOutsideProgramRan) {
  host.MakeDirectory("/c/A/B");
  DosViewFileSystem files = View();
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\A\\B\\", &entries), 0);
  EXPECT_EQ(host.open_handles(), 3u);  // the chain C:\, A, B
  files.OutsideProgramRan();
  EXPECT_EQ(host.open_handles(), 0u);
}

// A listing as text, every field of every entry, or the error it gave.
std::string Listing(DosViewFileSystem& files, const std::string& directory) {
  std::vector<DosDirectoryEntry> entries;
  std::ostringstream text;
  if (const int error = files.ListDirectory(directory, &entries)) {
    text << "error " << error;
    return text.str();
  }
  for (const DosDirectoryEntry& entry : entries) {
    text << entry.dos_name << " " << int{entry.attribute} << " "
         << entry.stamp.date << " " << entry.stamp.time << " " << entry.size
         << "\n";
  }
  return text.str();
}

// The subdirectories of C:\T, each a kind of directory a listing must show
// exactly as it shows it without reading ahead.
struct DirectoryCase {
  const char* name;
  std::function<void(testing::InMemoryHost&, const std::string&)> make;
};

const DirectoryCase kDirectoryCases[] = {
    {"EMPTY", [](auto&, const std::string&) {}},
    {"PLAIN",
     [](auto& host, const std::string& at) {
       host.WriteFile(at + "/FILE.TXT", "12345", 631152000);
       host.WriteFile(at + "/lower.arc", "x", 700000000);
       host.MakeDirectory(at + "/SUB", 650000000);
     }},
    {"HIDDEN",
     [](auto& host, const std::string& at) {
       host.WriteFile(at + "/.profile");
       host.WriteFile(at + "/STORED.TXT");
       host.SetExtendedAttribute(at + "/STORED.TXT", kDosAttributeXattr,
                                 "0x22");
       host.MakeDirectory(at + "/HIDDIR");
       host.SetExtendedAttribute(at + "/HIDDIR", kDosAttributeXattr, "0x12");
       host.MakeDirectory(at + "/ARCDIR");
       host.SetExtendedAttribute(at + "/ARCDIR", kDosAttributeXattr, "0x30");
     }},
    {"SYSTEM",
     [](auto& host, const std::string& at) {
       host.WriteFile(at + "/FILE.TXT");
       host.MakeSymbolicLink(at + "/link", at + "/FILE.TXT");
       host.MakeSpecialFile(at + "/fifo");
       host.WriteFile(at + "/SYS.COM");
       host.SetExtendedAttribute(at + "/SYS.COM", kDosAttributeXattr, "0x24");
       host.WriteFile(at + "/JUNK.TXT");
       host.SetExtendedAttribute(at + "/JUNK.TXT", kDosAttributeXattr, "no");
     }},
    {"RDONLY",
     [](auto& host, const std::string& at) {
       host.WriteFile(at + "/LOCKED.TXT");
       host.ChangePermissions(at + "/LOCKED.TXT", 0444);
       host.MakeDirectory(at + "/LOCKDIR");
       host.ChangePermissions(at + "/LOCKDIR", 0555);
     }},
    {"ALIASES",
     [](auto& host, const std::string& at) {
       for (const char* name :
            {"My Collection.arc", "a.arc", "A.ARC", "notes.arcx",
             "Long Name One.txt", "Long Name Two.txt", "zeta"}) {
         host.WriteFile(at + "/" + name);
       }
     }},
    {"VANISHED",
     [](auto& host, const std::string& at) {
       host.WriteFile(at + "/GONE.TXT");
       host.WriteFile(at + "/HALF.TXT");
       host.WriteFile(at + "/KEEP.TXT");
       // Gone between the reading of the names and their status, and
       // between the status and the attribute.
       host.Fail(HostOperation::kStatus, at + "/GONE.TXT", ENOENT);
       host.Fail(HostOperation::kReadAttribute, at + "/HALF.TXT", ENOENT);
     }},
    {"DENIED",
     [](auto& host, const std::string& at) {
       host.WriteFile(at + "/SECRET.TXT");
       host.Fail(HostOperation::kReadAttribute, at + "/SECRET.TXT", EACCES);
     }},
    {"MANY",
     [](auto& host, const std::string& at) {
       for (int i = 0; i < 150; ++i) {
         host.WriteFile(at + "/F" + std::to_string(i) + ".TXT",
                        std::string(static_cast<std::size_t>(i), 'x'));
       }
     }},
    {"BROKEN",
     [](auto& host, const std::string& at) {
       host.WriteFile(at + "/GOOD.TXT");
       host.WriteFile(at + "/BAD.TXT");
       host.Fail(HostOperation::kStatus, at + "/BAD.TXT", EIO);
     }},
    {"BADATTR",
     [](auto& host, const std::string& at) {
       host.WriteFile(at + "/BAD.TXT");
       host.Fail(HostOperation::kReadAttribute, at + "/BAD.TXT", EIO);
     }},
};

class ReadAheadTest : public ::testing::Test {
 protected:
  ReadAheadTest() {
    for (const DirectoryCase& directory : kDirectoryCases) {
      host.MakeDirectory(Host(directory.name));
      directory.make(host, Host(directory.name));
    }
  }
  static std::string Host(const std::string& name) { return "/c/T/" + name; }
  static std::string Dos(const std::string& name) {
    return "C:\\T\\" + name + "\\";
  }
  DosViewFileSystem View(std::size_t threads_reading_ahead) {
    return DosViewFileSystem(host,
                             DriveMap::FromEnvironment({"KELVARO_DRIVE_C=/c"}),
                             threads_reading_ahead);
  }
  // Lists C:\T as a walk does, then the first of its subdirectories in the
  // order listed, which shows the walk reaching what it asked for; waits
  // until the others were read ahead, and gives them in that order.
  std::vector<std::string> ReadAheadOfAWalk(DosViewFileSystem& files) {
    // Counted before the listing, which may set the readers going.
    std::map<std::string, std::size_t> reads;
    for (const DirectoryCase& directory : kDirectoryCases) {
      reads[directory.name] = host.NamesReads(Host(directory.name));
    }
    std::vector<DosDirectoryEntry> entries;
    EXPECT_EQ(files.ListDirectory("C:\\T\\", &entries), 0);
    std::vector<std::string> walk;
    for (const DosDirectoryEntry& entry : entries) {
      if (entry.dos_name != "." && entry.dos_name != "..") {
        walk.push_back(entry.dos_name);
      }
    }
    EXPECT_EQ(walk.size(), std::size(kDirectoryCases));
    if (walk.empty()) return walk;
    Listing(files, Dos(walk.front()));
    walk.erase(walk.begin());
    for (const std::string& name : walk) {
      EXPECT_TRUE(host.AwaitNamesReads(Host(name), reads[name] + 1))
          << name << " was not read ahead";
    }
    return walk;
  }

  testing::InMemoryHost host;
};

TEST_F(ReadAheadTest, AListingReadAheadIsTheListingReadThen) {
  DosViewFileSystem alone = View(0);
  std::map<std::string, std::string> expected;
  for (const DirectoryCase& directory : kDirectoryCases) {
    expected[directory.name] = Listing(alone, Dos(directory.name));
  }
  // An entry that fails is left out, so the listing goes on.
  EXPECT_EQ(expected["BADATTR"], ". 16 5153 0 0\n.. 16 5153 0 0\n");
  DosViewFileSystem files = View(2);
  for (const std::string& name : ReadAheadOfAWalk(files)) {
    const std::size_t reads = host.NamesReads(Host(name));
    EXPECT_EQ(Listing(files, Dos(name)), expected[name]) << name;
    // What was read ahead is taken as it is, an entry that failed
    // included.
    EXPECT_EQ(host.NamesReads(Host(name)), reads) << name;
  }
}

// What may have changed a directory read ahead since: each change is seen
// by the next listing of it.
struct ChangeCase {
  const char* what;
  std::function<void(testing::InMemoryHost&, DosViewFileSystem&)> change;
};

const ChangeCase kChangeCases[] = {
    {"a new name, which moves the directory's change time",
     [](auto& host, auto&) { host.WriteFile("/c/T/PLAIN/NEW.TXT"); }},
    {"a name gone",
     [](auto& host, auto&) { host.Remove("/c/T/PLAIN/FILE.TXT"); }},
    {"the directory replaced by another",
     [](auto& host, auto&) {
       host.Remove("/c/T/PLAIN");
       host.WriteFile("/c/T/PLAIN/OTHER.TXT");
     }},
    {"an outside program that changed an entry alone",
     [](auto& host, auto& files) {
       host.SetExtendedAttribute("/c/T/PLAIN/FILE.TXT", kDosAttributeXattr,
                                 "0x22");
       host.ChangePermissions("/c/T/PLAIN/lower.arc", 0444);
       files.OutsideProgramRan();
     }},
    {"an attribute the view wrote",
     [](auto&, auto& files) {
       ASSERT_EQ(files.SetAttribute("C:\\T\\PLAIN\\FILE.TXT", 33), 0);
     }},
    {"a stamp the view wrote",
     [](auto&, auto& files) {
       ASSERT_EQ(files.WriteStamp("C:\\T\\PLAIN\\FILE.TXT", {0x1234, 0x5678}),
                 0);
     }},
    {"a rename by the view",
     [](auto&, auto& files) {
       ASSERT_EQ(
           files.RenameWithinDirectory("C:\\T\\PLAIN\\LOWER.ARC", "LOWER.PAK"),
           0);
     }},
};

TEST_F(ReadAheadTest, WhatChangedSinceItWasReadIsSeen) {
  for (const ChangeCase& change : kChangeCases) {
    SCOPED_TRACE(change.what);
    host.Remove("/c/T/PLAIN");
    host.MakeDirectory("/c/T/PLAIN");
    kDirectoryCases[1].make(host, "/c/T/PLAIN");
    DosViewFileSystem files = View(2);
    ReadAheadOfAWalk(files);
    change.change(host, files);
    DosViewFileSystem alone = View(0);
    const std::string expected = Listing(alone, "C:\\T\\PLAIN\\");
    EXPECT_EQ(Listing(files, "C:\\T\\PLAIN\\"), expected);
  }
}

// A directory read ahead was readable then; once its mode changed, a change
// into it asks the host again.
TEST_F(ReadAheadTest,
       ADirectoryChangedSinceItWasReadIsCheckedBeforeItIsEntered) {
  DosViewFileSystem files = View(2);
  const std::vector<std::string> walk = ReadAheadOfAWalk(files);
  ASSERT_FALSE(walk.empty());
  const std::string& name = walk.back();
  host.Fail(HostOperation::kCheckReadable, Host(name), EACCES);
  host.ChangePermissions(Host(name), 0);
  std::string directory = Dos(name);
  directory.pop_back();
  EXPECT_EQ(files.ChangeDirectory(directory), EACCES);
}

// The directories a reader holds open are closed before OutsideProgramRan
// returns: it waits for a read under way.
TEST_F(ReadAheadTest, NothingReadAheadHoldsADirectoryOnceAnOutsideProgramRan) {
  DosViewFileSystem files = View(2);
  host.HoldNamesReads("/c/T/PLAIN");
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\T\\", &entries), 0);
  ASSERT_GT(entries.size(), 2u);
  Listing(files, Dos(entries[2].dos_name));  // the walk goes on
  ASSERT_TRUE(host.AwaitHeldNamesRead());

  std::mutex mutex;
  std::condition_variable returned;
  std::optional<std::size_t> handles_on_return;
  std::thread outside([&] {
    files.OutsideProgramRan();
    const std::lock_guard lock(mutex);
    handles_on_return = host.open_handles();
    returned.notify_all();
  });
  {
    // It may not return while the read is held; a short look suffices to
    // catch one that does not wait.
    std::unique_lock lock(mutex);
    returned.wait_for(lock, std::chrono::milliseconds(200),
                      [&] { return handles_on_return.has_value(); });
    EXPECT_FALSE(handles_on_return.has_value())
        << "returned with " << *handles_on_return << " handles open";
  }
  host.ReleaseNamesReads();
  outside.join();
  EXPECT_EQ(handles_on_return, std::optional<std::size_t>(0));
}

// Whatever a view has opened, listed and kept before, each change of
// directory and each listing answers as a view that did nothing before:
// random walks up, down and across random trees of plain, small-letter,
// long and twin names, against a fresh view for every step.
TEST_F(DosViewTest, WhatItKeepsNeverChangesAnAnswer) {
  const char* const kNames[] = {
      "SUB", "sub2", "Long Directory Name", "Long Directory Other",
      "T",   "t",    "Mixed.Dir",           "A.B"};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    host.Remove("/c");
    host.MakeDirectory("/c");
    std::uint32_t state = seed;
    const auto next = [&state](std::size_t below) {
      state = state * 1103515245 + 12345;
      return static_cast<std::size_t>(state >> 8) % below;
    };
    // The host directories, then their DOS paths as listings show them.
    std::vector<std::string> made = {"/c"};
    for (int i = 0; i < 30; ++i) {
      const std::string& parent = made[next(made.size())];
      if (std::count(parent.begin(), parent.end(), '/') > 4) continue;
      const std::string path = parent + "/" + kNames[next(std::size(kNames))];
      host.MakeDirectory(path);
      if (std::find(made.begin(), made.end(), path) == made.end()) {
        made.push_back(path);
      }
      if (next(3) == 0)
        host.WriteFile(path + "/F" + std::to_string(i) + ".TXT");
    }
    std::vector<std::string> dos_paths = {"C:"};
    DosViewFileSystem lister = View();
    for (std::size_t i = 0; i < dos_paths.size(); ++i) {
      std::vector<DosDirectoryEntry> entries;
      ASSERT_EQ(lister.ListDirectory(dos_paths[i] + "\\", &entries), 0);
      for (const DosDirectoryEntry& entry : entries) {
        if (entry.attribute == kDosDirectory && entry.dos_name != "." &&
            entry.dos_name != "..") {
          dos_paths.push_back(dos_paths[i] + "\\" + entry.dos_name);
        }
      }
    }

    DosViewFileSystem files = View();
    for (int step = 0; step < 150; ++step) {
      const std::string& path = dos_paths[next(dos_paths.size())];
      DosViewFileSystem fresh = View();
      std::vector<DosDirectoryEntry> got;
      std::vector<DosDirectoryEntry> expected;
      if (next(2) == 0) {
        const std::string directory = path.size() == 2 ? "C:\\" : path;
        ASSERT_EQ(files.ChangeDirectory(directory),
                  fresh.ChangeDirectory(directory))
            << "CD " << directory;
        // A relative listing answers from the current directory kept.
        ASSERT_EQ(files.ListDirectory("", &got),
                  fresh.ListDirectory("", &expected))
            << "listing after CD " << directory;
      } else {
        ASSERT_EQ(files.ListDirectory(path + "\\", &got),
                  fresh.ListDirectory(path + "\\", &expected))
            << path;
      }
      ASSERT_EQ(got.size(), expected.size()) << path;
      for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].dos_name, expected[i].dos_name) << path;
        ASSERT_EQ(got[i].attribute, expected[i].attribute) << path;
      }
    }
  }
}

}  // namespace
}  // namespace kelvaro::platform
