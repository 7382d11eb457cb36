/*
 * Answers file, directory, environment and clock calls from a few members guarded by one mutex.
 * Paths are first resolved to an absolute name, which is the key of a single sorted map of nodes.
 * A directory holds no list of its children: what lies inside it is found by key prefix, which is
 * why removing, renaming and listing walk a range of the map. Public methods call one another with
 * the lock held, which the recursive mutex allows, while Find and NewNameError take no lock and
 * rely on their caller's.
 */
#include "platform/os/in_memory_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace quillet {
namespace {

// Needs an absolute path: "/a/b" gives "/a", while "/a" and "/" both give "/".
std::string Parent(const std::string& absolute) {
  const std::size_t slash = absolute.rfind('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

// A file that tells another size than it reads.
class ShownSizeFile final : public ReadableFile {
 public:
  ShownSizeFile(std::unique_ptr<ReadableFile> file, long long size)
      : file_(std::move(file)), size_(size) {}
  // Only Size() differs from the wrapped file; the bytes and the point where they end are the real
  // ones.
  long long Read(char* buffer, std::size_t size, ErrorState& error) override {
    return file_->Read(buffer, size, error);
  }
  bool Rewind(ErrorState& error) override { return file_->Rewind(error); }
  long long Size() const override { return size_; }

 private:
  std::unique_ptr<ReadableFile> file_;
  long long size_;
};

}  // namespace

InMemorySystem::InMemorySystem() {
  // AddDirectory climbs until it meets a known name, so the root has to be there from the start.
  nodes_["/"] = Node{};
}

// Builds a stack of names, starting from the working directory when `path` is relative. From
// "/a/b", "../c/./d" pops b and pushes c and d, giving "/a/c/d". The parts are views into current_
// and `path`, so the lock must last until they are joined.
std::string InMemorySystem::Absolute(std::string_view path) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string_view> parts;
  auto take = [&parts](std::string_view text) {
    while (!text.empty()) {
      const std::size_t slash = text.find('/');
      const std::string_view part = text.substr(0, slash);
      if (part == "..") {
        // At the root ".." has nothing to pop and stays there.
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      if (slash == std::string_view::npos) break;
      text.remove_prefix(slash + 1);
    }
  };
  if (!path.starts_with('/')) take(current_);
  take(path);
  std::string absolute;
  for (const std::string_view part : parts) {
    absolute += '/';
    absolute += part;
  }
  return absolute.empty() ? "/" : absolute;
}

// Expects a name already resolved by Absolute. The pointer is into the map and is good only until
// that node is erased, so callers use it under their lock.
const InMemorySystem::Node* InMemorySystem::Find(const std::string& absolute) const {
  const auto it = nodes_.find(absolute);
  return it == nodes_.end() ? nullptr : &it->second;
}

void InMemorySystem::AddDirectory(std::string_view path) {
  const std::lock_guard lock(mutex_);
  // Goes upwards from the deepest name: with "/a" known, "/a/b/c" adds "/a/b/c", then "/a/b", and
  // stops. A name that exists is left as it is.
  for (std::string at = Absolute(path); !nodes_.contains(at); at = Parent(at)) nodes_[at] = Node{};
}

void InMemorySystem::AddFile(std::string_view path, std::string bytes) {
  const std::lock_guard lock(mutex_);
  const std::string at = Absolute(path);
  AddDirectory(Parent(at));
  // The whole node is replaced, so a size set earlier by SetShownSize goes back to the true one;
  // set it after adding the file.
  nodes_[at] = Node{FileKind::kRegular, std::move(bytes), 0};
}

void InMemorySystem::AddOther(std::string_view path) {
  const std::lock_guard lock(mutex_);
  const std::string at = Absolute(path);
  AddDirectory(Parent(at));
  nodes_[at] = Node{FileKind::kOther, {}, 0};
}

void InMemorySystem::SetShownSize(std::string_view path, long long size) {
  const std::lock_guard lock(mutex_);
  // The name must exist already, or at() throws std::out_of_range. A negative size brings back the
  // true one.
  nodes_.at(Absolute(path)).shown_size = size;
}

void InMemorySystem::FailListing(std::string_view directory, int code) {
  const std::lock_guard lock(mutex_);
  AddDirectory(directory);
  // Affects listing alone: files under the directory still open. A code of 0 lets it be listed
  // again.
  nodes_[Absolute(directory)].list_error = code;
}

std::optional<std::string> InMemorySystem::FileBytes(std::string_view path) const {
  const std::lock_guard lock(mutex_);
  const Node* node = Find(Absolute(path));
  if (node == nullptr || node->kind != FileKind::kRegular) return std::nullopt;
  // A copy, so it outlives the lock. It includes what an open writer has written so far, as Write
  // appends straight to the node.
  return node->bytes;
}

void InMemorySystem::SetEnvironment(std::string_view name, std::optional<std::string> value) {
  const std::lock_guard lock(mutex_);
  // No value means unset, and unsetting an absent name does nothing.
  if (value) {
    environment_[std::string(name)] = std::move(*value);
  } else if (const auto it = environment_.find(name); it != environment_.end()) {
    environment_.erase(it);
  }
}

std::unique_ptr<ReadableFile> InMemorySystem::OpenForReading(std::string_view path,
                                                             ErrorState& error) {
  const std::lock_guard lock(mutex_);
  const Node* node = Find(Absolute(path));
  if (node == nullptr) {
    // Errors carry the path as the caller spelled it, not its absolute form.
    error.SetFromErrno(ENOENT, std::string(path));
    return nullptr;
  }
  if (node->kind != FileKind::kRegular) {
    error.SetFromErrno(node->kind == FileKind::kDirectory ? EISDIR : EINVAL, std::string(path));
    return nullptr;
  }
  if (node->shown_size < 0) return ReadableCopy(node->bytes);
  return std::make_unique<ShownSizeFile>(ReadableCopy(node->bytes), node->shown_size);
}

bool InMemorySystem::Exists(std::string_view path) {
  const std::lock_guard lock(mutex_);
  return Find(Absolute(path)) != nullptr;
}

std::optional<FileKind> InMemorySystem::KindOf(std::string_view path) {
  const std::lock_guard lock(mutex_);
  const Node* node = Find(Absolute(path));
  if (node == nullptr) return std::nullopt;
  return node->kind;
}

bool InMemorySystem::SameFile(std::string_view a, std::string_view b) {
  const std::lock_guard lock(mutex_);
  const std::string absolute = Absolute(a);
  // There are no links here, so two paths are the same file exactly when they resolve to one
  // existing name.
  return Find(absolute) != nullptr && absolute == Absolute(b);
}

bool InMemorySystem::DeleteFile(std::string_view path, ErrorState& error) {
  const std::lock_guard lock(mutex_);
  const auto it = nodes_.find(Absolute(path));
  if (it == nodes_.end()) {
    error.SetFromErrno(ENOENT, std::string(path));
    return false;
  }
  // Only directories are refused; a name made by AddOther is deleted like a file.
  if (it->second.kind == FileKind::kDirectory) {
    error.SetFromErrno(EISDIR, std::string(path));
    return false;
  }
  nodes_.erase(it);
  error.Clear();
  return true;
}

// Holds a reference to the system, which must outlive it, and finds its node by name at each
// write.
class InMemorySystem::Writer final : public WritableFile {
 public:
  Writer(InMemorySystem& system, std::string absolute)
      : system_(system), absolute_(std::move(absolute)) {}
  bool Write(const char* data, std::size_t size, ErrorState& error) override {
    const std::lock_guard lock(system_.mutex_);
    // A write that does not fit is cut, not dropped: with 10 bytes left, writing 16 appends 10,
    // leaves 0 and fails with ENOSPC. One budget serves all writers, and deleting a file gives
    // nothing back.
    std::size_t fits = size;
    auto& space = system_.space_left_;
    if (space && static_cast<long long>(size) > *space) fits = static_cast<std::size_t>(*space);
    if (space) *space -= static_cast<long long>(fits);
    system_.nodes_[absolute_].bytes.append(data, fits);
    if (fits < size) {
      error.SetFromErrno(ENOSPC, absolute_);
      return false;
    }
    return true;
  }
  bool Close(ErrorState&) override { return true; }

 private:
  InMemorySystem& system_;
  std::string absolute_;
};

// An existing name is reported before a bad parent, and 0 means the name is free and its parent is
// a directory.
int InMemorySystem::NewNameError(const std::string& absolute) const {
  if (Find(absolute) != nullptr) return EEXIST;
  const Node* parent = Find(Parent(absolute));
  if (parent == nullptr) return ENOENT;
  return parent->kind == FileKind::kDirectory ? 0 : ENOTDIR;
}

std::unique_ptr<WritableFile> InMemorySystem::CreateNewFile(std::string_view path,
                                                            ErrorState& error) {
  const std::lock_guard lock(mutex_);
  std::string at = Absolute(path);
  if (const int code = NewNameError(at); code != 0) {
    error.SetFromErrno(code, std::string(path));
    return nullptr;
  }
  // The node is stored before any write, so a file that is never written to still exists, empty.
  // Unlike AddFile, missing parents are an error here.
  nodes_[at] = Node{FileKind::kRegular, {}, 0};
  return std::make_unique<Writer>(*this, std::move(at));
}

bool InMemorySystem::MakeDirectory(std::string_view path, ErrorState& error) {
  const std::lock_guard lock(mutex_);
  const std::string at = Absolute(path);
  if (const int code = NewNameError(at); code != 0) {
    error.SetFromErrno(code, std::string(path));
    return false;
  }
  nodes_[at] = Node{};
  return true;
}

bool InMemorySystem::RemoveDirectory(std::string_view path, ErrorState& error) {
  const std::lock_guard lock(mutex_);
  const std::string at = Absolute(path);
  const auto it = nodes_.find(at);
  int code = it == nodes_.end() ? ENOENT : it->second.kind != FileKind::kDirectory ? ENOTDIR : 0;
  if (code == 0) {
    // The slash matters: "/d-x" sorts between "/d" and "/d/x", so the key right after "/d" need
    // not be inside it. The first key from "/d/" on is inside if anything is.
    const auto inside = nodes_.lower_bound(at + "/");
    if (inside != nodes_.end() && inside->first.starts_with(at + "/")) code = ENOTEMPTY;
  }
  if (code != 0) {
    error.SetFromErrno(code, std::string(path));
    return false;
  }
  nodes_.erase(it);
  return true;
}

bool InMemorySystem::Rename(std::string_view from, std::string_view to, ErrorState& error) {
  const std::lock_guard lock(mutex_);
  const std::string a = Absolute(from), b = Absolute(to);
  // The target must be a free name, so renaming never replaces anything, and renaming a name to
  // itself gives EEXIST.
  int code = Find(a) == nullptr ? ENOENT : NewNameError(b);
  // A directory cannot move into itself. The added slash keeps "/ab" from counting as inside "/a".
  if (code == 0 && b.starts_with(a + "/")) code = EINVAL;
  if (code != 0) {
    error.SetFromErrno(code, std::string(from));
    return false;
  }
  std::vector<std::pair<std::string, Node>> moved;
  const auto top = nodes_.find(a);
  moved.emplace_back(b, std::move(top->second));
  nodes_.erase(top);
  for (auto it = nodes_.lower_bound(a + "/");
       it != nodes_.end() && it->first.starts_with(a + "/");) {
    // Swaps the leading name only: moving "/a" to "/c" turns "/a/x/y" into "/c" + "/x/y".
    moved.emplace_back(b + it->first.substr(a.size()), std::move(it->second));
    it = nodes_.erase(it);
  }
  for (auto& [name, node] : moved) nodes_[name] = std::move(node);
  return true;
}

bool InMemorySystem::ListDirectory(std::string_view directory, const NameFilter& wanted,
                                   std::vector<DirectoryItem>& items, ErrorState& error) {
  const std::lock_guard lock(mutex_);
  // Emptied before any check, so a failed listing leaves no items of an earlier one.
  items.clear();
  const std::string at = Absolute(directory);
  const Node* node = Find(at);
  const int code = node == nullptr                      ? ENOENT
                   : node->kind != FileKind::kDirectory ? ENOTDIR
                                                        : node->list_error;
  if (code != 0) {
    error.SetFromErrno(code, std::string(directory));
    return false;
  }
  // The root already ends in a slash; adding another would match no key.
  const std::string prefix = at == "/" ? "/" : at + "/";
  // Starting past the prefix skips the root's own key, which would give an empty name. Items come
  // out in the map's byte order.
  for (auto it = nodes_.upper_bound(prefix); it != nodes_.end() && it->first.starts_with(prefix);
       ++it) {
    const std::string_view name = std::string_view(it->first).substr(prefix.size());
    if (name.find('/') != std::string_view::npos) continue;  // deeper down
    // An empty filter takes every name. The name is a view into the map's key, so the filter must
    // not remove that entry.
    if (wanted && !wanted(name)) continue;
    items.push_back({std::string(name), it->second.kind, false});
  }
  error.Clear();
  return true;
}

std::string InMemorySystem::CurrentDirectory(ErrorState& error) {
  const std::lock_guard lock(mutex_);
  error.Clear();
  return current_;
}

bool InMemorySystem::ChangeDirectory(std::string_view path, ErrorState& error) {
  const std::lock_guard lock(mutex_);
  const std::string at = Absolute(path);
  const Node* node = Find(at);
  if (node == nullptr || node->kind != FileKind::kDirectory) {
    error.SetFromErrno(node == nullptr ? ENOENT : ENOTDIR, std::string(path));
    return false;
  }
  // Stored in resolved form, and only on success, so a failed change leaves relative paths meaning
  // what they did.
  current_ = at;
  error.Clear();
  return true;
}

std::optional<std::string> InMemorySystem::Environment(std::string_view name) {
  const std::lock_guard lock(mutex_);
  const auto it = environment_.find(name);
  // A variable set to empty text is still found and differs from an unset one.
  if (it == environment_.end()) return std::nullopt;
  return it->second;
}

std::chrono::steady_clock::time_point InMemorySystem::SteadyNow() {
  const std::lock_guard lock(mutex_);
  // Moves before it answers, so no two looks are equal, whichever threads make them: a pace of 250
  // ms comes due 250 looks later.
  steady_ += std::chrono::milliseconds(1);
  return steady_;
}

}  // namespace quillet
