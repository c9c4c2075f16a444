// Update service: the check against the release manifest, the download with its events, the
// signature check and the install. All of it runs on the main loop with GIO's asynchronous calls.
#include "services/update_service.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "services/channel.hpp"
#include "services/host_context.hpp"
#include "services/minisign.hpp"
#include "services/update_install.hpp"
#include "services/update_manifest.hpp"
#include "shell/permissions.hpp"

namespace zenlora {

namespace {

// Caps the release manifest at 1 MiB; packages have their own limit in the settings.
constexpr std::size_t kMaxManifestBytes = 1 << 20;
// The most one read asks for. A read may return less, and each one restarts the stall timer and
// sends one Progress event.
constexpr std::size_t kPiece = 64 * 1024;

// What a check found: kept under a handle until the client closes it or installs it.
struct UpdateHandle : Resource {
  ReleaseEntry entry;
};

// Downloaded package bytes between the separate download and install operations.
struct PackageHandle : Resource {
  ReleaseEntry entry;
  std::vector<std::uint8_t> bytes;
};

// Whole units of 2^20 bytes, rounded down: 1572864 bytes read as "1 MB".
std::string megabytes(std::size_t n) { return std::to_string(n >> 20) + " MB"; }

// The outcome of a fetch: an error text, or the answer's status and body.
using Finished = std::function<void(const std::string& error, unsigned status, std::vector<std::uint8_t> bytes)>;

// Sets the two uses of Download apart: the manifest check wants the status of every answer, while
// a package fetch treats an unsuccessful one as an error.
struct FetchLimits {
  const char* what;  // "the update", "the release manifest": how errors name it
  std::size_t max_bytes;
  unsigned stall_ms;
  bool any_status;  // hand back unsuccessful answers too (the check decides on them)
};

// One GET with a size cap and a stall time-out, reporting its events on an optional channel.
// Holds itself alive through the callbacks it has in flight.
class Download : public std::enable_shared_from_this<Download> {
 public:
  // Takes its own references to the session and creates a cancellable for this transfer alone, so
  // cancelling it leaves other transfers running. Must be owned by a shared_ptr before start is
  // called, because hold relies on shared_from_this.
  Download(SoupSession* session, FetchLimits limits, std::shared_ptr<Channel> channel, Finished done)
      : session_(SOUP_SESSION(g_object_ref(session))),
        cancellable_(g_cancellable_new()),
        what_(limits.what),
        limit_(limits.max_bytes),
        stall_ms_(limits.stall_ms),
        any_status_(limits.any_status),
        channel_(std::move(channel)),
        done_(std::move(done)) {}

  ~Download() {
    // The timer holds a bare pointer to this object, so it has to be gone before the memory is.
    disarm();
    if (stream_) g_object_unref(stream_);
    if (message_) g_object_unref(message_);
    g_object_unref(cancellable_);
    g_object_unref(session_);
  }

  // An invalid address is reported at once, so the callback can run before start returns.
  // Otherwise the chain is on_sent, then read and on_piece in turn until an empty piece ends it.
  void start(const std::string& url) {
    message_ = soup_message_new("GET", url.c_str());
    if (!message_) return fail(std::string("the address of ") + what_ + " is not valid: " + url);
    arm();
    soup_session_send_async(session_, message_, G_PRIORITY_DEFAULT, cancellable_, on_sent, hold());
  }

 private:
  // Puts a shared_ptr on the heap as the user data of one asynchronous call. Each hold must be
  // matched by exactly one take in that call's callback; a missing one would leak the download.
  gpointer hold() { return new std::shared_ptr<Download>(shared_from_this()); }
  static std::shared_ptr<Download> take(gpointer data) {
    // The unique_ptr frees the heap cell, while the returned copy keeps the download alive to the
    // end of the callback, even when no further call is started.
    std::unique_ptr<std::shared_ptr<Download>> p(static_cast<std::shared_ptr<Download>*>(data));
    return *p;
  }

  // The stall timer restarts with every piece; when it fires the download is given up.
  void arm() {
    // Only one timer may run at a time; without this a forgotten older one would still fire.
    disarm();
    stall_source_ = g_timeout_add(stall_ms_, on_stall, this);
  }
  void disarm() {
    if (stall_source_) g_source_remove(stall_source_);
    stall_source_ = 0;
  }
  static gboolean on_stall(gpointer data) {
    auto* self = static_cast<Download*>(data);
    // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared first to keep disarm
    // from removing it again.
    self->stall_source_ = 0;
    self->stalled_ = true;
    // The pending call now completes with a cancelled error, and its callback does the reporting;
    // stalled_ tells that path which wording to use.
    g_cancellable_cancel(self->cancellable_);
    return G_SOURCE_REMOVE;
  }

  // A failed GIO call; a stall shows as a cancelled one, but is worded as what it was.
  void fail(GError* error) {
    const std::string why = stalled_ ? std::string(what_) + " download stalled: nothing arrived for " +
                                           std::to_string(stall_ms_ / 1000) + " seconds"
                                     : std::string(what_) + " download failed: " + error->message;
    g_error_free(error);
    fail(why);
  }

  static void on_sent(GObject* source, GAsyncResult* res, gpointer data) {
    auto self = take(data);
    GError* error = nullptr;
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), res, &error);
    if (!stream) return self->fail(error);
    self->stream_ = stream;
    const unsigned status = soup_message_get_status(self->message_);
    // Any unsuccessful answer ends here without its body being read. With any_status_ the caller
    // gets the status and no bytes, without it an error text.
    if (!SOUP_STATUS_IS_SUCCESSFUL(status)) {
      if (self->any_status_) return self->finish(status);
      return self->fail(std::string(self->what_) + " download failed: the server answered with status " +
                        std::to_string(status));
    }
    const goffset length = soup_message_headers_get_content_length(soup_message_get_response_headers(self->message_));
    // A length of 0 also stands for a header that is absent. expected_ then stays empty and the
    // later length check is skipped.
    if (length > 0) {
      // Refuses an oversized answer before memory is reserved for it. The cap in on_piece still
      // applies to answers that state no length.
      if (static_cast<std::size_t>(length) > self->limit_) return self->fail(self->too_large());
      self->expected_ = static_cast<std::size_t>(length);
      self->bytes_.reserve(*self->expected_);
    }
    nlohmann::json started = nlohmann::json::object();
    if (self->expected_) started["contentLength"] = *self->expected_;
    self->emit({{"event", "Started"}, {"data", started}});
    self->read();
  }

  void read() { g_input_stream_read_bytes_async(stream_, kPiece, G_PRIORITY_DEFAULT, cancellable_, on_piece, hold()); }

  static void on_piece(GObject* source, GAsyncResult* res, gpointer data) {
    auto self = take(data);
    GError* error = nullptr;
    GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), res, &error);
    if (!piece) return self->fail(error);
    gsize n = 0;
    const auto* d = static_cast<const std::uint8_t*>(g_bytes_get_data(piece, &n));
    // An empty piece is how the stream signals its end; errors come back as null instead.
    if (n == 0) {
      g_bytes_unref(piece);
      return self->complete();
    }
    // Tested before the bytes are appended, so the buffer never grows past the limit.
    if (self->bytes_.size() + n > self->limit_) {
      g_bytes_unref(piece);
      return self->fail(self->too_large());
    }
    self->bytes_.insert(self->bytes_.end(), d, d + n);
    g_bytes_unref(piece);
    // Restarting the timer here makes the time-out bound the silence between pieces and not the
    // length of the whole transfer. The first period covers connecting, the headers and the first
    // piece.
    self->arm();
    self->emit({{"event", "Progress"}, {"data", {{"chunkLength", n}}}});
    self->read();
  }

  std::string too_large() const {
    return std::string(what_) + " is larger than the " + megabytes(limit_) + " this program accepts";
  }

  void complete() {
    disarm();
    // A connection that closes early can look like a normal end of stream, so the count is
    // compared with the announced length.
    if (expected_ && bytes_.size() != *expected_)
      return fail(std::string(what_) + " download was cut off after " + std::to_string(bytes_.size()) + " of " +
                  std::to_string(*expected_) + " bytes");
    emit({{"event", "Finished"}});
    finish(soup_message_get_status(message_));
  }

  void finish(unsigned status) {
    disarm();
    // Moved into a local so that whatever the callback captured is released when this function
    // returns, not when the download is destroyed.
    auto done = std::move(done_);
    if (done) done("", status, std::move(bytes_));
  }

  void fail(const std::string& why) {
    disarm();
    // Stops the transfer when the failure was found here, such as a body over the limit, and does
    // no harm if the call has already ended.
    g_cancellable_cancel(cancellable_);
    auto done = std::move(done_);
    if (done) done(why, 0, {});
  }

  void emit(nlohmann::json event) {
    if (channel_) channel_->push(std::move(event));
  }

  SoupSession* session_;
  GCancellable* cancellable_;
  SoupMessage* message_ = nullptr;
  GInputStream* stream_ = nullptr;
  const char* what_;
  std::size_t limit_;
  unsigned stall_ms_;
  bool any_status_;
  guint stall_source_ = 0;
  bool stalled_ = false;
  std::optional<std::size_t> expected_;
  std::vector<std::uint8_t> bytes_;
  std::shared_ptr<Channel> channel_;
  Finished done_;
};

// Ties the commands together: check stores an UpdateHandle, download turns it into a
// PackageHandle, install consumes that, and download_and_install goes from the first handle
// straight to the install. Callbacks capture a shared_ptr to the service, so it outlives the
// transfers it started.
class UpdateService : public std::enable_shared_from_this<UpdateService> {
 public:
  UpdateService(HostContext& host, UpdateSettings settings)
      : host_(host),
        settings_(std::move(settings)),
        session_(
            soup_session_new_with_options("user-agent", ("Zenlora/" + settings_.current_version).c_str(), nullptr)) {}
  ~UpdateService() { g_object_unref(session_); }

  UpdateSettings& settings() { return settings_; }

  // Passes any_status as true so that evaluate_manifest can see a 204, which means there is no
  // update and is not an error.
  void check(const json&, const Responder& reply) {
    auto fetch = std::make_shared<Download>(
        session_, FetchLimits{"the release manifest", kMaxManifestBytes, settings_.stall_timeout_ms, true}, nullptr,
        [self = shared_from_this(), reply](const std::string& error, unsigned status, std::vector<std::uint8_t> body) {
          if (!error.empty()) return reply.reject(error);
          self->checked(status, std::string(body.begin(), body.end()), reply);
        });
    fetch->start(settings_.endpoint);
  }

  // The entry is copied into the callback, so the client may close the update handle while the
  // transfer runs. Success resolves to a new handle for the package.
  void download(const json& args, const Responder& reply) {
    auto update = update_of(args);
    start_download(update->entry, channel_of(args),
                   [self = shared_from_this(), entry = update->entry, reply](const std::string& error, unsigned,
                                                                             std::vector<std::uint8_t> bytes) {
                     if (!error.empty()) return reply.reject(error);
                     auto package = std::make_shared<PackageHandle>();
                     package->entry = entry;
                     package->bytes = std::move(bytes);
                     reply.resolve(self->host_.resources.add(package));
                   });
  }

  void install(const json& args, const Responder& reply) {
    const auto rid = arg_handle(args, "rid");
    auto package = host_.resources.get<PackageHandle>(rid);
    if (!package) throw std::invalid_argument("unknown downloaded-update handle");
    // Taken out before the work starts, so a second install with the same handle is refused and
    // the bytes can be moved instead of copied. After a failed install the package has to be
    // downloaded again.
    host_.resources.remove(rid);
    install_in_background(package->entry, std::move(package->bytes), reply);
  }

  void download_and_install(const json& args, const Responder& reply) {
    auto update = update_of(args);
    start_download(update->entry, channel_of(args),
                   [self = shared_from_this(), entry = update->entry, reply](const std::string& error, unsigned,
                                                                             std::vector<std::uint8_t> bytes) {
                     if (!error.empty()) return reply.reject(error);
                     self->install_in_background(entry, std::move(bytes), reply);
                   });
  }

 private:
  // Resolves to null when nothing newer exists. Otherwise the entry is stored first, and the
  // record sent to the client carries its handle as "rid"; date and body are left out when empty.
  void checked(unsigned status, const std::string& body, const Responder& reply) {
    auto result = evaluate_manifest(status, body, settings_.current_version);
    if (!result.error.empty()) return reply.reject(result.error);
    if (!result.update) return reply.resolve(nullptr);
    auto handle = std::make_shared<UpdateHandle>();
    handle->entry = *result.update;
    const auto& e = handle->entry;
    json record = {{"currentVersion", settings_.current_version}, {"version", e.version}, {"rawJson", e.raw}};
    if (!e.date.empty()) record["date"] = e.date;
    if (!e.notes.empty()) record["body"] = e.notes;
    record["rid"] = host_.resources.add(handle);
    reply.resolve(std::move(record));
  }

  // Throws on an unknown handle, so nothing has been fetched or stored when the command fails this
  // way.
  std::shared_ptr<UpdateHandle> update_of(const json& args) {
    auto update = host_.resources.get<UpdateHandle>(arg_handle(args, "rid"));
    if (!update) throw std::invalid_argument("unknown update handle");
    return update;
  }

  std::shared_ptr<Channel> channel_of(const json& args) {
    // The channel is optional: absent or null means no progress events, but a handle that names
    // nothing is an error.
    if (!args.contains("channel") || args["channel"].is_null()) return nullptr;
    auto channel = host_.resources.get<Channel>(arg_handle(args, "channel"));
    if (!channel) throw std::invalid_argument("unknown channel handle");
    return channel;
  }

  void start_download(const ReleaseEntry& entry, std::shared_ptr<Channel> channel, Finished done) {
    // Fail before a byte is fetched when the result could never be installed.
    if (auto why = check_install_target(settings_.target); !why.empty()) {
      // The channel is finished on this early way out as well, so a listener is not left waiting
      // for events.
      if (channel) channel->finish();
      return done(why, 0, {});
    }
    auto download = std::make_shared<Download>(
        session_, FetchLimits{"the update", settings_.max_package_bytes, settings_.stall_timeout_ms, false}, channel,
        [channel, done](const std::string& error, unsigned status, std::vector<std::uint8_t> b) {
          // Runs on success and failure alike, and before `done`, so the events have ended by the
          // time the command is answered.
          if (channel) channel->finish();
          done(error, status, std::move(b));
        });
    download->start(entry.url);
  }

  // Touches nothing shared: it runs on a worker thread.
  static std::string verify_and_install(const ReleaseEntry& entry, const std::vector<std::uint8_t>& package,
                                        const UpdateSettings& settings) {
    std::string signature_file;
    // The order of these steps is the rule to keep: the signature covers the package as
    // downloaded, so it is verified before any unpacking, and the release named in the signed
    // comment is checked before its contents are used. The first non-empty text stops the chain,
    // and only the last step writes to the target.
    if (!minisign::decode_base64(entry.signature, signature_file)) return "the update's signature is not valid Base64";
    std::string trusted;
    if (auto why = minisign::verify(package, signature_file, settings.public_key, &trusted); !why.empty()) return why;
    if (auto why = check_signed_release(trusted, entry, settings.current_version); !why.empty()) return why;
    std::vector<std::uint8_t> appimage;
    if (auto why = appimage_of_package(package, appimage, settings.max_package_bytes); !why.empty()) return why;
    if (auto why = check_appimage_digest(appimage); !why.empty()) return why;
    // Asked again although start_download did so, since the file or its folder may have changed
    // during the download.
    if (auto why = check_install_target(settings.target); !why.empty()) return why;
    return replace_appimage(settings.target, appimage);
  }

  // Hashing, unpacking and flushing a large package to disk would stall the window: a worker
  // thread does it, and the answer comes back on the main loop.
  void install_in_background(ReleaseEntry entry, std::vector<std::uint8_t> package, const Responder& reply) {
    // Owns copies of everything the worker needs, so closing handles or changing settings
    // meanwhile does not affect a running install.
    struct Job {
      ReleaseEntry entry;
      std::vector<std::uint8_t> package;
      UpdateSettings settings;
      Responder reply;
      std::string result;
    };
    auto* job = new Job{std::move(entry), std::move(package), settings_, reply, ""};
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) {
          // Runs on the main loop after the worker has finished; the job is freed here, once the
          // reply has been settled.
          std::unique_ptr<Job> done(static_cast<Job*>(data));
          settle(done->reply, done->result);
        },
        job);
    // No destroy function is given, because the completion callback already deletes the job.
    g_task_set_task_data(task, job, nullptr);
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
      auto* j = static_cast<Job*>(data);
      // The text is stored before the task returns, so the callback sees it complete. The boolean
      // returned to GTask carries no meaning.
      j->result = verify_and_install(j->entry, j->package, j->settings);
      g_task_return_boolean(t, TRUE);
    });
    // Drops only this function's reference; GTask keeps its own until the callback has run.
    g_object_unref(task);
  }

  static void settle(const Responder& reply, const std::string& error) {
    if (error.empty())
      reply.resolve(nullptr);
    else
      reply.reject(error);
  }

  HostContext& host_;
  // Must stay declared before session_, whose initialiser reads current_version from it.
  UpdateSettings settings_;
  SoupSession* session_;
};

}  // namespace

UpdateSettings update_settings_of(const HostContext& host) {
  UpdateSettings s;
  s.endpoint = host.app.update_endpoint;
  s.public_key = host.app.update_public_key;
  s.current_version = host.app.version;
  // The AppImage runtime sets this variable to the path of the file that was started. When it is
  // unset the target is empty, and check_install_target refuses the update before any package is
  // downloaded.
  const char* appimage = g_getenv("APPIMAGE");
  s.target = appimage ? appimage : "";
  return s;
}

void register_update_service(Dispatcher& dispatcher, HostContext& host, UpdateSettings settings) {
  // Each handler below holds a reference, so the service lives as long as the dispatcher keeps any
  // of them. It stores `host` by reference, so that must live at least as long.
  auto service = std::make_shared<UpdateService>(host, std::move(settings));
  dispatcher.add_operation(op::kUpdateCheck, [service](const json& a, const Responder& r) { service->check(a, r); });
  dispatcher.add_operation(op::kUpdateDownload,
                           [service](const json& a, const Responder& r) { service->download(a, r); });
  dispatcher.add_operation(op::kUpdateInstall,
                           [service](const json& a, const Responder& r) { service->install(a, r); });
  dispatcher.add_operation(op::kUpdateDownloadAndInstall,
                           [service](const json& a, const Responder& r) { service->download_and_install(a, r); });
#if ZENLORA_AUTOMATION
  // Test builds only: end-to-end tests point the service at a release server and key of their own.
  dispatcher.add_host_command("automation_update_settings", [service](const json& a, const Responder& r) {
    service->settings().endpoint = arg_string(a, "endpoint");
    service->settings().public_key = arg_string(a, "publicKey");
    r.resolve(nullptr);
  });
#endif
}

void register_update_service(Dispatcher& dispatcher, HostContext& host) {
  register_update_service(dispatcher, host, update_settings_of(host));
}

}  // namespace zenlora
