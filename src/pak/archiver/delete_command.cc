/*
 * Deletes the picked members of an archive by building a replacement from the others, checking it
 * against the old archive and then committing it. The steps run in a fixed order and the first to
 * fail ends the run, since each reads fields that earlier ones filled. The kept members' old
 * indices tie the steps together: they decide what is copied, how records are renumbered and which
 * old member each new one is compared with.
 */
#include "pak/archiver/delete_command.h"

#include <memory>
#include <vector>

#include "pak/archiver/archive_check.h"
#include "pak/archiver/convert_command.h"
#include "pak/archiver/member_form.h"
#include "pak/archiver/member_reading.h"

namespace kelvaro::archiver {
namespace {

using ArchiveBytes = HostBytes<platform::ArchiveFile>;

class Deletion {
 public:
  Deletion(const CommandContext& context, const std::string& path,
           MemberSelection& selection)
      : context_(context), path_(path), selection_(selection) {}

  bool Run() { return Open() && Pick() && Write() && Check() && Commit(); }

  const std::string& refusal() const { return refusal_; }
  std::size_t deleted() const { return layout_.members.size() - kept_.size(); }
  // Both sizes go through pointers that an early refusal leaves null, so they may be asked for
  // only after Run has returned true.
  std::uint64_t old_size() const { return archive_->size(); }
  std::uint64_t new_size() const { return replacement_->size(); }

 private:
  // Returns false in every case, so that a step can store its reason and fail in one expression.
  bool Refuse(std::string reason) {
    refusal_ = std::move(reason);
    return false;
  }

  bool Open() {
    std::string error;
    archive_ = context_.host.OpenArchive(
        path_, platform::ArchiveAccess::kReplace, &error);
    if (!archive_) return Refuse(error);
    bytes_ = std::make_unique<ArchiveBytes>(*archive_);
    if (!ReadLayoutOf(*bytes_, layout_, error)) return Refuse(error);
    // Subdirectory entries and Spark headers are refused here, before a replacement is started.
    return PlainPak(layout_, error) || Refuse(error);
  }

  // The members kept, and their records numbered as they come to lie.
  bool Pick() {
    // Indexed by old member number, counted from 1; 0 marks a deleted member. With three members
    // and the second picked it becomes {0, 1, 0, 2}: a record of member 3 moves to 2, and one of
    // member 2 is dropped.
    std::vector<std::uint16_t> new_number(layout_.members.size() + 1, 0);
    for (std::size_t index = 0; index < layout_.members.size(); ++index) {
      if (selection_.Picks(layout_.members[index].header.name)) continue;
      kept_.push_back(index);
      new_number[index + 1] = static_cast<std::uint16_t>(kept_.size());
    }
    // One pattern without a match refuses the whole deletion, even when others matched.
    const std::vector<std::string> unmatched = selection_.Unmatched();
    if (!unmatched.empty()) {
      return Refuse("no member matches " + Printable(unmatched.front()) +
                    "; left as it is");
    }
    for (const pak::ExtendedRecord& record : layout_.records) {
      // A record with member 0 belongs to no member and stays; slot 0 is never written, so its
      // number remains 0.
      if (record.member != 0 && new_number[record.member] == 0) continue;
      records_.push_back(record);
      records_.back().member = new_number[record.member];
    }
    return true;
  }

  bool Write() {
    std::string error;
    replacement_ = archive_->StartReplacement(&error);
    if (!replacement_) return Refuse(error);
    ConvertedMember copied;
    for (std::size_t index : kept_) {
      if (!CopyMember(layout_.members[index], *bytes_, &copied)) {
        return Refuse(bytes_->error());
      }
      headers_.push_back(copied.header);
      if (!replacement_->Append(copied.bytes, &error)) return Refuse(error);
    }
    std::vector<std::uint8_t> end;
    pak::AppendEnd(records_, end);
    if (!replacement_->Append(end, &error) || !replacement_->Flush(&error)) {
      return Refuse(error);
    }
    return true;
  }

  bool Check() {
    std::vector<std::uint64_t> costs;
    for (std::size_t index : kept_) {
      const pak::MemberHeader& header = layout_.members[index].header;
      // Doubled because the old member and its copy are both read and decoded: 900 packed and 1900
      // original bytes cost 5600.
      costs.push_back(
          2 * (std::uint64_t{header.packed_size} + header.original_size));
    }
    const std::string mismatch = CheckNewArchive(
        context_, *replacement_, headers_, records_, costs,
        [&](std::size_t turn) {
          // The turn counts members of the new archive; with old members 0 and 2 kept, turn 1
          // reads old member 2.
          return ReadAndDecode(*bytes_, layout_.members[kept_[turn]]);
        });
    if (mismatch.empty()) return true;
    return Refuse("the new archive failed its check (" + mismatch +
                  "); left as it is");
  }

  bool Commit() {
    std::string error;
    return replacement_->Commit(&error) || Refuse(error);
  }

  const CommandContext& context_;
  const std::string& path_;
  MemberSelection& selection_;
  std::string refusal_;
  std::unique_ptr<platform::ArchiveFile> archive_;
  // Refers to the archive above, so it is declared after it and destroyed before it.
  std::unique_ptr<ArchiveBytes> bytes_;
  pak::ArchiveLayout layout_;
  std::vector<std::size_t> kept_;
  std::vector<pak::MemberHeader> headers_;
  std::vector<pak::ExtendedRecord> records_;
  // After the archive, so that it goes (if not committed) while the
  // archive it belongs to is still open.
  std::unique_ptr<platform::Replacement> replacement_;
};

}  // namespace

bool DeleteMembers(const CommandContext& context, const std::string& path,
                   MemberSelection& selection) {
  Deletion deletion(context, path, selection);
  if (!deletion.Run()) {
    Refuse(context, path, deletion.refusal());
    return false;
  }
  if (context.summaries) {
    const std::size_t count = deletion.deleted();
    context.out << Printable(path) << ": " << count
                << (count == 1 ? " member" : " members") << " deleted, "
                << SizeChange(deletion.old_size(), deletion.new_size()) << '\n';
  }
  return true;
}

}  // namespace kelvaro::archiver
