/*
 * Keeps a tree of shared nodes in memory and answers host file operations from it with errno
 * values, 0 meaning success. Tests build and inspect the tree by absolute path, through
 * MakeParents and Walk; the host operations start from a handle, whose id HandleOf turns into a
 * node, and look up one name with Child. Operations that can be made to fail ask Injected before
 * doing their work. Mistakes of the test itself, such as a path that is not there or a handle
 * closed twice, become test failures instead of errno values. Permission bits are stored and
 * reported but do not stop an operation.
 */
#include "support/in_memory_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace kelvaro::testing {

using platform::FileAccess;
using platform::HostDirectory;
using platform::HostFile;
using platform::HostFileType;
using platform::HostStatus;
using platform::HostTime;

// A node does not know its own name: names stand in the entries of the directory, so two hard
// links are two entries that share one node. An open handle shares the node too and keeps it alive
// after its name is gone.
struct InMemoryHost::Node {
  HostFileType type = HostFileType::kRegularFile;
  std::uint32_t permissions = 0644;
  std::string content;      // of a regular file
  std::string link_target;  // of a symbolic link
  std::int64_t modified = kDefaultTime;
  std::int64_t modified_nanoseconds = 0;
  // A number from the running count of changes, not a time; StatusOf turns it into one.
  std::int64_t changed = 0;
  std::uint64_t inode = 0;
  std::map<std::string, std::string> attributes;
  // Of a directory, in the order they came: the host's own order.
  std::vector<std::pair<std::string, NodePointer>> entries;
  // Weak because the parent already owns this node through its entries; a shared pointer back
  // would form a cycle and neither would be freed.
  std::weak_ptr<Node> parent;  // of a directory
};

namespace {

// Empty parts vanish, so "/c//UTIL/" gives "c" and "UTIL"; "." and ".." are kept for the caller to
// handle.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  // The added slash ends the last part, which would otherwise never be pushed.
  for (const char c : path + "/") {
    if (c != '/') {
      part += c;
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  return parts;
}

// Links followed one after the other before a walk gives up, as the host
// does.
constexpr int kMostLinksFollowed = 40;

}  // namespace

InMemoryHost::InMemoryHost() : root_(NewNode(HostFileType::kDirectory, 0)) {
  root_->permissions = 0755;
}

// A handle still open at this point fails the test, so directories and files must be closed before
// the host is destroyed.
InMemoryHost::~InMemoryHost() {
  const std::lock_guard lock(mutex_);
  EXPECT_TRUE(handles_.empty()) << handles_.size() << " handles left open";
}

// The new node is not in the tree yet: the caller adds it to a directory's entries and, for a
// directory, also sets its parent.
InMemoryHost::NodePointer InMemoryHost::NewNode(HostFileType type,
                                                std::int64_t modified) {
  auto node = std::make_shared<Node>();
  node->type = type;
  node->permissions = type == HostFileType::kDirectory      ? 0755
                      : type == HostFileType::kSymbolicLink ? 0777
                                                            : 0644;
  node->modified = modified;
  node->inode = next_inode_++;
  Touch(*node);
  return node;
}

// A count is used in place of a clock, so two changes in quick succession can still be told apart
// by their change times.
void InMemoryHost::Touch(Node& node) { node.changed = ++changes_; }

// Gives null when no entry has the name. Nodes other than directories have no entries, so they
// give null as well. The comparison is exact, upper and lower case being different.
InMemoryHost::NodePointer InMemoryHost::Child(const Node& directory,
                                              const std::string& name) const {
  for (const auto& [entry_name, node] : directory.entries) {
    if (entry_name == name) return node;
  }
  return nullptr;
}

// Works through a stack of names still to be resolved. Links in the middle of the path are
// followed in any case, the last one only on request. The result is set on success alone.
int InMemoryHost::Walk(const std::string& path, bool follow_last,
                       NodePointer* found) const {
  if (path.empty() || path.front() != '/') return ENOENT;
  std::vector<std::string> todo = Components(path);
  // Reversed so that the next name is at the back, where names are taken off and link targets are
  // put on cheaply.
  std::reverse(todo.begin(), todo.end());
  NodePointer current = root_;
  std::string current_path;
  int links_followed = 0;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    // Checked before "." and ".." are handled, so "/file/." gives ENOTDIR and not the file.
    if (current->type != HostFileType::kDirectory) return ENOTDIR;
    if (name == ".") continue;
    if (name == "..") {
      // The root has no parent, so ".." there stays at the root.
      if (NodePointer parent = current->parent.lock()) current = parent;
      current_path = current_path.substr(0, current_path.rfind('/'));
      continue;
    }
    NodePointer next = Child(*current, name);
    if (!next) return ENOENT;
    if (next->type == HostFileType::kSymbolicLink &&
        (!todo.empty() || follow_last)) {
      // The 40th link is still followed and the 41st gives ELOOP, which also ends a link that
      // points to itself.
      if (++links_followed > kMostLinksFollowed) return ELOOP;
      std::vector<std::string> target = Components(next->link_target);
      // An absolute target starts again from the root. A relative one goes on from the current
      // node, which is still the directory holding the link.
      if (!next->link_target.empty() && next->link_target.front() == '/') {
        current = root_;
        current_path.clear();
      }
      // The target's names go on top of those left over. For "/a/l/x" with l pointing to "../b",
      // the stack holds x, then b, then ".." at the back, so the walk goes up to the root and on
      // to "/b/x".
      todo.insert(todo.end(), target.rbegin(), target.rend());
      continue;
    }
    current = next;
    current_path += "/" + name;
  }
  *found = current;
  return 0;
}

// A last component that is a link is not followed, so the callers see and change the link itself.
// The failure does not stop the test, so they must still check for null.
InMemoryHost::NodePointer InMemoryHost::NodeAt(const std::string& path) const {
  NodePointer node;
  const int error = Walk(path, false, &node);
  if (error != 0)
    ADD_FAILURE() << "nothing at " << path << " (" << error << ")";
  return node;
}

// Makes each missing directory before the last name: "/c/UTIL/old.arc" makes "c" and "UTIL" and
// sets the leaf to "old.arc". Names are looked up directly, without Walk, so a link on the way
// counts as no directory. After a failure it still returns a directory, and the caller goes on
// with that.
InMemoryHost::NodePointer InMemoryHost::MakeParents(const std::string& path,
                                                    std::string* leaf) {
  std::vector<std::string> parts = Components(path);
  if (parts.empty()) {
    ADD_FAILURE() << "no name in " << path;
    return root_;
  }
  *leaf = parts.back();
  parts.pop_back();
  NodePointer current = root_;
  for (const std::string& part : parts) {
    NodePointer next = Child(*current, part);
    if (!next) {
      next = NewNode(HostFileType::kDirectory, kDefaultTime);
      // Walk and Status need this to answer "..".
      next->parent = current;
      current->entries.emplace_back(part, next);
      Touch(*current);
    }
    if (next->type != HostFileType::kDirectory) {
      ADD_FAILURE() << part << " of " << path << " is no directory";
      return current;
    }
    current = next;
  }
  return current;
}

void InMemoryHost::MakeDirectory(const std::string& path,
                                 std::int64_t modified) {
  const std::lock_guard lock(mutex_);
  std::string leaf;
  NodePointer parent = MakeParents(path, &leaf);
  // An existing directory keeps its contents and its time; the given time is used only for a new
  // one.
  if (NodePointer existing = Child(*parent, leaf)) {
    EXPECT_EQ(existing->type, HostFileType::kDirectory) << path;
    return;
  }
  NodePointer directory = NewNode(HostFileType::kDirectory, modified);
  directory->parent = parent;
  parent->entries.emplace_back(leaf, directory);
  Touch(*parent);
}

void InMemoryHost::WriteFile(const std::string& path, std::string content,
                             std::int64_t modified) {
  const std::lock_guard lock(mutex_);
  std::string leaf;
  NodePointer parent = MakeParents(path, &leaf);
  NodePointer file = Child(*parent, leaf);
  // An existing node is filled anew and not replaced, so open handles and other hard links see the
  // new bytes, and its permissions and attributes stay. The directory's change time moves only
  // when a name is added.
  if (!file) {
    file = NewNode(HostFileType::kRegularFile, modified);
    parent->entries.emplace_back(leaf, file);
    Touch(*parent);
  }
  EXPECT_EQ(file->type, HostFileType::kRegularFile) << path;
  file->content = std::move(content);
  file->modified = modified;
  // Clears what SetExactModificationTime may have left, since the time given here is in whole
  // seconds.
  file->modified_nanoseconds = 0;
  Touch(*file);
}

void InMemoryHost::SetExactModificationTime(const std::string& path,
                                            HostTime time) {
  const std::lock_guard lock(mutex_);
  NodePointer node = NodeAt(path);
  if (!node) return;
  node->modified = time.seconds;
  node->modified_nanoseconds = time.nanoseconds;
  Touch(*node);
}

HostTime InMemoryHost::ExactModificationTime(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  NodePointer node = NodeAt(path);
  return node ? HostTime{node->modified, node->modified_nanoseconds}
              : HostTime{};
}

// The target is stored as it is given and not looked up until a walk meets it, so it may name
// something that does not exist or is made later.
void InMemoryHost::MakeSymbolicLink(const std::string& path,
                                    std::string target) {
  const std::lock_guard lock(mutex_);
  std::string leaf;
  NodePointer parent = MakeParents(path, &leaf);
  NodePointer link = NewNode(HostFileType::kSymbolicLink, kDefaultTime);
  link->link_target = std::move(target);
  parent->entries.emplace_back(leaf, link);
  Touch(*parent);
}

void InMemoryHost::MakeSpecialFile(const std::string& path) {
  const std::lock_guard lock(mutex_);
  std::string leaf;
  NodePointer parent = MakeParents(path, &leaf);
  parent->entries.emplace_back(leaf,
                               NewNode(HostFileType::kOther, kDefaultTime));
  Touch(*parent);
}

void InMemoryHost::ChangePermissions(const std::string& path,
                                     std::uint32_t permissions) {
  const std::lock_guard lock(mutex_);
  if (NodePointer node = NodeAt(path)) {
    // Keeps the permission, set-id and sticky bits and drops the file type bits: 0100644 becomes
    // 0644.
    node->permissions = permissions & 07777;
    Touch(*node);
  }
}

void InMemoryHost::SetExtendedAttribute(const std::string& path,
                                        const std::string& name,
                                        std::string value) {
  const std::lock_guard lock(mutex_);
  if (NodePointer node = NodeAt(path)) {
    node->attributes[name] = std::move(value);
    Touch(*node);
  }
}

void InMemoryHost::Remove(const std::string& path) {
  const std::lock_guard lock(mutex_);
  const std::size_t slash = path.find_last_of('/');
  const std::string leaf = path.substr(slash + 1);
  // For "/c" the part before the slash is empty, which Walk would refuse, so the root is named
  // outright. For "/c/UTIL" the parent is "/c" and the leaf "UTIL".
  NodePointer parent = NodeAt(slash == 0 ? "/" : path.substr(0, slash));
  if (!parent) return;
  auto& entries = parent->entries;
  const auto found =
      std::find_if(entries.begin(), entries.end(),
                   [&](const auto& entry) { return entry.first == leaf; });
  if (found == entries.end()) {
    ADD_FAILURE() << "nothing to remove at " << path;
    return;
  }
  // Drops the tree's hold on the node. What no handle or other hard link shares is freed, along
  // with everything below it.
  entries.erase(found);
  Touch(*parent);
}

// Faults add up and stay for the life of the host; there is no way to take one back.
void InMemoryHost::Fail(HostOperation operation, std::string path_part,
                        int error) {
  const std::lock_guard lock(mutex_);
  faults_.push_back({operation, std::move(path_part), error});
}

// The first fault that fits decides, in the order they were set. The text may match anywhere:
// "/c/UTIL" also hits "/c/UTIL2/x", and an empty text hits every path.
int InMemoryHost::Injected(HostOperation operation,
                           const std::string& path) const {
  for (const Fault& fault : faults_) {
    if (fault.operation == operation &&
        path.find(fault.path_part) != std::string::npos) {
      return fault.error;
    }
  }
  return 0;
}

// Calls Walk directly and not NodeAt, so a missing path gives false without failing the test. A
// link whose target is missing still exists.
bool InMemoryHost::Exists(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  NodePointer node;
  return Walk(path, false, &node) == 0;
}

// Empty for a directory or a link as well, since only regular files are given content.
std::string InMemoryHost::Content(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  NodePointer node = NodeAt(path);
  return node ? node->content : "";
}

std::int64_t InMemoryHost::ModificationTime(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  NodePointer node = NodeAt(path);
  return node ? node->modified : 0;
}

std::uint32_t InMemoryHost::Permissions(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  NodePointer node = NodeAt(path);
  return node ? node->permissions : 0;
}

// A missing attribute is an ordinary answer, only a missing path fails the test. Attributes set
// earlier can still be read here after DropExtendedAttributes, which affects the host operations
// only.
std::optional<std::string> InMemoryHost::ExtendedAttribute(
    const std::string& path, const std::string& name) const {
  const std::lock_guard lock(mutex_);
  NodePointer node = NodeAt(path);
  if (!node) return std::nullopt;
  const auto found = node->attributes.find(name);
  if (found == node->attributes.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> InMemoryHost::Names(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  if (NodePointer node = NodeAt(path)) {
    for (const auto& entry : node->entries) names.push_back(entry.first);
  }
  return names;
}

// The reference stays good while other handles are opened and closed, as a map does not move its
// elements, but ends when this handle is closed.
const InMemoryHost::Opened& InMemoryHost::HandleOf(int id) const {
  const auto found = handles_.find(id);
  if (found == handles_.end()) {
    ADD_FAILURE() << "handle " << id << " is not open";
    static const Opened kNone{std::make_shared<Node>(), "/"};
    return kNone;
  }
  return found->second;
}

// Built from the path the directory was opened by, so a later rename does not change which faults
// apply to an open handle.
std::string InMemoryHost::EntryPath(const HostDirectory& directory,
                                    const std::string& name) const {
  return HandleOf(directory.id()).path + "/" + name;
}

// The fault comes first, so it is reported even for a name that does not exist. A link is returned
// as itself, and "." and ".." get no special treatment here.
int InMemoryHost::Find(HostOperation operation, const HostDirectory& directory,
                       const std::string& name, NodePointer* node) const {
  if (const int error = Injected(operation, EntryPath(directory, name))) {
    return error;
  }
  *node = Child(*HandleOf(directory.id()).node, name);
  return *node ? 0 : ENOENT;
}

template <typename Handle>
int InMemoryHost::Open(NodePointer node, std::string path, Handle* handle) {
  // Directories and files draw on the same numbers, and a number is not used again, so HandleOf
  // and Close can tell a closed handle from an open one.
  const int id = next_handle_++;
  handles_[id] = {std::move(node), std::move(path)};
  *handle = Handle(this, id);
  return 0;
}

HostStatus InMemoryHost::StatusOf(const Node& node) const {
  HostStatus status;
  status.type = node.type;
  status.permissions = node.permissions;
  // A link's size is the length of its target, as on the host; a directory reports 0 because it
  // has no content.
  status.size = node.type == HostFileType::kSymbolicLink
                    ? node.link_target.size()
                    : node.content.size();
  status.modified = {node.modified, node.modified_nanoseconds};
  // The change count goes into the nanoseconds of a fixed second: a node last touched by the
  // seventh change reports 631152000 seconds and 7 nanoseconds. The value is good for comparing,
  // not as a date.
  status.changed = {kDefaultTime, node.changed};
  status.device = 1;
  status.inode = node.inode;
  return status;
}

int InMemoryHost::OpenRoot(const std::string& host_path,
                           HostDirectory* directory) {
  const std::lock_guard lock(mutex_);
  if (const int error = Injected(HostOperation::kOpenRoot, host_path)) {
    return error;
  }
  NodePointer node;
  // Unlike StatusOfPath, this follows a link at the end of the path, so a root may be given
  // through one.
  if (const int error = Walk(host_path, true, &node)) return error;
  if (node->type != HostFileType::kDirectory) return ENOTDIR;
  // Trailing slashes are cut so that entry paths and the counts of name reads have one spelling:
  // "/c/" is kept as "/c", while "/" stays.
  std::string path = host_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return Open(node, path, directory);
}

int InMemoryHost::OpenDirectory(const HostDirectory& parent,
                                const std::string& name,
                                HostDirectory* directory) {
  const std::lock_guard lock(mutex_);
  const std::string path = EntryPath(parent, name);
  if (const int error = Injected(HostOperation::kOpenDirectory, path)) {
    return error;
  }
  NodePointer node = Child(*HandleOf(parent.id()).node, name);
  if (!node) return ENOENT;
  // A link is not followed here, so even one that points to a directory gives ENOTDIR.
  if (node->type != HostFileType::kDirectory) return ENOTDIR;
  return Open(node, path, directory);
}

// The lock is taken anew by each OpenDirectory call, not for the whole descent, so another thread
// may change the tree between two names. On an error the caller's directory is left untouched.
int InMemoryHost::OpenBelow(const HostDirectory& start,
                            const std::string& relative_path,
                            HostDirectory* directory) {
  HostDirectory reached;
  const HostDirectory* current = &start;
  // The end counts as a start too, so that an empty path or a trailing slash yields an empty name
  // and EINVAL. "UTIL/SUB" starts at 0 and 5 and stops at 9, beyond its size of 8.
  for (std::size_t begin = 0; begin <= relative_path.size();) {
    std::size_t end = relative_path.find('/', begin);
    if (end == std::string::npos) end = relative_path.size();
    const std::string name = relative_path.substr(begin, end - begin);
    if (name.empty() || name == "." || name == "..") return EINVAL;
    // A separate handle, because from the second name on the parent being read is the one in
    // reached, which must stay open until the next is opened.
    HostDirectory next;
    if (const int error = OpenDirectory(*current, name, &next)) return error;
    reached = std::move(next);
    current = &reached;
    begin = end + 1;
  }
  *directory = std::move(reached);
  return 0;
}

// Only an injected fault makes a directory unreadable; its permission bits are not looked at.
int InMemoryHost::CheckReadable(const HostDirectory& directory) {
  const std::lock_guard lock(mutex_);
  return Injected(HostOperation::kCheckReadable, HandleOf(directory.id()).path);
}

// The steps are fault, hold, copy, then hand over. A read that fails by a fault is therefore
// neither held nor counted, and a held one sees the changes made while it waited.
int InMemoryHost::ReadNames(
    const HostDirectory& directory,
    const std::function<void(std::string_view name)>& take) {
  const std::lock_guard lock(mutex_);
  const Opened& opened = HandleOf(directory.id());
  if (const int error = Injected(HostOperation::kReadNames, opened.path)) {
    return error;
  }
  if (!held_names_reads_.empty() &&
      opened.path.find(held_names_reads_) != std::string::npos) {
    // Takes over the lock the guard already holds, so that the wait can release it and let other
    // threads in. The mutex is recursive and the wait gives up just one level, so this must not
    // run with the lock already held by the same thread, or nobody could release the read.
    std::unique_lock waiting(mutex_, std::adopt_lock);
    ++names_reads_held_;
    // One condition serves held reads and all the waiting calls, each with its own test, so
    // everyone has to be woken.
    names_read_.notify_all();
    names_read_.wait(waiting, [this] { return held_names_reads_.empty(); });
    waiting.release();  // the guard above still holds it
  }
  // A copy: whoever takes the names may change the directory meanwhile.
  const auto entries = opened.node->entries;
  // Called with the lock held: the receiver may use the host from this thread, but must not wait
  // for another thread that needs it.
  for (const auto& entry : entries) take(entry.first);
  // Counted only after the last name is handed over, so whoever waits for the count knows the
  // reading is complete.
  ++names_reads_[opened.path];
  names_read_.notify_all();
  return 0;
}

int InMemoryHost::Status(const HostDirectory& directory,
                         const std::string& name, HostStatus* status) {
  const std::lock_guard lock(mutex_);
  if (const int error =
          Injected(HostOperation::kStatus, EntryPath(directory, name))) {
    return error;
  }
  const NodePointer& here = HandleOf(directory.id()).node;
  NodePointer node;
  if (name == ".") {
    node = here;
  } else if (name == "..") {
    // The root has no parent and answers for itself, as does a directory whose parent has been
    // freed.
    node = here->parent.lock();
    if (!node) node = here;
  } else {
    node = Child(*here, name);
  }
  if (!node) return ENOENT;
  *status = StatusOf(*node);
  return 0;
}

int InMemoryHost::StatusOfPath(const std::string& host_path,
                               HostStatus* status) {
  const std::lock_guard lock(mutex_);
  if (const int error = Injected(HostOperation::kStatusOfPath, host_path)) {
    return error;
  }
  NodePointer node;
  // Links on the way are followed but the last one is described as itself.
  if (const int error = Walk(host_path, false, &node)) return error;
  *status = StatusOf(*node);
  return 0;
}

int InMemoryHost::ReadAttribute(const HostDirectory& directory,
                                const std::string& name,
                                const std::string& attribute,
                                std::string* value) {
  const std::lock_guard lock(mutex_);
  NodePointer node;
  if (const int error =
          Find(HostOperation::kReadAttribute, directory, name, &node)) {
    return error;
  }
  // Comes after the lookup, so a missing name gives ENOENT even when attributes are not supported.
  // ENODATA means the entry is there without this attribute.
  if (!extended_attributes_) return ENOTSUP;
  const auto found = node->attributes.find(attribute);
  if (found == node->attributes.end()) return ENODATA;
  *value = found->second;
  return 0;
}

// Name by name, as the single operations answer, injected errors included.
void InMemoryHost::DescribeNames(
    const HostDirectory& directory, const std::vector<std::string>& names,
    const std::string& attribute,
    std::vector<platform::HostNameDescription>* descriptions) {
  // Held over the whole list so that all descriptions show the same state; the calls below lock
  // again, which the recursive mutex allows.
  const std::lock_guard lock(mutex_);
  // Clears whatever the vector held and keeps the results in step with the names, one for each,
  // failed ones included.
  descriptions->assign(names.size(), {});
  for (std::size_t i = 0; i < names.size(); ++i) {
    platform::HostNameDescription& description = (*descriptions)[i];
    description.status_error = Status(directory, names[i], &description.status);
    const HostFileType type = description.status.type;
    if (description.status_error != 0 || (type != HostFileType::kRegularFile &&
                                          type != HostFileType::kDirectory)) {
      continue;
    }
    description.attribute_read = true;
    description.attribute_error = ReadAttribute(directory, names[i], attribute,
                                                &description.attribute_value);
  }
}

// The path must be spelled as the handle has it: without a trailing slash, and through the same
// links it was opened by.
std::size_t InMemoryHost::NamesReads(const std::string& path) const {
  const std::lock_guard lock(mutex_);
  const auto found = names_reads_.find(path);
  return found == names_reads_.end() ? 0 : found->second;
}

bool InMemoryHost::AwaitNamesReads(const std::string& path,
                                   std::size_t times) const {
  // The wait gives the lock up, so readers can get on. A count already reached returns at once,
  // and the time limit makes a missing read a false result instead of a hang.
  std::unique_lock lock(mutex_);
  return names_read_.wait_for(lock, std::chrono::seconds(10), [&] {
    const auto found = names_reads_.find(path);
    return found != names_reads_.end() && found->second >= times;
  });
}

// One text is held at a time and a new one replaces it. Reads already waiting stay held by any
// text that is not empty.
void InMemoryHost::HoldNamesReads(std::string path_part) {
  const std::lock_guard lock(mutex_);
  held_names_reads_ = std::move(path_part);
}

void InMemoryHost::ReleaseNamesReads() {
  const std::lock_guard lock(mutex_);
  // The empty text is what held reads wait for, so all of them go on, whatever path they were held
  // for.
  held_names_reads_.clear();
  names_read_.notify_all();
}

bool InMemoryHost::AwaitHeldNamesRead() const {
  std::unique_lock lock(mutex_);
  // The count is of all reads held so far and does not go down, so this stays true after a
  // release.
  return names_read_.wait_for(lock, std::chrono::seconds(10),
                              [this] { return names_reads_held_ > 0; });
}

std::size_t InMemoryHost::open_handles() const {
  const std::lock_guard lock(mutex_);
  return handles_.size();
}

int InMemoryHost::WriteAttribute(const HostDirectory& directory,
                                 const std::string& name,
                                 const std::string& attribute,
                                 std::string_view value) {
  const std::lock_guard lock(mutex_);
  NodePointer node;
  if (const int error =
          Find(HostOperation::kWriteAttribute, directory, name, &node)) {
    return error;
  }
  if (!extended_attributes_) return ENOTSUP;
  // The host keeps user attributes on files and directories only.
  if (node->type == HostFileType::kSymbolicLink) return EPERM;
  // Replaces an earlier value. The change time moves, the modification time does not.
  node->attributes[attribute] = std::string(value);
  Touch(*node);
  return 0;
}

int InMemoryHost::SetPermissions(const HostDirectory& directory,
                                 const std::string& name,
                                 std::uint32_t permissions) {
  const std::lock_guard lock(mutex_);
  NodePointer node;
  if (const int error =
          Find(HostOperation::kSetPermissions, directory, name, &node)) {
    return error;
  }
  // The link itself is meant, not its target, and its permissions cannot be set.
  if (node->type == HostFileType::kSymbolicLink) return ENOTSUP;
  node->permissions = permissions & 07777;
  Touch(*node);
  return 0;
}

int InMemoryHost::RenameNoReplace(const HostDirectory& directory,
                                  const std::string& from,
                                  const std::string& to) {
  const std::lock_guard lock(mutex_);
  NodePointer node;
  if (const int error = Find(HostOperation::kRename, directory, from, &node)) {
    return error;
  }
  Node& here = *HandleOf(directory.id()).node;
  // Also the answer when both names are the same. A missing source has already given ENOENT by
  // now.
  if (Child(here, to)) return EEXIST;
  auto& entries = here.entries;
  // Always finds an entry, because Find saw it under the same lock. The local pointer keeps the
  // node alive while it has no name.
  entries.erase(std::find_if(entries.begin(), entries.end(),
                             [&](auto& entry) { return entry.first == from; }));
  // The new name goes to the end, so a rename changes the order in which names are read.
  entries.emplace_back(to, node);
  Touch(*node);
  Touch(here);
  return 0;
}

int InMemoryHost::Link(const HostDirectory& directory, const std::string& from,
                       const std::string& to) {
  const std::lock_guard lock(mutex_);
  NodePointer node;
  if (const int error = Find(HostOperation::kLink, directory, from, &node)) {
    return error;
  }
  Node& here = *HandleOf(directory.id()).node;
  if (Child(here, to)) return EEXIST;
  // A node has one parent pointer, so a directory under two names could not answer ".." for both.
  if (node->type == HostFileType::kDirectory) return EPERM;
  here.entries.emplace_back(to, node);
  Touch(*node);
  Touch(here);
  return 0;
}

int InMemoryHost::Unlink(const HostDirectory& directory,
                         const std::string& name) {
  const std::lock_guard lock(mutex_);
  if (const int error =
          Injected(HostOperation::kUnlink, EntryPath(directory, name))) {
    return error;
  }
  Node& here = *HandleOf(directory.id()).node;
  auto& entries = here.entries;
  const auto found =
      std::find_if(entries.begin(), entries.end(),
                   [&](auto& entry) { return entry.first == name; });
  if (found == entries.end()) return ENOENT;
  if (found->second->type == HostFileType::kDirectory) return EISDIR;
  // Must come before the erase, which ends the iterator. Other hard links and open handles still
  // see the moved change time.
  Touch(*found->second);
  entries.erase(found);
  Touch(here);
  return 0;
}

// Opens what is there and does not create a file. The access matters only for directories, which
// may be opened for reading but not for writing; it is not kept with the handle.
int InMemoryHost::OpenFile(const HostDirectory& directory,
                           const std::string& name, FileAccess access,
                           HostFile* file) {
  const std::lock_guard lock(mutex_);
  NodePointer node;
  if (const int error =
          Find(HostOperation::kOpenFile, directory, name, &node)) {
    return error;
  }
  if (node->type == HostFileType::kSymbolicLink) return ELOOP;
  if (node->type == HostFileType::kDirectory && access == FileAccess::kWrite) {
    return EISDIR;
  }
  return Open(node, EntryPath(directory, name), file);
}

// Goes by the node, so it still answers after the file is renamed or unlinked; faults go by the
// path used at opening.
int InMemoryHost::FileStatus(const HostFile& file, HostStatus* status) {
  const std::lock_guard lock(mutex_);
  const Opened& opened = HandleOf(file.id());
  if (const int error = Injected(HostOperation::kFileStatus, opened.path)) {
    return error;
  }
  *status = StatusOf(*opened.node);
  return 0;
}

int InMemoryHost::ReadAt(const HostFile& file, std::uint64_t offset,
                         std::span<std::uint8_t> out, std::size_t* got) {
  const std::lock_guard lock(mutex_);
  const Opened& opened = HandleOf(file.id());
  *got = 0;
  if (const int error = Injected(HostOperation::kReadAt, opened.path)) {
    return error;
  }
  const std::string& content = opened.node->content;
  // At or past the end is a success with nothing read, and the check keeps the subtraction below
  // from wrapping. From "data" at offset 1 into 8 bytes, the smaller of 8 and 3 is taken, giving
  // "ata".
  if (offset >= content.size()) return 0;
  *got = std::min<std::size_t>(out.size(), content.size() - offset);
  std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(offset), *got,
              out.begin());
  return 0;
}

int InMemoryHost::SetModificationTime(const HostFile& file, HostTime time) {
  const std::lock_guard lock(mutex_);
  const Opened& opened = HandleOf(file.id());
  if (const int error =
          Injected(HostOperation::kSetModificationTime, opened.path)) {
    return error;
  }
  opened.node->modified = time.seconds;
  opened.node->modified_nanoseconds = time.nanoseconds;
  Touch(*opened.node);
  return 0;
}

void InMemoryHost::FlushFileSystem(const std::string& host_path) {
  const std::lock_guard lock(mutex_);
  NodePointer node;
  // Nothing needs writing in memory, so the call is only recorded, with the path as given. A path
  // that leads nowhere is left out silently.
  if (Walk(host_path, true, &node) == 0) flushed_.push_back(host_path);
}

// Also fails for a number that was never given out. The node itself lives on if the tree or
// another handle still shares it.
void InMemoryHost::Close(int id) {
  const std::lock_guard lock(mutex_);
  if (handles_.erase(id) == 0)
    ADD_FAILURE() << "handle " << id << " closed twice";
}

}  // namespace kelvaro::testing
