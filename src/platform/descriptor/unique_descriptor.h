// A host file descriptor owned by one object and closed when it goes, on
// every way out: the one wrapper the host code of every folder uses.
#ifndef KELVARO_PLATFORM_DESCRIPTOR_UNIQUE_DESCRIPTOR_H_
#define KELVARO_PLATFORM_DESCRIPTOR_UNIQUE_DESCRIPTOR_H_

#include <utility>

namespace kelvaro::platform {

class UniqueDescriptor {
 public:
  UniqueDescriptor() = default;
  // Takes `descriptor`, or nothing when it is negative (a failed open).
  explicit UniqueDescriptor(int descriptor) : descriptor_(descriptor) {}
  UniqueDescriptor(UniqueDescriptor&& other) noexcept
      : descriptor_(other.Release()) {}
  UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      descriptor_ = other.Release();
    }
    return *this;
  }
  UniqueDescriptor(const UniqueDescriptor&) = delete;
  UniqueDescriptor& operator=(const UniqueDescriptor&) = delete;
  ~UniqueDescriptor() { Close(); }

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Gives the descriptor up to the caller, who closes it.
  int Release() { return std::exchange(descriptor_, -1); }
  // Closes now and gives close's result (0 when there was nothing to
  // close), since a failed close of a written file can mean lost data.
  int Close();

 private:
  int descriptor_ = -1;
};

}  // namespace kelvaro::platform

#endif  // KELVARO_PLATFORM_DESCRIPTOR_UNIQUE_DESCRIPTOR_H_
