#include "pak/archiver/convert_command.h"

#include <memory>
#include <optional>
#include <vector>

#include "dos/terminal_text.h"
#include "pak/archiver/member_form.h"
#include "pak/archiver/member_pipeline.h"
#include "pak/archiver/member_reading.h"
#include "pak/archiver/new_archive_writer.h"

namespace kelvaro::archiver {
namespace {

using ArchiveBytes = HostBytes<platform::ArchiveFile>;
using ReplacementBytes = HostBytes<platform::Replacement>;

// One member's turn in the pipeline: its converted form, or why it has
// none.
struct MemberOutcome {
  ConvertedMember member;
  std::string problem;
};

class Conversion {
 public:
  enum class Outcome { kConverted, kAlreadyConverted, kRefused };

  Conversion(const CommandContext& context, const std::string& path)
      : context_(context), path_(path) {}

  Outcome Run() {
    if (!Open() || !KeepRecords() || !WriteNewArchive()) {
      return Outcome::kRefused;
    }
    if (already_converted_) return Outcome::kAlreadyConverted;
    if (!VerifyNewArchive() || !Commit()) return Outcome::kRefused;
    return Outcome::kConverted;
  }

  const std::string& refusal() const { return refusal_; }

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

  PipelineLimits Limits(std::span<const std::uint64_t> costs) const {
    return {context_.host.CoreCount(), MemoryBudget(costs)};
  }

  bool WriteNewArchive() {
    NewArchiveWriter writer(*archive_);
    const std::vector<std::uint64_t> costs = MemberCosts(layout_);
    const bool every_member = RunMembersInOrder<MemberOutcome>(
        costs, Limits(costs),
        [&](std::size_t index, unsigned threads) {
          return ConvertOne(index, threads);
        },
        [&](std::size_t, MemberOutcome& outcome) {
          if (!outcome.problem.empty()) return Refuse(outcome.problem);
          written_headers_.push_back(outcome.member.header);
          std::string error;
          if (!writer.Append(outcome.member.bytes, &error)) {
            return Refuse(error);
          }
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
    if (!replacement_->Flush(&error)) return Refuse(error);
    return true;
  }

  MemberOutcome ConvertOne(std::size_t index, unsigned threads) const {
    const pak::MemberEntry& entry = layout_.members[index];
    const DecodedMember decoded = ReadAndDecode(*archive_bytes_, entry);
    if (!decoded.ok()) return {{}, decoded.problem};
    return {ConvertMember(entry.header, decoded.packed, decoded.data, threads),
            {}};
  }

  // The new archive as written, read back: the same members with the
  // headers meant for them, the records kept, and every member decoding to
  // exactly the bytes of the old one.
  bool VerifyNewArchive() {
    const ReplacementBytes new_bytes(*replacement_);
    pak::ArchiveLayout written;
    std::string problem;
    if (!ReadLayoutOf(new_bytes, written, problem)) {
      return RefuseUnverified("the new archive: " + problem);
    }
    if (!SameShape(written)) {
      return RefuseUnverified("the new archive's headers are not those meant");
    }
    std::vector<std::uint64_t> costs = MemberCosts(layout_);
    for (std::size_t index = 0; index < costs.size(); ++index) {
      costs[index] += costs[index] + written.members[index].header.packed_size;
    }
    return RunMembersInOrder<std::string>(
        costs, Limits(costs),
        [&](std::size_t index, unsigned) {
          return CompareMember(new_bytes, written.members[index],
                               layout_.members[index]);
        },
        [&](std::size_t, std::string& mismatch) {
          return mismatch.empty() || RefuseUnverified(mismatch);
        });
  }

  bool SameShape(const pak::ArchiveLayout& written) const {
    if (written.members.size() != written_headers_.size() ||
        !written.has_trailer || written.records != kept_records_) {
      return false;
    }
    for (std::size_t index = 0; index < written_headers_.size(); ++index) {
      if (!(written.members[index].header == written_headers_[index])) {
        return false;
      }
    }
    return true;
  }

  std::string CompareMember(const ReplacementBytes& new_bytes,
                            const pak::MemberEntry& written,
                            const pak::MemberEntry& old) const {
    const DecodedMember fresh = ReadAndDecode(new_bytes, written);
    if (!fresh.ok()) return fresh.problem;
    const DecodedMember original = ReadAndDecode(*archive_bytes_, old);
    if (!original.ok()) return original.problem;
    if (fresh.data != original.data) {
      return MemberPrefix(old.header) + "decodes to other bytes than before";
    }
    return "";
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
  bool already_converted_ = false;
  // Declared after the archive, so that it is removed (if not committed)
  // while the archive it belongs to is still open.
  std::unique_ptr<platform::Replacement> replacement_;
};

}  // namespace

bool ConvertArchive(const CommandContext& context, const std::string& path) {
  Conversion conversion(context, path);
  switch (conversion.Run()) {
    case Conversion::Outcome::kConverted:
      return true;
    case Conversion::Outcome::kAlreadyConverted:
      context.out << platform::EscapedForTerminal(path)
                  << ": already converted; left as it is\n";
      return true;
    case Conversion::Outcome::kRefused:
      break;
  }
  Refuse(context, path, conversion.refusal());
  return false;
}

}  // namespace kelvaro::archiver
