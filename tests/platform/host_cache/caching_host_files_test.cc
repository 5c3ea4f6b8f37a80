// The DOS view over the host that reads ahead, with the listing kept above
// it, against the view over the in-memory host alone: what the caches keep
// never changes an answer, and lets go of what it holds when it must.
#include "platform/host_cache/caching_host_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos/ascii.h"
#include "dos/dos_attributes.h"
#include "platform/files/dos_view.h"
#include "platform/host_cache/listing_cache.h"
#include "platform/host_cache/listing_prefetch.h"
#include "support/in_memory_host.h"

namespace kelvaro::platform {
namespace {

using testing::HostOperation;

DriveMap Drives() { return DriveMap::FromEnvironment({"KELVARO_DRIVE_C=/c"}); }

// What the programs build: the view over a host that reads ahead on two
// threads, and the listing kept above the view.
class CachedView {
 public:
  CachedView(HostFiles& host, DriveMap drives)
      : caching_(host, 2), view_(caching_, std::move(drives)), files_(view_) {}
  FileSystem& files() { return files_; }

 private:
  CachingHostFiles caching_;
  DosViewFileSystem view_;
  ListingCache files_;
};

// A listing as text, every field of every entry, or the error it gave.
std::string Listing(FileSystem& files, const std::string& directory) {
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
  // The view over the host itself, which reads nothing ahead.
  DosViewFileSystem Alone() { return DosViewFileSystem(host, Drives()); }
  // Lists C:\T as a walk does, then the first of its subdirectories in the
  // order listed, which shows the walk reaching what it asked for; waits
  // until the others were read ahead, and gives them in that order.
  std::vector<std::string> ReadAheadOfAWalk(FileSystem& files) {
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
  DosViewFileSystem alone = Alone();
  std::map<std::string, std::string> expected;
  for (const DirectoryCase& directory : kDirectoryCases) {
    expected[directory.name] = Listing(alone, Dos(directory.name));
  }
  // An entry that fails is left out, so the listing goes on.
  EXPECT_EQ(expected["BADATTR"], ". 16 5153 0 0\n.. 16 5153 0 0\n");
  CachedView cached(host, Drives());
  FileSystem& files = cached.files();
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
  std::function<void(testing::InMemoryHost&, FileSystem&)> change;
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
    CachedView cached(host, Drives());
    FileSystem& files = cached.files();
    ReadAheadOfAWalk(files);
    change.change(host, files);
    DosViewFileSystem alone = Alone();
    const std::string expected = Listing(alone, "C:\\T\\PLAIN\\");
    EXPECT_EQ(Listing(files, "C:\\T\\PLAIN\\"), expected);
  }
}

// A directory read ahead was readable then; once its mode changed, a change
// into it asks the host again.
TEST_F(ReadAheadTest,
       ADirectoryChangedSinceItWasReadIsCheckedBeforeItIsEntered) {
  CachedView cached(host, Drives());
  FileSystem& files = cached.files();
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
  CachedView cached(host, Drives());
  FileSystem& files = cached.files();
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

// A directory entered in one step from a listing has its own
// subdirectories read ahead as well: the readers find them by the host
// path it was opened by.
TEST_F(ReadAheadTest, ADirectoryEnteredInOneStepHasItsSubdirectoriesReadAhead) {
  // A level of one directory each, so that the readers wake for it at once.
  host.MakeDirectory("/c/U/ONE/SUB");
  host.WriteFile("/c/U/ONE/SUB/FILE.TXT");
  CachedView cached(host, Drives());
  FileSystem& files = cached.files();
  std::vector<DosDirectoryEntry> entries;
  ASSERT_EQ(files.ListDirectory("C:\\U\\", &entries), 0);
  ASSERT_EQ(files.ChangeDirectory("C:\\U\\ONE"), 0);
  const std::size_t reads = host.NamesReads("/c/U/ONE/SUB");
  ASSERT_EQ(files.ListDirectory("C:\\U\\ONE\\", &entries), 0);
  ASSERT_TRUE(host.AwaitNamesReads("/c/U/ONE/SUB", reads + 1));
  Listing(files, "C:\\U\\ONE\\SUB\\");
  EXPECT_EQ(host.NamesReads("/c/U/ONE/SUB"), reads + 1);
}

// The listing kept above the view answers for the directory it listed, by
// the text it was listed by, without asking the host: a DOS name in any
// case is one directory, any other spelling another one.
TEST(ListingCacheTest, AnswersOnlyForTheDirectoryItListed) {
  testing::InMemoryHost host;
  host.WriteFile("/c/My Dir/X");
  host.MakeDirectory("/c/MY DIR/X");
  host.WriteFile("/c/sub/Y");
  DosViewFileSystem view(host, Drives());
  ListingCache files(view);
  std::vector<DosDirectoryEntry> entries;
  std::uint8_t attribute = 0;
  ASSERT_EQ(files.ListDirectory("C:\\My Dir\\", &entries), 0);
  // "My Dir" and "MY DIR" are no DOS names: each is an exact spelling.
  ASSERT_EQ(files.GetAttribute("C:\\MY DIR\\X", &attribute), 0);
  EXPECT_EQ(attribute, 16);
  ASSERT_EQ(files.GetAttribute("C:\\My Dir\\X", &attribute), 0);
  EXPECT_EQ(attribute, 32);
  ASSERT_EQ(files.ListDirectory("C:\\sub\\", &entries), 0);
  host.Fail(HostOperation::kStatus, "/c/sub/Y", EIO);
  host.Fail(HostOperation::kReadAttribute, "/c/sub/Y", EIO);
  for (const char* asked : {"C:\\sub\\Y", "c:/SUB/y", "C:\\SUB\\Y"}) {
    ASSERT_EQ(files.GetAttribute(asked, &attribute), 0) << asked;
    EXPECT_EQ(attribute, 32) << asked;
  }
  // Anything else is the view's to answer.
  EXPECT_EQ(files.GetAttribute("C:\\SUB\\.\\Y", &attribute), EIO);
}

// Whatever may have changed the drives sends the next question to the
// view, which sees the change.
struct ListingChange {
  const char* what;
  std::function<void(testing::InMemoryHost&, FileSystem&)> change;
  std::uint8_t attribute_then;  // of C:\D\FILE.TXT, 0 when it is gone
};

const ListingChange kListingChanges[] = {
    {"an outside program",
     [](auto& host, auto& files) {
       host.ChangePermissions("/c/d/FILE.TXT", 0444);
       files.OutsideProgramRan();
     },
     33},
    {"an attribute the view wrote",
     [](auto&, auto& files) {
       ASSERT_EQ(files.SetAttribute("C:\\D\\FILE.TXT", 34), 0);
     },
     34},
    {"a stamp the view wrote, with the entry replaced meanwhile",
     [](auto& host, auto& files) {
       ASSERT_EQ(files.WriteStamp("C:\\D\\FILE.TXT", {0x1234, 0x5678}), 0);
       host.Remove("/c/d/FILE.TXT");
       host.MakeDirectory("/c/d/FILE.TXT");
     },
     16},
    {"a rename by the view",
     [](auto&, auto& files) {
       ASSERT_EQ(files.RenameWithinDirectory("C:\\D\\FILE.TXT", "FILE.PAK"), 0);
     },
     0},
};

TEST(ListingCacheTest, AsksTheViewAgainOnceTheDrivesMayHaveChanged) {
  for (const ListingChange& change : kListingChanges) {
    SCOPED_TRACE(change.what);
    testing::InMemoryHost host;
    host.WriteFile("/c/d/FILE.TXT");
    DosViewFileSystem view(host, Drives());
    ListingCache files(view);
    std::vector<DosDirectoryEntry> entries;
    ASSERT_EQ(files.ListDirectory("C:\\D\\", &entries), 0);
    change.change(host, files);
    std::uint8_t attribute = 0;
    const int error = files.GetAttribute("C:\\D\\FILE.TXT", &attribute);
    if (change.attribute_then == 0) {
      EXPECT_EQ(error, ENOENT);
    } else {
      ASSERT_EQ(error, 0);
      EXPECT_EQ(attribute, change.attribute_then);
    }
  }
}

// A file system for the random walks to keep things in.
class Walker {
 public:
  virtual ~Walker() = default;
  virtual FileSystem& files() = 0;
};

class ViewAlone : public Walker {
 public:
  ViewAlone(HostFiles& host, DriveMap drives)
      : view_(host, std::move(drives)) {}
  FileSystem& files() override { return view_; }

 private:
  DosViewFileSystem view_;
};

class CachedWalker : public Walker {
 public:
  CachedWalker(HostFiles& host, DriveMap drives)
      : cached_(host, std::move(drives)) {}
  FileSystem& files() override { return cached_.files(); }

 private:
  CachedView cached_;
};

struct WalkerMaker {
  const char* name;
  std::function<std::unique_ptr<Walker>(HostFiles&, DriveMap)> make;
};

void PrintTo(const WalkerMaker& maker, std::ostream* out) {
  *out << maker.name;
}

class WhatIsKeptTest : public ::testing::TestWithParam<WalkerMaker> {
 protected:
  WhatIsKeptTest() { host.MakeDirectory("/c"); }
  DosViewFileSystem Alone() { return DosViewFileSystem(host, Drives()); }
  static std::string Lower(std::string text) {
    for (char& c : text) {
      if (IsAsciiUpper(c)) c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
  }

  testing::InMemoryHost host;
};

// Whatever a view has opened, listed, read ahead and kept before, each
// change of directory, each listing and each question about an entry
// answers as a view over the host alone that did nothing before: random
// walks up, down and across random trees of plain, small-letter, long and
// twin names, against a fresh view for every step, for the view alone and
// for the view over the reading ahead with the listing kept above it.
TEST_P(WhatIsKeptTest, NeverChangesAnAnswer) {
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
    DosViewFileSystem lister = Alone();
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

    std::unique_ptr<Walker> walker = GetParam().make(host, Drives());
    FileSystem& files = walker->files();
    for (int step = 0; step < 150; ++step) {
      const std::string& path = dos_paths[next(dos_paths.size())];
      DosViewFileSystem fresh = Alone();
      std::vector<DosDirectoryEntry> got;
      std::vector<DosDirectoryEntry> expected;
      std::uint8_t attribute_got = 0;
      std::uint8_t attribute_expected = 0;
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
      // The questions a scan asks next, by the text listed and in another
      // case; now and then the view marks an entry hidden in between.
      for (const DosDirectoryEntry& entry : got) {
        if (entry.dos_name == "." || entry.dos_name == "..") continue;
        const std::string entry_path = path + "\\" + entry.dos_name;
        if (next(8) == 0) {
          ASSERT_EQ(files.SetAttribute(entry_path, static_cast<std::uint8_t>(
                                                       entry.attribute ^ 2)),
                    0)
              << entry_path;
        }
        for (const std::string& asked : {entry_path, Lower(entry_path)}) {
          ASSERT_EQ(files.GetAttribute(asked, &attribute_got),
                    fresh.GetAttribute(asked, &attribute_expected))
              << asked;
          ASSERT_EQ(attribute_got, attribute_expected) << asked;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachStack, WhatIsKeptTest,
    ::testing::Values(WalkerMaker{"ViewAlone",
                                  [](HostFiles& host, DriveMap drives) {
                                    return std::unique_ptr<Walker>(
                                        new ViewAlone(host, std::move(drives)));
                                  }},
                      WalkerMaker{"ReadAheadAndListingKept",
                                  [](HostFiles& host, DriveMap drives) {
                                    return std::unique_ptr<Walker>(
                                        new CachedWalker(host,
                                                         std::move(drives)));
                                  }}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kelvaro::platform

namespace kelvaro::platform {
namespace {

// Names read ahead are handed out only while the directory's times are
// those seen before the read, and older than the read by more than the
// coarseness of the host's times: a change made within the same tick as
// the read shows no new time.
TEST(ReadAheadStillHoldsTest, TheTimesAndTheirAge) {
  const auto status = [](std::int64_t changed, std::int64_t modified) {
    HostStatus s;
    s.changed = {changed, 0};
    s.modified = {modified, 0};
    return s;
  };
  const HostTime read_at{1000, 0};
  struct Case {
    HostStatus before;
    HostStatus now;
    bool modified_too;
    bool holds;
  };
  const Case cases[] = {
      {status(900, 900), status(900, 900), true, true},
      // Changed since.
      {status(900, 900), status(901, 900), true, false},
      {status(900, 900), status(900, 901), true, false},
      // Only the change time asked for.
      {status(900, 900), status(900, 901), false, true},
      {status(900, 800), status(900, 850), false, true},
      // The same times, but too close to the read to tell.
      {status(999, 999), status(999, 999), true, false},
      {status(998, 900), status(998, 900), true, false},
      {status(997, 997), status(997, 997), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now.changed.seconds);
    EXPECT_EQ(ReadAheadStillHolds(c.before, read_at, c.now, c.modified_too),
              c.holds);
  }
}

}  // namespace
}  // namespace kelvaro::platform
