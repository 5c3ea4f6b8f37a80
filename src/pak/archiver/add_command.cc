/*
 * Builds a complete new archive from the members of an old one, if there is one, and a list of
 * files, and commits it only after it has been read back and compared. AddFiles drives an
 * Addition, whose steps run in a fixed order and share its fields: the files looked at and the old
 * layout give a plan, the plan gives the members to write, and the headers written are what the
 * check compares. The first step that fails leaves its reason in refusal_ and ends the run before
 * the commit.
 */
#include "pak/archiver/add_command.h"

#include <map>
#include <memory>
#include <optional>

#include "pak/archiver/archive_check.h"
#include "pak/archiver/convert_command.h"
#include "pak/archiver/dos_names.h"
#include "pak/archiver/member_form.h"
#include "pak/archiver/member_selection.h"
#include "pak/archiver/progress.h"
#include "pak/format/crc16.h"

namespace kelvaro::archiver {
namespace {

using ArchiveBytes = HostBytes<platform::ArchiveFile>;

// A file to add, as it was when first looked at.
struct FileToAdd {
  std::string path;
  std::string name;  // of its member
  // ReadFile refuses the file if its size is no longer this one.
  std::uint64_t size = 0;
};

// A member of the new archive: one of the old archive's, or a file's.
struct PlannedMember {
  // Exactly one of the two is set: old_index points into layout_.members, file_index into files_.
  std::optional<std::size_t> old_index;
  std::optional<std::size_t> file_index;
};

// Changes ASCII a to z only, whatever the locale, so that an old member "readme.txt" is found by a
// file whose member name is "README.TXT". Other bytes stay as they are.
std::string Upper(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return text;
}

// Keeps references to the context, path and file list, so these must outlive it. Good for one Run,
// since its lists and counts are not reset.
class Addition {
 public:
  Addition(const CommandContext& context, const std::string& path,
           const std::vector<std::string>& files)
      : context_(context), path_(path), paths_(files) {}

  // PlanMembers needs both files_ and layout_, and Check needs the headers_ that Write collects,
  // so the order cannot change.
  bool Run() {
    return LookAtFiles() && OpenArchive() && PlanMembers() && Write() &&
           Check() && Commit();
  }

  const std::string& refusal() const { return refusal_; }
  std::size_t added() const { return files_.size(); }
  std::size_t replaced() const { return replaced_; }
  std::uint64_t file_bytes() const { return file_bytes_; }
  std::uint64_t packed_bytes() const { return packed_bytes_; }
  // Valid only once Write has set replacement_; AddFiles asks for it after a successful Run.
  std::uint64_t archive_size() const { return replacement_->size(); }

 private:
  // Returns false so that a step can end with "return Refuse(...)" or "succeeded ||
  // Refuse(error)".
  bool Refuse(std::string reason) {
    refusal_ = std::move(reason);
    return false;
  }

  bool LookAtFiles() {
    std::map<std::string, std::string> path_of_name;
    for (const std::string& path : paths_) {
      std::string error;
      // Opened here only for its size and let go at the end of the round; the contents are read
      // later, member by member.
      const auto file = context_.host.OpenArchive(
          path, platform::ArchiveAccess::kRead, &error);
      if (!file)
        return Refuse(Printable(path) + ": " + error + "; nothing added");
      // The header's sizes are 32 bits wide: a file of 4294967295 bytes still passes, one byte
      // more does not.
      if (file->size() > UINT32_MAX) {
        return Refuse(Printable(path) +
                      ": larger than a member can be (4 GiB); nothing added");
      }
      const std::string name = DosNameOf(path);
      if (name.empty()) {
        return Refuse(Printable(path) +
                      ": no DOS name can be made of it; nothing added");
      }
      // A name already present keeps its first path, so the refusal can show both files. The same
      // path given twice is refused here too.
      const auto [taken, fresh] = path_of_name.emplace(name, path);
      if (!fresh) {
        return Refuse(Printable(taken->second) + " and " + Printable(path) +
                      " would both be the member " + name + "; nothing added");
      }
      files_.push_back({path, name, file->size()});
      file_bytes_ += file->size();
    }
    return true;
  }

  bool OpenArchive() {
    // archive_ stays null and layout_ empty, so the plan will hold files only and Write will
    // create the archive instead of replacing one.
    if (!context_.host.Exists(path_)) return true;  // a new archive
    std::string error;
    archive_ = context_.host.OpenArchive(
        path_, platform::ArchiveAccess::kReplace, &error);
    if (!archive_) return Refuse(error);
    bytes_ = std::make_unique<ArchiveBytes>(*archive_);
    if (!ReadLayoutOf(*bytes_, layout_, error)) return Refuse(error);
    return PlainPak(layout_, error) || Refuse(error);
  }

  // The old members in their places, a file taking the place of the member
  // of its name, the other files after them; the records of the members
  // replaced go with them.
  bool PlanMembers() {
    std::map<std::string, std::size_t> file_of_name;
    for (std::size_t index = 0; index < files_.size(); ++index) {
      file_of_name.emplace(files_[index].name, index);
    }
    std::vector<bool> placed(files_.size(), false);
    // Indexed by a record's member number, which counts from 1. Slot 0 stays false, so a record
    // with number 0 is kept.
    std::vector<bool> replaced_member(layout_.members.size() + 1, false);
    for (std::size_t index = 0; index < layout_.members.size(); ++index) {
      const auto file =
          file_of_name.find(Upper(layout_.members[index].header.name));
      // Each file replaces only the first member of its name. With old members A, B, A and a file
      // A, the plan is the file, B and the second A, and replaced_ is 1.
      if (file != file_of_name.end() && !placed[file->second]) {
        plan_.push_back({std::nullopt, file->second});
        placed[file->second] = true;
        replaced_member[index + 1] = true;
        ++replaced_;
      } else {
        plan_.push_back({index, std::nullopt});
      }
    }
    for (std::size_t index = 0; index < files_.size(); ++index) {
      if (!placed[index]) plan_.push_back({std::nullopt, index});
    }
    if (plan_.size() > UINT16_MAX && !layout_.records.empty()) {
      return Refuse("too many members for its extended records");
    }
    // Kept records need no renumbering: replacements stay in their member's place and new files go
    // to the end, so the other old members keep their numbers.
    for (const pak::ExtendedRecord& record : layout_.records) {
      if (!replaced_member[record.member]) records_.push_back(record);
    }
    return true;
  }

  // The bytes a member is reckoned to hold while it is made, added in 64 bits since two 32-bit
  // sizes can overflow. It also serves as the member's share of the progress total.
  std::uint64_t CostOf(const PlannedMember& member) const {
    if (member.old_index) {
      const pak::MemberHeader& header =
          layout_.members[*member.old_index].header;
      return std::uint64_t{header.packed_size} + header.original_size;
    }
    // The packed size is not known yet, so the file counts as large packed as unpacked: 1000 bytes
    // cost 2000.
    return 2 * files_[*member.file_index].size;
  }

  // The member's bytes in the new archive, or why there are none.
  struct Outcome {
    ConvertedMember member;
    std::string problem;
  };

  // Const, with failures returned in the Outcome instead of refusal_: the shared state changes
  // only where Write takes the results in order.
  Outcome Make(const PlannedMember& planned, unsigned threads) const {
    Outcome outcome;
    if (planned.old_index) {
      if (!CopyMember(layout_.members[*planned.old_index], *bytes_,
                      &outcome.member)) {
        outcome.problem = bytes_->error();
      }
      return outcome;
    }
    const FileToAdd& file = files_[*planned.file_index];
    pak::MemberHeader header;
    header.method = 2;
    header.name = file.name;
    const DecodedMember data = ReadFile(file, &header);
    if (!data.ok()) {
      outcome.problem = data.problem;
      return outcome;
    }
    header.crc = pak::Crc16(data.data);
    // The cast loses nothing, since LookAtFiles limited the size and ReadFile insisted on the same
    // one. ConvertMember is handed the member as unpacked: both sizes are equal and the same bytes
    // serve as packed and original data.
    header.original_size = static_cast<std::uint32_t>(data.data.size());
    header.packed_size = header.original_size;
    outcome.member = ConvertMember(header, data.data, data.data, threads);
    return outcome;
  }

  // The file's bytes as they are now; its stamp into `header` if given.
  DecodedMember ReadFile(const FileToAdd& file,
                         pak::MemberHeader* header) const {
    DecodedMember member;
    std::string error;
    const auto opened = context_.host.OpenArchive(
        file.path, platform::ArchiveAccess::kRead, &error);
    if (!opened) {
      member.problem = Printable(file.path) + ": " + error;
      return member;
    }
    // Keeps the buffer and the 32-bit sizes true to what was planned. A change that leaves the
    // size alone is not noticed here.
    if (opened->size() != file.size) {
      member.problem = Printable(file.path) + ": changed while being added";
      return member;
    }
    member.data.resize(static_cast<std::size_t>(file.size));
    if (!opened->ReadAt(0, member.data, &error)) {
      member.problem = Printable(file.path) + ": " + error;
      return member;
    }
    if (header != nullptr) {
      header->date = opened->stamp().date;
      header->time = opened->stamp().time;
    }
    return member;
  }

  // The name of planned member `index` for the progress line; "" past the
  // last.
  std::string WorkName(std::size_t index) const {
    if (index >= plan_.size()) return "";
    const PlannedMember& planned = plan_[index];
    return Printable(planned.old_index
                         ? layout_.members[*planned.old_index].header.name
                         : files_[*planned.file_index].name);
  }

  bool Write() {
    std::string error;
    replacement_ = archive_ ? archive_->StartReplacement(&error)
                            : context_.host.CreateArchive(path_, &error);
    if (!replacement_) return Refuse(error);
    std::vector<std::uint64_t> costs;
    std::uint64_t total = 0;
    for (const PlannedMember& planned : plan_) {
      costs.push_back(CostOf(planned));
      total += costs.back();
    }
    Progress progress(context_, Printable(path_), total);
    progress.Working(WorkName(0));
    const bool every_member = RunMembersInOrder<Outcome>(
        costs, LimitsFor(context_, costs),
        [&](std::size_t index, unsigned threads) {
          return Make(plan_[index], threads);
        },
        [&](std::size_t index, Outcome& outcome) {
          if (!outcome.problem.empty()) return Refuse(outcome.problem);
          progress.Advance(costs[index]);
          progress.Working(WorkName(index + 1));
          // Results arrive in plan order, so headers_[index] belongs to plan_[index], which Check
          // relies on. It is the header ConvertMember or CopyMember gave back, with the final
          // packed size.
          headers_.push_back(outcome.member.header);
          if (plan_[index].file_index) {
            packed_bytes_ += outcome.member.header.packed_size;
          }
          std::string append_error;
          return replacement_->Append(outcome.member.bytes, &append_error) ||
                 Refuse(append_error);
        });
    // The refusing callback has already set refusal_, so no second reason is given here.
    if (!every_member) return false;
    std::vector<std::uint8_t> end;
    pak::AppendEnd(records_, end);
    // The end follows the last member, and the flush comes before Check reads the archive back.
    return (replacement_->Append(end, &error) && replacement_->Flush(&error)) ||
           Refuse(error);
  }

  bool Check() {
    std::vector<std::uint64_t> costs;
    for (std::size_t index = 0; index < plan_.size(); ++index) {
      // The check holds the source and the new member together: a 1000-byte file packed to 400
      // costs 2000 + 400 + 1000 = 3400.
      costs.push_back(CostOf(plan_[index]) + headers_[index].packed_size +
                      headers_[index].original_size);
    }
    const std::string mismatch = CheckNewArchive(
        context_, *replacement_, headers_, records_, costs,
        [&](std::size_t index) {
          const PlannedMember& planned = plan_[index];
          if (planned.old_index) {
            return ReadAndDecode(*bytes_, layout_.members[*planned.old_index]);
          }
          // Reads the file from the disk again, so one rewritten since Make with other bytes of
          // the same size fails the comparison. Its stamp is not needed, hence no header.
          return ReadFile(files_[*planned.file_index], nullptr);
        });
    if (mismatch.empty()) return true;
    return Refuse("the new archive failed its check (" + mismatch +
                  "); left as it was");
  }

  bool Commit() {
    std::string error;
    return replacement_->Commit(&error) || Refuse(error);
  }

  const CommandContext& context_;
  const std::string& path_;
  const std::vector<std::string>& paths_;
  std::string refusal_;
  std::vector<FileToAdd> files_;
  std::uint64_t file_bytes_ = 0;
  std::uint64_t packed_bytes_ = 0;
  std::size_t replaced_ = 0;
  std::unique_ptr<platform::ArchiveFile> archive_;  // none for a new one
  // Built on *archive_ and declared after it, so it is destroyed first.
  std::unique_ptr<ArchiveBytes> bytes_;
  pak::ArchiveLayout layout_;
  std::vector<PlannedMember> plan_;
  std::vector<pak::MemberHeader> headers_;
  std::vector<pak::ExtendedRecord> records_;
  std::unique_ptr<platform::Replacement> replacement_;
};

}  // namespace

bool AddFiles(const CommandContext& context, const std::string& path,
              const std::vector<std::string>& files) {
  Addition addition(context, path, files);
  if (!addition.Run()) {
    Refuse(context, path, addition.refusal());
    return false;
  }
  // Replaced members are counted among the files added, as in "2 files added (1 replacing a
  // member)". The size change covers the added files only, the last figure the whole archive.
  if (context.summaries) {
    const std::size_t count = addition.added();
    context.out << Printable(path) << ": " << count
                << (count == 1 ? " file added" : " files added");
    if (addition.replaced() > 0) {
      context.out << " (" << addition.replaced() << " replacing "
                  << (addition.replaced() == 1 ? "a member" : "members") << ")";
    }
    context.out << ", "
                << SizeChange(addition.file_bytes(), addition.packed_bytes())
                << "; the archive has " << addition.archive_size()
                << " bytes\n";
  }
  return true;
}

}  // namespace kelvaro::archiver
