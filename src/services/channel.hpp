#pragma once
// Event channels: a service pushes events in order, the client listens with channel_next, which
// answers with what has queued up (or waits for the next event) until the channel is finished.
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "services/resources.hpp"
#include "shell/dispatcher.hpp"

namespace zenlora {

struct HostContext;

class Channel : public Resource {
 public:
  void push(nlohmann::json event);
  // No more events; a listener is answered with closed = true after the queued ones.
  void finish();
  // Answers {events: [...], closed} at once when something is queued or the channel is finished,
  // else when the next event arrives. One listener at a time.
  void next(const Responder& reply);
  void close() override { finish(); }

 private:
  void flush();
  std::vector<nlohmann::json> queue_;
  bool finished_ = false;
  std::optional<Responder> waiting_;
};

// channel_new, channel_next and resource_close: the shell defaults the client's bindings use.
void register_channel_operations(Dispatcher& dispatcher, HostContext& host);

}  // namespace zenlora
