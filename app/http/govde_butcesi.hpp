#pragma once

// The memory that request bodies still arriving may hold, shared by every connection of a server:
// a body read into memory (a deletion list, a settings save) and an upload's buffers each take
// their share before they grow, and give it back when they are done.

#include <atomic>
#include <cstddef>
#include <optional>

class GovdeButcesi {
 public:
  /// A budget of `toplam` bytes.
  explicit GovdeButcesi(std::size_t toplam) : kalan_(toplam) {}
  GovdeButcesi(GovdeButcesi const&) = delete;
  GovdeButcesi& operator=(GovdeButcesi const&) = delete;

  /// A share of the budget, given back when it is destroyed.
  class Pay {
   public:
    Pay() = default;
    Pay(Pay&& o) noexcept : butce_(o.butce_), boyut_(o.boyut_) { o.boyut_ = 0; }
    Pay& operator=(Pay&& o) noexcept;
    ~Pay() { birak(); }

    /// Bytes held.
    std::size_t boyut() const { return boyut_; }
    /// Grows the share to `yeni` bytes; false, and the share unchanged, when the budget lacks them.
    bool buyut(std::size_t yeni);

   private:
    friend class GovdeButcesi;
    explicit Pay(GovdeButcesi& butce) : butce_(&butce) {}
    void birak();

    GovdeButcesi* butce_ = nullptr;
    std::size_t boyut_ = 0;
  };

  /// An empty share, to grow as a body arrives.
  Pay pay() { return Pay(*this); }
  /// A share of `boyut` bytes; none when the budget lacks them.
  std::optional<Pay> ayir(std::size_t boyut);
  /// Bytes not given out.
  std::size_t kalan() const { return kalan_.load(std::memory_order_relaxed); }

 private:
  bool al(std::size_t n);
  void ver(std::size_t n) { kalan_.fetch_add(n, std::memory_order_relaxed); }

  std::atomic<std::size_t> kalan_;
};
