// secure_set, secure_get and secure_delete: small secrets in the desktop's secret store (the Secret
// Service on the session bus, served by GNOME Keyring or KWallet), one entry per key under the
// application identifier. libsecret's asynchronous calls keep the window responsive; each command
// holds its secret only until the store has answered, then wipes it.
#include <glib.h>
#include <libsecret/secret.h>
#include <string.h>

#include <memory>
#include <string>

#include "services/host_context.hpp"
#include "services/secure_service.hpp"

namespace zenlora {

namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {"com.zenlora.desktop",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

// The text stays here while the store works on it and is overwritten when the command ends.
struct SecretText {
  std::string text;
  ~SecretText() {
    if (!text.empty()) explicit_bzero(text.data(), text.size());
  }
};

struct Call {
  std::string command;
  std::string service;
  std::string key;
  SecretText value;
  Responder reply;
  GHashTable* attributes() const {
    GHashTable* a = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(a, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(a, const_cast<char*>("account"), const_cast<char*>(key.c_str()));
    return a;
  }
  // The store's own description; never the secret, which no libsecret message contains.
  void fail(GError* error) {
    reply.reject(command + ": " + (error && error->message ? error->message : "the secret store failed"));
    g_clear_error(&error);
  }
};

std::unique_ptr<Call> take(gpointer data) { return std::unique_ptr<Call>(static_cast<Call*>(data)); }

void on_stored(GObject*, GAsyncResult* result, gpointer data) {
  auto call = take(data);
  GError* error = nullptr;
  if (!secret_password_store_finish(result, &error)) return call->fail(error);
  call->reply.resolve(nullptr);
}

void on_found(GObject*, GAsyncResult* result, gpointer data) {
  auto call = take(data);
  GError* error = nullptr;
  GList* items = secret_service_search_finish(nullptr, result, &error);
  if (error) return call->fail(error);
  const guint count = g_list_length(items);
  SecretValue* value = count == 1 ? secret_item_get_secret(SECRET_ITEM(items->data)) : nullptr;
  g_list_free_full(items, g_object_unref);
  if (count == 0) return call->reply.resolve(nullptr);
  // Another program may have stored a second entry under the same names: which one is meant is unknown.
  if (count > 1) return call->reply.reject(call->command + ": several entries of the secret store match this key");
  if (!value) return call->reply.reject(call->command + ": the secret store did not hand over the secret");
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  if (!g_utf8_validate(bytes, gssize(length), nullptr)) {
    secret_value_unref(value);
    return call->reply.reject(call->command + ": the stored secret is not valid UTF-8 text");
  }
  SecretText text{std::string(bytes, length)};
  secret_value_unref(value);
  call->reply.resolve(text.text);
}

void on_cleared(GObject*, GAsyncResult* result, gpointer data) {
  auto call = take(data);
  GError* error = nullptr;
  secret_password_clear_finish(result, &error);  // false without an error: there was no entry
  if (error) return call->fail(error);
  call->reply.resolve(nullptr);
}

// Hands the call to the store; the callback owns it from here and answers it.
using Start = void (*)(Call* call, GHashTable* attributes);

void add_command(Dispatcher& dispatcher, HostContext& host, const char* name, Start start) {
  dispatcher.add_host_command(name, [&host, name, start](const json& args, const Responder& reply) {
    auto call = std::make_unique<Call>(Call{name, host.app.identifier, arg_string(args, "key"), {}, reply});
    if (name == std::string(op::kSecureSet)) call->value.text = arg_string(args, "value");
    GHashTable* attributes = call->attributes();
    start(call.release(), attributes);
    g_hash_table_unref(attributes);
  });
}

}  // namespace

void register_secure_commands(Dispatcher& dispatcher, HostContext& host) {
  add_command(dispatcher, host, op::kSecureSet, [](Call* call, GHashTable* attributes) {
    const std::string label = call->service + " " + call->key;
    secret_password_storev(schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(), call->value.text.c_str(),
                           nullptr, on_stored, call);
  });
  add_command(dispatcher, host, op::kSecureGet, [](Call* call, GHashTable* attributes) {
    // Every match, unlocked and with its secret, so that a second entry is noticed rather than
    // one of them picked at random.
    secret_service_search(nullptr, schema(), attributes,
                          SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                          nullptr, on_found, call);
  });
  add_command(dispatcher, host, op::kSecureDelete, [](Call* call, GHashTable* attributes) {
    secret_password_clearv(schema(), attributes, nullptr, on_cleared, call);
  });
}

}  // namespace zenlora
