#pragma once
// Handles issued to the client (requests, response bodies, later update records): small integers
// that map to native objects until closed.
#include <cstdint>
#include <map>
#include <memory>

namespace zenlora {

class Resource {
 public:
  virtual ~Resource() = default;
  // Called when the client closes the handle or the host shuts down.
  virtual void close() {}
};

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource);
  template <typename T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    auto it = items_.find(rid);
    return it == items_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  // Closes and forgets the handle; false when it was unknown.
  bool close(std::uint32_t rid);
  void remove(std::uint32_t rid) { items_.erase(rid); }
  std::size_t size() const { return items_.size(); }
  template <typename T>
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& [rid, r] : items_) n += dynamic_cast<const T*>(r.get()) != nullptr;
    return n;
  }
  // The first handle of type T that pred accepts, 0 when none.
  template <typename T, typename Pred>
  std::uint32_t find(Pred pred) const {
    for (const auto& [rid, r] : items_)
      if (auto* t = dynamic_cast<const T*>(r.get()); t && pred(*t)) return rid;
    return 0;
  }
  void close_all();
  ~ResourceTable();

 private:
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

}  // namespace zenlora
