/*
 * Pairs queued events with a waiting listener. Pushing, finishing and listening each change one
 * part of the state and then call flush, the single place that answers, so either side may come
 * first.
 */
#include "services/channel.hpp"

#include <stdexcept>

#include "services/host_context.hpp"
#include "shell/permissions.hpp"

namespace zenlora {

void Channel::push(nlohmann::json event) {
  if (finished_) return;
  queue_.push_back(std::move(event));
  flush();
}

void Channel::finish() {
  finished_ = true;
  flush();
}

void Channel::next(const Responder& reply) {
  if (waiting_) throw std::invalid_argument("this channel already has a listener waiting");
  waiting_ = reply;
  flush();
}

void Channel::flush() {
  // A finished channel answers even with an empty queue, so a late listener learns it is closed
  // and does not wait forever.
  if (!waiting_ || (queue_.empty() && !finished_)) return;
  auto reply = std::move(*waiting_);
  // The slot is freed before the answer goes out, so a listener calling next again is not refused
  // as a second one.
  waiting_.reset();
  nlohmann::json events = nlohmann::json::array();
  for (auto& e : queue_) events.push_back(std::move(e));
  queue_.clear();
  reply.resolve({{"events", std::move(events)}, {"closed", finished_}});
}

void register_channel_operations(Dispatcher& dispatcher, HostContext& host) {
  dispatcher.add_operation(op::kChannelNew, [&host](const json&, const Responder& reply) {
    reply.resolve(host.resources.add(std::make_shared<Channel>()));
  });
  dispatcher.add_operation(op::kChannelNext, [&host](const json& args, const Responder& reply) {
    const auto rid = arg_handle(args, "rid");
    auto channel = host.resources.get<Channel>(rid);
    if (!channel) throw std::invalid_argument("unknown channel handle");
    channel->next(reply);
  });
  // Failures of closing are nothing to the caller: an unknown handle is already closed.
  dispatcher.add_operation(op::kResourceClose, [&host](const json& args, const Responder& reply) {
    host.resources.close(arg_handle(args, "rid"));
    reply.resolve(nullptr);
  });
}

}  // namespace zenlora
