#include "pak/archiver/archive_runs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "archive_samples.h"
#include "fake_archive_files.h"
#include "pak/archiver/pak_program.h"

namespace kelvaro::archiver {
namespace {

using testing::Bytes;
using testing::FakeArchiveFiles;
using testing::StoredArchive;

Bytes TextOf(std::size_t lines, unsigned seed) {
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    text += "line " + std::to_string((line * seed) % 101) + " of text " +
            std::to_string(seed) + "\n";
  }
  return testing::TextBytes(text);
}

// Archives of every outcome, each large enough that several together are
// worth threads of their own.
void PutArchives(FakeArchiveFiles& host) {
  for (unsigned index = 1; index <= 6; ++index) {
    host.files["A" + std::to_string(index) + ".ARC"].bytes =
        StoredArchive({{"ONE.TXT", TextOf(900 * index, index)},
                       {"TWO.TXT", TextOf(400, index + 7)}});
  }
  host.files["BAD.ARC"].bytes = testing::TextBytes("no archive at all\n");
  host.files["FIFO.ARC"].refusal = "is not a regular file";
  host.files["LINKS.ARC"].bytes = StoredArchive({{"L.TXT", TextOf(2000, 3)}});
  host.files["LINKS.ARC"].links = 2;
  Bytes trailing = StoredArchive({{"T.TXT", TextOf(1500, 5)}});
  trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
  host.files["TRAIL.ARC"].bytes = trailing;
  host.same_file_as["OTHER-NAME-OF-A3.ARC"] = "A3.ARC";
}

struct RunSeen {
  int exit_code = 0;
  std::string out;
  std::string err;
  std::map<std::string, Bytes> files;
  int most_open = 0;
};

RunSeen ConvertAll(unsigned cores) {
  FakeArchiveFiles host;
  host.cores = cores;
  PutArchives(host);
  const std::vector<std::string> arguments = {
      "-v",     "C",         "A1.ARC",    "BAD.ARC", "A2.ARC",
      "A3.ARC", "FIFO.ARC",  "LINKS.ARC", "A1.ARC",  "OTHER-NAME-OF-A3.ARC",
      "A4.ARC", "TRAIL.ARC", "A5.ARC",    "A6.ARC"};
  std::ostringstream out;
  std::ostringstream err;
  RunSeen seen;
  seen.exit_code = RunPak(arguments, host, out, err);
  seen.out = out.str();
  seen.err = err.str();
  for (const auto& [name, file] : host.files) seen.files[name] = file.bytes;
  seen.most_open = host.most_archives_open;
  return seen;
}

TEST(RunOnArchivesTest, SideBySideSaysAndDoesWhatOneAfterTheOtherWould) {
  const RunSeen alone = ConvertAll(1);
  EXPECT_EQ(alone.most_open, 1);
  EXPECT_EQ(alone.exit_code, kExitRefused);
  // The same archive a second time, and by another name, finds it done.
  EXPECT_NE(alone.out.find("A1.ARC: already converted"), std::string::npos)
      << alone.out;
  EXPECT_NE(alone.out.find("OTHER-NAME-OF-A3.ARC: already converted"),
            std::string::npos)
      << alone.out;
  for (int round = 0; round < 5; ++round) {
    const RunSeen side_by_side = ConvertAll(8);
    EXPECT_GT(side_by_side.most_open, 1) << "round " << round;
    EXPECT_EQ(side_by_side.exit_code, alone.exit_code) << "round " << round;
    EXPECT_EQ(side_by_side.out, alone.out) << "round " << round;
    EXPECT_EQ(side_by_side.err, alone.err) << "round " << round;
    EXPECT_EQ(side_by_side.files, alone.files) << "round " << round;
  }
}

// Each archive's writes on both streams, and its reasons, come out whole
// and at its turn, interleaved as it wrote them.
TEST(RunOnArchivesTest, WhatAnArchiveWritesComesOutAtItsTurnInItsOrder) {
  FakeArchiveFiles host;
  host.cores = 6;
  std::vector<std::string> paths;
  for (int index = 0; index < 12; ++index) {
    paths.push_back("N" + std::to_string(index));
    // Sizes that make every archive worth a thread; the later ones are
    // smaller and so tend to end first.
    host.files[paths.back()].bytes.resize(400000 - 20000 * index);
  }
  std::ostringstream both;
  std::vector<std::string> reasons;
  CommandContext context{host, both, both};
  context.reasons = &reasons;
  const bool every = RunOnArchives(
      context, paths, [](const CommandContext& ahead, const std::string& path) {
        ahead.out << path << " out 1\n";
        ahead.err << path << " err\n";
        Refuse(ahead, path, "reason");
        ahead.out << path << " out 2\n";
        return path != "N5";
      });
  EXPECT_FALSE(every);
  std::string expected;
  std::vector<std::string> expected_reasons;
  for (const std::string& path : paths) {
    expected += path + " out 1\n" + path + " err\npak: " + path + ": reason\n" +
                path + " out 2\n";
    expected_reasons.push_back("reason");
  }
  EXPECT_EQ(both.str(), expected);
  EXPECT_EQ(reasons, expected_reasons);
}

// The second name of a file waits for the first to be done, as one after
// the other, while the other archives go on meanwhile.
TEST(RunOnArchivesTest, TwoNamesOfOneFileAreNeverWorkedOnAtOnce) {
  FakeArchiveFiles host;
  host.cores = 4;
  const std::vector<std::string> paths = {"X", "P", "Q", "Y", "R", "S"};
  for (const char* path : {"X", "P", "Q", "R", "S"}) {
    host.files[path].bytes.resize(300000);
  }
  host.same_file_as["Y"] = "X";
  std::mutex mutex;
  std::condition_variable changed;
  int others_done = 0;
  bool x_done = false;
  bool overlap = false;
  std::ostringstream out;
  CommandContext context{host, out, out};
  RunOnArchives(context, paths,
                [&](const CommandContext&, const std::string& path) {
                  std::unique_lock lock(mutex);
                  if (path == "X") {
                    // Held until the others have had their chance to start
                    // beside it (Y among them, were it allowed to).
                    changed.wait_for(lock, std::chrono::seconds(10),
                                     [&] { return others_done >= 2; });
                    x_done = true;
                  } else if (path == "Y") {
                    overlap = !x_done;
                  } else {
                    ++others_done;
                    changed.notify_all();
                  }
                  return true;
                });
  EXPECT_FALSE(overlap);
  EXPECT_EQ(others_done, 4);
}

}  // namespace
}  // namespace kelvaro::archiver
