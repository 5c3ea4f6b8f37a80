#include "pak/archiver/convert_command.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "pak/archiver/archive_check.h"
#include "pak/archiver/member_form.h"
#include "pak/archiver/member_pipeline.h"
#include "pak/archiver/member_reading.h"
#include "pak/archiver/new_archive_writer.h"
#include "pak/archiver/progress.h"

namespace kelvaro::archiver {
namespace {

using ArchiveBytes = HostBytes<platform::ArchiveFile>;

// One member's turn in the pipeline: its converted form, or why it has
// none.
struct MemberOutcome {
  ConvertedMember member;
  std::vector<std::uint8_t> data;  // the member's original bytes
  std::string problem;
};

class Conversion {
 public:
  enum class Outcome { kConverted, kAlreadyConverted, kRefused };

  Conversion(const CommandContext& context, const std::string& path)
      : context_(context), path_(path) {}

  Outcome Run() {
    if (!Open() || !KeepRecords() || !CheckHeaders() || !PathsOfDirectories() ||
        !WriteNewArchive()) {
      return Outcome::kRefused;
    }
    if (already_converted_) return Outcome::kAlreadyConverted;
    if (!VerifyNewArchive() || !Commit()) return Outcome::kRefused;
    return Outcome::kConverted;
  }

  const std::string& refusal() const { return refusal_; }
  std::vector<std::string> notes() const {
    return archive_ ? archive_->Notes() : std::vector<std::string>{};
  }
  std::uint64_t old_size() const { return archive_->size(); }
  std::uint64_t new_size() const { return new_size_; }
  std::size_t member_count() const { return layout_.members.size(); }
  std::uint64_t bytes_dropped() const { return layout_.bytes_after_end; }
  std::uint64_t link_count() const { return archive_->link_count(); }

 private:
  bool Refuse(std::string reason) {
    refusal_ = std::move(reason);
    return false;
  }

  bool Open() {
    std::string error;
    archive_ = context_.host.OpenArchive(
        path_, platform::ArchiveAccess::kReplace, &error);
    if (!archive_) return Refuse(error);
    archive_bytes_ = std::make_unique<ArchiveBytes>(*archive_);
    std::string problem;
    if (!ReadLayoutOf(*archive_bytes_, layout_, problem)) {
      return Refuse(problem);
    }
    return true;
  }

  // Remarks and paths go into the new archive; a record of any other kind
  // (a security envelope vouches for the old bytes) could not be kept true,
  // and the archive is not converted rather than lose it.
  bool KeepRecords() {
    for (const pak::ExtendedRecord& record : layout_.records) {
      const auto type = static_cast<pak::RecordType>(record.type);
      if (type != pak::RecordType::kRemark && type != pak::RecordType::kPath) {
        return Refuse(
            "the extended record at offset " + std::to_string(record.offset) +
            (type == pak::RecordType::kSecurityEnvelope
                 ? " is a security envelope, which the new archive would lose"
                 : " is of an unknown type " + std::to_string(record.type) +
                       ", which the new archive would lose"));
      }
      kept_records_.push_back(record);
    }
    return true;
  }

  // A Spark header holds a RISC OS file's load and execution addresses and
  // attributes, which a PAK member header has no room for.
  bool CheckHeaders() {
    for (const pak::MemberEntry& entry : layout_.members) {
      if (entry.spark) {
        return Refuse(MemberPrefix(entry.header) +
                      "has a Spark header, whose RISC OS addresses and "
                      "attributes a PAK archive cannot hold; left as it is");
      }
    }
    for (const pak::DirectoryEntry& entry : layout_.directories) {
      if (entry.spark) {
        return Refuse("the subdirectory " + Printable(entry.path) +
                      " is a Spark archive, whose RISC OS addresses and "
                      "attributes a PAK archive cannot hold; left as it is");
      }
    }
    return true;
  }

  // The members inside subdirectory entries get path records instead,
  // which PAK archives hold; an empty subdirectory has no member to carry
  // its path, and the archive is not converted rather than lose it.
  bool PathsOfDirectories() {
    for (const pak::DirectoryEntry& entry : layout_.directories) {
      const bool holds_a_member =
          std::any_of(layout_.members.begin(), layout_.members.end(),
                      [&](const pak::MemberEntry& member) {
                        return member.directory.starts_with(entry.path);
                      });
      if (!holds_a_member) {
        return Refuse("the subdirectory " + Printable(entry.path) +
                      " holds no member, and a PAK archive cannot hold an "
                      "empty directory; left as it is");
      }
    }
    for (std::size_t index = 0; index < layout_.members.size(); ++index) {
      const pak::MemberEntry& member = layout_.members[index];
      if (member.directory.empty()) continue;
      if (index >= UINT16_MAX) {
        return Refuse("too many members for path records; left as it is");
      }
      const auto number = static_cast<std::uint16_t>(index + 1);
      const bool has_path = std::any_of(
          kept_records_.begin(), kept_records_.end(),
          [&](const pak::ExtendedRecord& record) {
            return record.member == number &&
                   record.type ==
                       static_cast<std::uint8_t>(pak::RecordType::kPath);
          });
      if (has_path) {
        return Refuse(MemberPrefix(member.header) +
                      "lies in a subdirectory and has a path record too; "
                      "left as it is");
      }
      pak::ExtendedRecord path;
      path.type = static_cast<std::uint8_t>(pak::RecordType::kPath);
      path.member = number;
      path.data.assign(member.directory.begin(), member.directory.end());
      kept_records_.push_back(std::move(path));
    }
    return true;
  }

  PipelineLimits Limits(std::span<const std::uint64_t> costs) const {
    return LimitsFor(context_, costs);
  }

  bool WriteNewArchive() {
    NewArchiveWriter writer(*archive_);
    const std::vector<std::uint64_t> costs = MemberCosts(layout_);
    std::uint64_t total = 0;
    for (const pak::MemberEntry& entry : layout_.members) {
      total += entry.header.original_size;
    }
    kept_.resize(layout_.members.size());
    Progress progress(context_, Printable(path_), total);
    if (!layout_.members.empty()) {
      progress.Working(Printable(layout_.members[0].header.name));
    }
    const bool every_member = RunMembersInOrder<MemberOutcome>(
        costs, Limits(costs),
        [&](std::size_t index, unsigned threads) {
          return ConvertOne(index, threads);
        },
        [&](std::size_t index, MemberOutcome& outcome) {
          if (!outcome.problem.empty()) return Refuse(outcome.problem);
          progress.Advance(layout_.members[index].header.original_size);
          if (index + 1 < layout_.members.size()) {
            progress.Working(Printable(layout_.members[index + 1].header.name));
          }
          written_headers_.push_back(outcome.member.header);
          std::string error;
          if (!writer.Append(outcome.member.bytes, &error)) {
            return Refuse(error);
          }
          Keep(index, std::move(outcome.data));
          return true;
        });
    if (!every_member) return false;
    std::vector<std::uint8_t> end;
    pak::AppendEnd(kept_records_, end);
    std::string error;
    if (!writer.Append(end, &error) || !writer.Finish(&error)) {
      return Refuse(error);
    }
    already_converted_ = writer.same_as_archive();
    if (already_converted_) return true;
    replacement_ = writer.TakeReplacement();
    new_size_ = replacement_->size();
    if (!replacement_->Flush(&error)) return Refuse(error);
    return true;
  }

  MemberOutcome ConvertOne(std::size_t index, unsigned threads) const {
    const pak::MemberEntry& entry = layout_.members[index];
    DecodedMember decoded = ReadAndDecode(*archive_bytes_, entry);
    if (!decoded.ok()) return {{}, {}, decoded.problem};
    ConvertedMember member =
        ConvertMember(entry.header, decoded.packed, decoded.data, threads);
    return {std::move(member), std::move(decoded.data), {}};
  }

  // The member's original bytes, kept for the check while they fit in the
  // budget, so that it need not decode the old member again.
  void Keep(std::size_t index, std::vector<std::uint8_t> data) {
    if (data.size() > context_.kept_budget - kept_bytes_) return;
    kept_bytes_ += data.size();
    kept_[index] = std::move(data);
  }

  // The new archive as written, read back: the same members with the
  // headers meant for them, the records kept, and every member decoding to
  // exactly the bytes of the old one.
  bool VerifyNewArchive() {
    // The new member read and decoded, and the old one too where its bytes
    // were not kept.
    std::vector<std::uint64_t> costs = MemberCosts(layout_);
    for (std::size_t index = 0; index < costs.size(); ++index) {
      const std::uint64_t fresh =
          std::uint64_t{written_headers_[index].packed_size} +
          written_headers_[index].original_size;
      costs[index] = fresh + (kept_[index] ? 0 : costs[index]);
    }
    const std::string mismatch = CheckNewArchive(
        context_, *replacement_, written_headers_, kept_records_, costs,
        [&](std::size_t index) -> MeantBytes {
          if (kept_[index]) return MeantBytes(*kept_[index]);
          return ReadAndDecode(*archive_bytes_, layout_.members[index]);
        });
    return mismatch.empty() || RefuseUnverified(mismatch);
  }

  bool RefuseUnverified(const std::string& why) {
    return Refuse("the new archive failed its check (" + why +
                  "); left as it is");
  }

  bool Commit() {
    std::string error;
    if (!replacement_->Commit(&error)) return Refuse(error);
    return true;
  }

  const CommandContext& context_;
  const std::string& path_;
  std::string refusal_;
  std::unique_ptr<platform::ArchiveFile> archive_;
  std::unique_ptr<ArchiveBytes> archive_bytes_;
  pak::ArchiveLayout layout_;
  std::vector<pak::ExtendedRecord> kept_records_;
  std::vector<pak::MemberHeader> written_headers_;
  // For each member, its original bytes when kept for the check.
  std::vector<std::optional<std::vector<std::uint8_t>>> kept_;
  std::uint64_t kept_bytes_ = 0;
  bool already_converted_ = false;
  std::uint64_t new_size_ = 0;
  // Declared after the archive, so that it is removed (if not committed)
  // while the archive it belongs to is still open.
  std::unique_ptr<platform::Replacement> replacement_;
};

void ReportConverted(const CommandContext& context, const std::string& path,
                     const Conversion& conversion) {
  if (context.summaries) {
    const std::size_t count = conversion.member_count();
    context.out << Printable(path) << ": " << count
                << (count == 1 ? " member, " : " members, ")
                << SizeChange(conversion.old_size(), conversion.new_size());
    if (conversion.bytes_dropped() > 0) {
      context.out << "; dropped the " << conversion.bytes_dropped()
                  << " bytes after the end marker, no part of the archive";
    }
    context.out << '\n';
  }
  // The new archive is a new file: only the name it was found by leads to
  // it, and the file's other names keep the old one.
  if (const std::uint64_t links = conversion.link_count(); links > 1) {
    const std::uint64_t others = links - 1;
    Refuse(context, path,
           "note: " + std::to_string(others) +
               (others == 1 ? " other name of the file keeps"
                            : " other names of the file keep") +
               " the old archive");
  }
}

}  // namespace

bool PlainPak(const pak::ArchiveLayout& layout, std::string& why) {
  const bool spark =
      std::any_of(layout.members.begin(), layout.members.end(),
                  [](const pak::MemberEntry& entry) { return entry.spark; });
  if (!layout.directories.empty() || spark) {
    why = std::string("holds ") +
          (spark ? "Spark headers" : "subdirectory entries") +
          ", which only C writes anew (as path records, where it can); left "
          "as it is";
    return false;
  }
  return true;
}

bool ConvertArchive(const CommandContext& context, const std::string& path) {
  Conversion conversion(context, path);
  const Conversion::Outcome outcome = conversion.Run();
  for (const std::string& note : conversion.notes()) {
    Note(context, path, note);
  }
  switch (outcome) {
    case Conversion::Outcome::kConverted:
      ReportConverted(context, path, conversion);
      return true;
    case Conversion::Outcome::kAlreadyConverted:
      if (!context.quiet) {
        context.out << Printable(path)
                    << ": already converted; left as it is\n";
      }
      return true;
    case Conversion::Outcome::kRefused:
      break;
  }
  Refuse(context, path, conversion.refusal());
  return false;
}

}  // namespace kelvaro::archiver
