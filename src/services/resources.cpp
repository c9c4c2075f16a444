/*
 * Issues handles and takes entries out of the table before closing them, so a close() that calls
 * back in no longer finds its own handle.
 */
#include "services/resources.hpp"

namespace zenlora {

// Skips 0, which find() returns for no match, and handles still in use after a wrap-around.
std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
  while (next_ == 0 || items_.count(next_)) ++next_;
  const auto rid = next_++;
  items_.emplace(rid, std::move(resource));
  return rid;
}

bool ResourceTable::close(std::uint32_t rid) {
  auto it = items_.find(rid);
  if (it == items_.end()) return false;
  auto resource = it->second;
  items_.erase(it);
  resource->close();
  return true;
}

void ResourceTable::close_all() {
  auto items = std::move(items_);
  items_.clear();
  for (auto& [rid, r] : items) r->close();
}

ResourceTable::~ResourceTable() { close_all(); }

}  // namespace zenlora
