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

// An archive opened for reading, with its layout as salvaged.
struct OpenedArchive {
  std::unique_ptr<platform::ArchiveFile> file;
  std::unique_ptr<ArchiveBytes> bytes;
  pak::ArchiveLayout layout;
  bool damaged = false;  // some damage was found and named
};

// The damage found in the layout, one line each on the error stream.
bool ReportDamage(const CommandContext& context, const std::string& path,
                  const pak::ArchiveLayout& layout, std::uint64_t size) {
  for (const pak::Damage& damage : layout.damages) {
    Refuse(
        context, path,
        pak::DescribeDamage(damage) +
            (damage.resumed_at >= size
                 ? "; no member found after it"
                 : "; read on at offset " + std::to_string(damage.resumed_at)));
  }
  return !layout.damages.empty();
}

// Opens the archive and reads its layout, going on past damage, which is
// named; refuses it on the error stream when it cannot be read at all.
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
  if (!ReadLayoutOf(*archive.bytes, archive.layout, error,
                    pak::ReadMode::kSalvage)) {
    Refuse(context, path, error);
    return false;
  }
  archive.damaged =
      ReportDamage(context, path, archive.layout, archive.file->size());
  return true;
}

// "member NAME", or where it lies for a member without a name.
std::string MemberCalled(const pak::MemberEntry& entry) {
  if (entry.header.name.empty()) {
    return "the member at offset " + std::to_string(entry.header_offset);
  }
  return "member " + Printable(entry.header.name);
}

// The members whose header has no proper name, named as damage; true if
// there was one.
bool ReportDamagedNames(const CommandContext& context, const std::string& path,
                        const pak::ArchiveLayout& layout,
                        std::span<const std::size_t> picked) {
  bool any = false;
  for (std::size_t index : picked) {
    const pak::MemberEntry& entry = layout.members[index];
    if (!entry.name_damaged) continue;
    Refuse(context, path,
           MemberCalled(entry) + ": damaged: no proper name in its header (" +
               (entry.header.name.empty() ? "an empty name" : "no NUL") + ")");
    any = true;
  }
  return any;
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
      : target_(target), layout_(layout), overwrite_(overwrite) {
    for (const pak::ExtendedRecord& record : layout.records) {
      if (record.type == static_cast<std::uint8_t>(pak::RecordType::kPath) &&
          record.member != 0) {
        paths_.emplace(record.member - 1, &record);  // the first one counts
      }
    }
  }

  // Makes every subdirectory of the archive, the empty ones too; false
  // after naming those that could not be made.
  bool MakeDirectories(const CommandContext& context, const std::string& path) {
    bool every_one = true;
    for (const pak::DirectoryEntry& entry : layout_.directories) {
      std::string problem;
      std::vector<std::unique_ptr<platform::ExtractionDirectory>> chain;
      if (!Descend(entry.path, chain, problem)) {
        Refuse(context, path,
               "subdirectory " + Printable(entry.path) + ": " + problem);
        every_one = false;
      }
    }
    return every_one;
  }

  // Creates the member's file; false with the reason when it is refused.
  // `renamed` tells the name it was given when that is not its own.
  bool Extract(std::size_t index, const DecodedMember& member,
               std::string& problem, std::string& renamed) {
    const pak::MemberEntry& entry = layout_.members[index];
    const pak::MemberHeader& header = entry.header;
    const std::string name = SafeFileName(header.name);
    if (name != header.name || entry.name_damaged) renamed = name;
    // The directories from the target down, each opened from the one
    // above it: its subdirectories, then those of its path record.
    std::vector<std::unique_ptr<platform::ExtractionDirectory>> chain;
    if (!Descend(entry.directory, chain, problem)) return false;
    if (const auto path = paths_.find(index); path != paths_.end()) {
      const std::string_view record(
          reinterpret_cast<const char*>(path->second->data.data()),
          path->second->data.size());
      if (!Descend(record, chain, problem)) return false;
    }
    platform::ExtractionDirectory* directory =
        chain.empty() ? &target_ : chain.back().get();
    if (overwrite_) {
      return directory->ReplaceFile(name, member.data, header.date, header.time,
                                    &problem);
    }
    return directory->CreateFile(name, member.data, header.date, header.time,
                                 &problem);
  }

 private:
  // Opens (making them) the directories that `path` names below the one
  // at the end of `chain` (the target when it is empty).
  bool Descend(
      std::string_view path,
      std::vector<std::unique_ptr<platform::ExtractionDirectory>>& chain,
      std::string& problem) {
    const auto directories = PathRecordDirectories(std::span(
        reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
    if (!directories) {
      problem = "its path " + Printable(path) +
                " leads outside the target directory; not extracted";
      return false;
    }
    for (const std::string& name : *directories) {
      platform::ExtractionDirectory* above =
          chain.empty() ? &target_ : chain.back().get();
      chain.push_back(above->Subdirectory(name, &problem));
      if (!chain.back()) return false;
    }
    return true;
  }

  platform::ExtractionDirectory& target_;
  const pak::ArchiveLayout& layout_;
  const bool overwrite_;
  std::map<std::size_t, const pak::ExtendedRecord*> paths_;
};

}  // namespace

bool TestArchive(const CommandContext& context, const std::string& path,
                 MemberSelection& selection) {
  OpenedArchive archive;
  if (!OpenForReading(context, path, archive)) return false;
  const std::vector<std::size_t> picked = Picked(archive.layout, selection);
  std::size_t bad =
      ReportDamagedNames(context, path, archive.layout, picked) ? 1 : 0;
  if (archive.damaged) ++bad;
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
  const bool names_damaged =
      ReportDamagedNames(context, path, archive.layout, picked);
  return EveryPatternMatched(context, path, selection) && !archive.damaged &&
         !names_damaged;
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
  bool every_member = !archive.damaged;
  if (selection.all()) {
    every_member = extraction.MakeDirectories(context, path) && every_member;
  }
  const std::vector<std::size_t> picked = Picked(archive.layout, selection);
  DecodeInOrder(
      context, archive, picked, Data::kKept,
      [&](std::size_t index, DecodedMember& member) {
        const pak::MemberEntry& entry = archive.layout.members[index];
        std::string problem = member.problem;
        std::string renamed;
        const bool extracted =
            member.ok() && extraction.Extract(index, member, problem, renamed);
        if (!renamed.empty()) {
          Refuse(
              context, path,
              MemberCalled(entry) +
                  (entry.name_damaged
                       ? std::string(": damaged: no proper name in its header")
                       : std::string(": its name is no plain file name")) +
                  (extracted ? "; extracted as " : "; would be ") +
                  Printable(renamed));
          every_member = false;
        }
        if (extracted) return;
        if (member.ok()) problem = MemberCalled(entry) + ": " + problem;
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
  bool every_member =
      !ReportDamagedNames(context, path, archive.layout, picked) &&
      !archive.damaged;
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
