// Small guards for process state that must be given back on every path:
// an open descriptor and the file-mode creation mask.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace glyfo {

// Owns an open descriptor and closes it when it goes away.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }
  // Closes now; the result of close(), 0 when there was nothing to close.
  int Close() { return fd_ >= 0 ? close(std::exchange(fd_, -1)) : 0; }
  // Closes the descriptor held, if any, and takes `fd` instead.
  void reset(int fd = -1) {
    Close();
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Sets the file-mode creation mask for its lifetime and restores the old one.
class UmaskScope {
 public:
  explicit UmaskScope(mode_t mask) : old_(umask(mask)) {}
  ~UmaskScope() { umask(old_); }
  UmaskScope(const UmaskScope&) = delete;
  UmaskScope& operator=(const UmaskScope&) = delete;
  // The mask that was in force before.
  mode_t old_mask() const { return old_; }

 private:
  mode_t old_;
};

}  // namespace glyfo
