// The secure store's commands against a real GNOME Keyring on a private session bus, which the
// first of these tests in a process starts.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "call_harness.hpp"
#include "secret_bus.hpp"
#include "services/secure_service.hpp"

using namespace zenlora;
using zenlora::testing::call;
using zenlora::testing::Outcome;
using zenlora::testing::SecretBus;

namespace {

// A small host for one test: a context, and a dispatcher with the main window's capability on
// which the host commands are registered. The helpers send one secure-store command each and hand
// back its outcome, so the tests go through the same dispatch as a caller of the commands.
struct Host {
  // Declared before the dispatcher, so it is destroyed after it; the registration is given both.
  HostContext ctx{build_app_record(), {}, {}, {}};
  Dispatcher dispatcher{Capability::main_window()};
  Host() { register_host_commands(dispatcher, ctx); }
  Outcome set(const std::string& key, const std::string& value) {
    return call(dispatcher, op::kSecureSet, {{"key", key}, {"value", value}});
  }
  Outcome get(const std::string& key) { return call(dispatcher, op::kSecureGet, {{"key", key}}); }
  Outcome del(const std::string& key) { return call(dispatcher, op::kSecureDelete, {{"key", key}}); }
};

// What any Secret Service client (secret-tool, a keyring browser) sees under service and account.
std::string lookup_as_other_client(const std::string& key) {
  // SECRET_SCHEMA_DONT_MATCH_NAME leaves the schema name out of the search, so an entry stored
  // under another schema is found by its two attributes alone.
  static const SecretSchema any = {"org.freedesktop.Secret.Generic",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
  gchar* found = secret_password_lookup_sync(&any, nullptr, nullptr, "service", "com.zenlora.desktop", "account",
                                             key.c_str(), nullptr);
  std::string text = found ? found : "<none>";
  secret_password_free(found);
  return text;
}

class SecureStore : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& bus = SecretBus::get();
    // An ASSERT in SetUp keeps the test body from running, so a missing daemon is reported by its
    // own message.
    ASSERT_TRUE(bus.ready()) << bus.error();
    ASSERT_TRUE(bus.start_keyring()) << bus.error();
  }
};

}  // namespace

TEST_F(SecureStore, StoresReadsReplacesAndDeletesEntries) {
  Host h;
  // Besides a token-like value, the cases cover an empty one, text outside ASCII, and 64 * 1024 =
  // 65,536 characters.
  struct Case {
    const char* key;
    std::string value;
  } cases[] = {
      {"zenlora_access_token", "eyJhbGciOiJIUzI1NiJ9.payload.signature"},
      {"zenlora_empty", ""},
      {"zenlora_staff_member", R"({"name":"Ngozi Ọkafọr — 校長","note":"🔑 naïve"})"},
      {"zenlora_long", std::string(64 * 1024, 'x')},
  };
  for (const auto& c : cases) {
    auto set = h.set(c.key, c.value);
    ASSERT_TRUE(set.ok) << c.key << ": " << set.error();
    EXPECT_TRUE(set.value.is_null());
    auto got = h.get(c.key);
    ASSERT_TRUE(got.ok) << c.key << ": " << got.error();
    // The type is checked before the text, because an empty value must come back as an empty
    // string and not as the null of a missing key.
    ASSERT_TRUE(got.value.is_string()) << c.key << " read back as " << got.value.dump();
    EXPECT_EQ(got.value.get<std::string>(), c.value) << c.key;
  }
  // Reads the entry past the service's own code, which proves that the value is stored under the
  // attributes other programs search by.
  EXPECT_EQ(lookup_as_other_client("zenlora_access_token"), cases[0].value);

  ASSERT_TRUE(h.set("zenlora_access_token", "second").ok);
  EXPECT_EQ(h.get("zenlora_access_token").value, "second");
  EXPECT_EQ(lookup_as_other_client("zenlora_access_token"), "second");  // replaced, not a second entry

  for (const auto& c : cases) {
    auto removed = h.del(c.key);
    ASSERT_TRUE(removed.ok) << removed.error();
    EXPECT_TRUE(removed.value.is_null());
    // After a delete the read still succeeds; only its value is null.
    auto gone = h.get(c.key);
    ASSERT_TRUE(gone.ok) << gone.error();
    EXPECT_TRUE(gone.value.is_null()) << c.key;
  }
}

TEST_F(SecureStore, AMissingKeyIsNotAFailure) {
  Host h;
  auto got = h.get("zenlora_never_set");
  ASSERT_TRUE(got.ok) << got.error();
  EXPECT_TRUE(got.value.is_null());
  auto removed = h.del("zenlora_never_set");
  ASSERT_TRUE(removed.ok) << removed.error();
  EXPECT_TRUE(removed.value.is_null());
}

// The three writes are started without waiting in between, so they may be under way at the same
// time. Each must still store its own value under its own key.
TEST_F(SecureStore, KeysWrittenTogetherAllLand) {
  Host h;
  const char* keys[] = {"zenlora_access_token", "zenlora_refresh_token", "zenlora_staff_member"};
  // Shared with the callbacks, so one that arrives after a failed assertion has left the test
  // still writes to live memory.
  auto outcomes = std::make_shared<std::vector<Outcome>>(3);
  for (int i = 0; i < 3; ++i)
    h.dispatcher.dispatch(zenlora::testing::kMainCaller, op::kSecureSet,
                          {{"key", keys[i]}, {"value", std::string("v") + keys[i]}}, [outcomes, i](bool ok, json v) {
                            (*outcomes)[i] = Outcome{true, ok, std::move(v)};
                          });
  // Waits for all three to settle before any result is read; an entry still unsettled says nothing
  // about its write.
  ASSERT_TRUE(zenlora::testing::run_until([&] {
    for (const auto& o : *outcomes)
      if (!o.settled) return false;
    return true;
  }));
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE((*outcomes)[i].ok) << (*outcomes)[i].error();
    EXPECT_EQ(h.get(keys[i]).value, std::string("v") + keys[i]);
    // Removes the entry, because the keyring files are shared by all tests of the process.
    h.del(keys[i]);
  }
}

TEST_F(SecureStore, AnEntrySurvivesARestartOfHostAndKeyring) {
  {
    // The inner block destroys the first host before the store is restarted, so the value can only
    // come from the keyring's files.
    Host first;
    ASSERT_TRUE(first.set("zenlora_refresh_token", "kept-across-runs").ok);
  }
  // A new run: no host state, a fresh connection to the store, the keyring daemon started again.
  secret_service_disconnect();
  SecretBus::get().stop_keyring();
  ASSERT_TRUE(SecretBus::get().start_keyring()) << SecretBus::get().error();
  Host second;
  auto got = second.get("zenlora_refresh_token");
  ASSERT_TRUE(got.ok) << got.error();
  EXPECT_EQ(got.value, "kept-across-runs");
  second.del("zenlora_refresh_token");
}

// With two matches the service cannot tell which value is meant, so the read must fail, while a
// delete must clear both.
TEST_F(SecureStore, TwoEntriesUnderOneKeyAreAFailureNotAGuess) {
  Host h;
  ASSERT_TRUE(h.set("zenlora_dup", "first").ok);
  // A second entry under the same names, as another program could leave it (created, not replaced).
  static const SecretSchema ours = {"com.zenlora.desktop",
                                    SECRET_SCHEMA_NONE,
                                    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                    0,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    nullptr};
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_TRUE(service) << error->message;
  // The second item goes into the default collection through libsecret itself, past the service's
  // set, which would replace the first.
  SecretCollection* login =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_TRUE(login) << error->message;
  GHashTable* attributes =
      secret_attributes_build(&ours, "service", "com.zenlora.desktop", "account", "zenlora_dup", nullptr);
  SecretValue* second = secret_value_new("second", -1, "text/plain");
  // SECRET_ITEM_CREATE_NONE, unlike the replace flag, adds an item even if one with the same
  // attributes exists.
  SecretItem* item =
      secret_item_create_sync(login, &ours, attributes, "duplicate", second, SECRET_ITEM_CREATE_NONE, nullptr, &error);
  ASSERT_TRUE(item) << error->message;
  g_object_unref(item);
  secret_value_unref(second);
  g_hash_table_unref(attributes);
  g_object_unref(login);
  g_object_unref(service);

  auto got = h.get("zenlora_dup");
  EXPECT_FALSE(got.ok);
  EXPECT_NE(got.error().find("several entries"), std::string::npos) << got.error();
  ASSERT_TRUE(h.del("zenlora_dup").ok);  // removes every match
  // Had the delete removed just one of the two, this read would return the other's value.
  EXPECT_TRUE(h.get("zenlora_dup").value.is_null());
}

TEST_F(SecureStore, BadArgumentsAreClearErrors) {
  Host h;
  // In turn: no key at all, a key that is a number, and a good key whose value is null. Each must
  // be refused as a missing text argument.
  for (auto args : {json::object(), json{{"key", 7}}, json{{"key", "k"}, {"value", nullptr}}}) {
    auto out = call(h.dispatcher, op::kSecureSet, args);
    EXPECT_FALSE(out.ok) << args.dump();
    EXPECT_NE(out.error().find("missing text argument"), std::string::npos) << out.error();
  }
}

// The keyring is ended here; the next test's SetUp starts it again.
TEST_F(SecureStore, WithoutASecretServiceEveryCommandFailsWithoutShowingTheSecret) {
  // Drops libsecret's shared service object, so the commands below cannot go on using one from an
  // earlier test.
  secret_service_disconnect();
  SecretBus::get().stop_keyring();
  Host h;
  const std::string secret = "s3cret-token-value-123";
  // Braced initialisers are evaluated left to right, so set, get and delete run in this order and
  // each meets the missing service by itself.
  for (const auto& out :
       {h.set("zenlora_access_token", secret), h.get("zenlora_access_token"), h.del("zenlora_access_token")}) {
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.error().empty());
    // Error texts may end up in logs, so not even the failed set may repeat the value it was
    // given.
    EXPECT_EQ(out.error().find(secret), std::string::npos) << out.error();
  }
}
