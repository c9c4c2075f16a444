#pragma once
// The message bridge: window.__ZENLORA_BRIDGE__.invoke(command, args) in the document becomes a
// Dispatcher call; the promise settles with the JSON result or the error text.
//
// Only the top frame's own bridge script can call: the message handler exists only in a script
// world that no page or frame can enter, and that world's script alone holds the key of this
// start; every message without it is refused before anything in it is read.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/dispatcher.hpp"

namespace zenlora {

class Bridge {
 public:
  // offers: names of what the host offers beyond its commands, as the page reads them in
  // __ZENLORA_BRIDGE__.offers (for instance "http-loopback").
  Bridge(const Dispatcher& dispatcher, std::string window_label, std::vector<std::string> offers = {});
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler and the script that defines the bridge object.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view);

  // The host's side of the bridge, in a script world of its own, holding this start's key.
  static std::string world_script(const std::string& key);
  // The page's side: window.__ZENLORA_BRIDGE__, which packs the arguments into one text.
  static std::string page_script(const std::vector<std::string>& offers = {});

 private:
  struct Job;
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static void decode_job(gpointer job, gpointer self);
  void decoded_job(Job* job);
  void dispatch_job(Job* job);

  const Dispatcher& dispatcher_;
  std::string window_label_;
  std::vector<std::string> offers_;
  std::string key_;
  WebKitWebView* view_ = nullptr;  // not owned
  GThreadPool* decoder_ = nullptr;
  int queued_ = 0;  // messages in the decoding thread, not yet dispatched
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zenlora
