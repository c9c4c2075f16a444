#pragma once
// The message bridge: window.__ZENLORA_BRIDGE__.invoke(command, args) in the document becomes a
// Dispatcher call; the promise settles with the JSON result or the error text.
#include <webkit2/webkit2.h>

#include <string>

#include "shell/dispatcher.hpp"

namespace zenlora {

class Bridge {
 public:
  Bridge(const Dispatcher& dispatcher, std::string window_label);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Registers the message handler and the script that defines the bridge object.
  void attach(WebKitUserContentManager* manager, WebKitWebView* view);

  static const char* bridge_script();

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  const Dispatcher& dispatcher_;
  std::string window_label_;
  WebKitWebView* view_ = nullptr;  // not owned
};

}  // namespace zenlora
