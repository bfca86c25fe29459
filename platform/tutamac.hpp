#pragma once

// An owned system handle: a POSIX descriptor or a Win32 HANDLE, kept as an integer.

#include <cstdint>
#include <utility>

namespace platform {

/// Closes a handle of this system, ignoring failures.
void tutamaciKapat(std::intptr_t tutamac) noexcept;

/// One handle, moved and never copied, closed by `tutamaciKapat` when it goes; -1 when none is held.
class Tutamac {
 public:
  Tutamac() = default;
  explicit Tutamac(std::intptr_t deger) : deger_(deger) {}
  Tutamac(Tutamac&& o) noexcept : deger_(std::exchange(o.deger_, -1)) {}
  Tutamac& operator=(Tutamac&& o) noexcept {
    if (this != &o) {
      kapat();
      deger_ = std::exchange(o.deger_, -1);
    }
    return *this;
  }
  Tutamac(Tutamac const&) = delete;
  Tutamac& operator=(Tutamac const&) = delete;
  ~Tutamac() { kapat(); }

  /// The handle, or -1.
  std::intptr_t deger() const { return deger_; }
  /// True while a handle is held.
  bool varMi() const { return deger_ != -1; }
  /// Hands the handle over without closing it; none is held afterwards.
  std::intptr_t birak() { return std::exchange(deger_, -1); }
  /// Closes the handle now, ignoring failures.
  void kapat() noexcept {
    if (deger_ != -1) tutamaciKapat(std::exchange(deger_, -1));
  }

 private:
  std::intptr_t deger_ = -1;
};

}  // namespace platform
