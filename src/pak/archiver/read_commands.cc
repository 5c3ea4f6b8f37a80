#include "pak/archiver/read_commands.h"

#include <map>
#include <memory>

#include "pak/archiver/extraction_names.h"
#include "pak/archiver/listing.h"
#include "pak/archiver/member_pipeline.h"
#include "pak/archiver/member_reading.h"

namespace kelvaro::archiver {
namespace {

using ArchiveBytes = HostBytes<platform::ArchiveFile>;

// An archive opened for reading, with its layout.
struct OpenedArchive {
  std::unique_ptr<platform::ArchiveFile> file;
  std::unique_ptr<ArchiveBytes> bytes;
  pak::ArchiveLayout layout;
};

// Opens the archive and reads its layout; refuses it on the error stream
// when either fails.
bool OpenForReading(const CommandContext& context, const std::string& path,
                    OpenedArchive& archive) {
  std::string error;
  archive.file =
      context.host.OpenArchive(path, platform::ArchiveAccess::kRead, &error);
  if (!archive.file) {
    Refuse(context, path, error);
    return false;
  }
  archive.bytes = std::make_unique<ArchiveBytes>(*archive.file);
  if (!ReadLayoutOf(*archive.bytes, archive.layout, error)) {
    Refuse(context, path, error);
    return false;
  }
  return true;
}

// Whether the decoded members handed on keep their original bytes.
enum class Data { kKept, kDropped };

// The members that the selection picks, in order.
std::vector<std::size_t> Picked(const pak::ArchiveLayout& layout,
                                MemberSelection& selection) {
  std::vector<std::size_t> picked;
  for (std::size_t index = 0; index < layout.members.size(); ++index) {
    if (selection.Picks(layout.members[index].header.name)) {
      picked.push_back(index);
    }
  }
  return picked;
}

// Names each pattern that picked no member; false if there was one.
bool EveryPatternMatched(const CommandContext& context, const std::string& path,
                         const MemberSelection& selection) {
  const std::vector<std::string> unmatched = selection.Unmatched();
  for (const std::string& pattern : unmatched) {
    Refuse(context, path, "no member matches " + Printable(pattern));
  }
  return unmatched.empty();
}

// Decodes the members picked on the cores at hand and hands them to `take`
// in order, with their index in the archive.
template <typename Take>
void DecodeInOrder(const CommandContext& context, const OpenedArchive& archive,
                   std::span<const std::size_t> picked, Data data, Take take) {
  const std::vector<std::uint64_t> all_costs = MemberCosts(archive.layout);
  std::vector<std::uint64_t> costs;
  for (std::size_t index : picked) costs.push_back(all_costs[index]);
  RunMembersInOrder<DecodedMember>(
      costs, LimitsFor(context, costs),
      [&](std::size_t turn, unsigned) {
        DecodedMember member =
            ReadAndDecode(*archive.bytes, archive.layout.members[picked[turn]]);
        member.packed = {};
        if (data == Data::kDropped) member.data = {};
        return member;
      },
      [&](std::size_t turn, DecodedMember& member) {
        take(picked[turn], member);
        return true;
      });
}

// Writes one decoded member into its place below the target.
class MemberExtraction {
 public:
  MemberExtraction(platform::ExtractionDirectory& target,
                   const pak::ArchiveLayout& layout, bool overwrite)
      : target_(target), overwrite_(overwrite) {
    for (const pak::ExtendedRecord& record : layout.records) {
      if (record.type == static_cast<std::uint8_t>(pak::RecordType::kPath) &&
          record.member != 0) {
        paths_.emplace(record.member - 1, &record);  // the first one counts
      }
    }
  }

  // Creates the member's file; false with the reason when it is refused.
  bool Extract(std::size_t index, const pak::MemberHeader& header,
               const DecodedMember& member, std::string& problem) {
    if (!IsPlainFileName(header.name)) {
      problem = "its name is no plain file name; not extracted";
      return false;
    }
    // The directories from the target down, each opened from the one
    // above it.
    std::vector<std::unique_ptr<platform::ExtractionDirectory>> chain;
    platform::ExtractionDirectory* directory = &target_;
    if (const auto path = paths_.find(index); path != paths_.end()) {
      const auto directories = PathRecordDirectories(path->second->data);
      if (!directories) {
        problem = "its path " + Printable(path->second->data) +
                  " leads outside the target directory; not extracted";
        return false;
      }
      for (const std::string& name : *directories) {
        chain.push_back(directory->Subdirectory(name, &problem));
        if (!chain.back()) return false;
        directory = chain.back().get();
      }
    }
    if (overwrite_) {
      return directory->ReplaceFile(header.name, member.data, header.date,
                                    header.time, &problem);
    }
    return directory->CreateFile(header.name, member.data, header.date,
                                 header.time, &problem);
  }

 private:
  platform::ExtractionDirectory& target_;
  const bool overwrite_;
  std::map<std::size_t, const pak::ExtendedRecord*> paths_;
};

}  // namespace

bool TestArchive(const CommandContext& context, const std::string& path,
                 MemberSelection& selection) {
  OpenedArchive archive;
  if (!OpenForReading(context, path, archive)) return false;
  const std::vector<std::size_t> picked = Picked(archive.layout, selection);
  std::size_t bad = 0;
  DecodeInOrder(context, archive, picked, Data::kDropped,
                [&](std::size_t, DecodedMember& member) {
                  if (member.ok()) return;
                  Refuse(context, path, member.problem);
                  ++bad;
                });
  const bool matched = EveryPatternMatched(context, path, selection);
  if (bad > 0 || !matched) return false;
  if (!context.quiet) {
    const std::size_t count = picked.size();
    context.out << path << ": " << count
                << (count == 1 ? " member" : " members")
                << " tested, no errors\n";
  }
  return true;
}

bool ListArchive(const CommandContext& context, const std::string& path,
                 MemberSelection& selection) {
  OpenedArchive archive;
  if (!OpenForReading(context, path, archive)) return false;
  const std::vector<std::size_t> picked = Picked(archive.layout, selection);
  context.out << "Archive: " << Printable(path) << '\n'
              << ListingText(archive.layout, picked);
  return EveryPatternMatched(context, path, selection);
}

bool ExtractArchive(const CommandContext& context, const std::string& path,
                    const ExtractOptions& options, MemberSelection& selection) {
  OpenedArchive archive;
  if (!OpenForReading(context, path, archive)) return false;
  std::string error;
  const std::unique_ptr<platform::ExtractionDirectory> target =
      options.make_directory
          ? context.host.MakeDirectory(options.directory, &error)
          : context.host.OpenDirectory(options.directory, &error);
  if (!target) {
    Refuse(context, options.directory, error);
    return false;
  }
  MemberExtraction extraction(*target, archive.layout, options.overwrite);
  const std::vector<std::size_t> picked = Picked(archive.layout, selection);
  bool every_member = true;
  DecodeInOrder(
      context, archive, picked, Data::kKept,
      [&](std::size_t index, DecodedMember& member) {
        const pak::MemberHeader& header = archive.layout.members[index].header;
        std::string problem = member.problem;
        if (member.ok() && extraction.Extract(index, header, member, problem)) {
          return;
        }
        if (member.ok()) problem = MemberPrefix(header) + problem;
        Refuse(context, path, problem);
        every_member = false;
      });
  return EveryPatternMatched(context, path, selection) && every_member;
}

bool PrintArchive(const CommandContext& context, const std::string& path,
                  MemberSelection& selection) {
  OpenedArchive archive;
  if (!OpenForReading(context, path, archive)) return false;
  const std::vector<std::size_t> picked = Picked(archive.layout, selection);
  bool every_member = true;
  DecodeInOrder(context, archive, picked, Data::kKept,
                [&](std::size_t, DecodedMember& member) {
                  if (!member.ok()) {
                    Refuse(context, path, member.problem);
                    every_member = false;
                    return;
                  }
                  context.out.write(
                      reinterpret_cast<const char*>(member.data.data()),
                      static_cast<std::streamsize>(member.data.size()));
                });
  context.out.flush();
  if (!context.out) {
    Refuse(context, path, "cannot write to the output");
    return false;
  }
  return EveryPatternMatched(context, path, selection) && every_member;
}

}  // namespace kelvaro::archiver
