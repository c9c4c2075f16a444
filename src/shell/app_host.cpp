#include "shell/app_host.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>

#include <cstdio>
#include <memory>
#include <vector>

#include "app/records.hpp"
#include "services/channel.hpp"
#include "services/host_context.hpp"
#include "services/http_service.hpp"
#include "services/process_service.hpp"
#include "shell/bridge.hpp"
#include "shell/colour_scheme.hpp"
#include "shell/desktop_integration.hpp"
#include "shell/dispatcher.hpp"
#include "shell/external_links.hpp"
#include "shell/permissions.hpp"
#include "shell/recovery.hpp"
#include "shell/scheme.hpp"
#include "shell/single_instance.hpp"
#include "shell/window.hpp"

namespace zenlora {

namespace {

// SIGTERM, SIGINT and SIGHUP ask the host to quit with status 0, for as long as this lives.
class StopSignals {
 public:
  explicit StopSignals(std::function<void(int)>& quit) {
    auto stop = +[](gpointer q) -> gboolean {
      (*static_cast<std::function<void(int)>*>(q))(0);
      return G_SOURCE_CONTINUE;
    };
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sources_.push_back(g_unix_signal_add(signal, stop, &quit));
  }
  ~StopSignals() { release(); }
  void release() {
    for (guint source : sources_) g_source_remove(source);
    sources_.clear();
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::vector<guint> sources_;
};

int fail(const std::string& why) {
  std::fprintf(stderr, "error while running Zenlora desktop application: %s\n", why.c_str());
  return 1;
}

void open_with_desktop(const std::string& url) {
  // Asynchronous: the desktop may take its time to start a browser; the window never waits.
  g_app_info_launch_default_for_uri_async(
      url.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::string> url(static_cast<std::string*>(data));
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(res, &error)) {
          std::fprintf(stderr, "[shell] cannot open %s: %s\n", url->c_str(), error->message);
          g_error_free(error);
        }
      },
      new std::string(url));
}

struct Automation {
  WebKitWebView* view;
  std::string product, version;
};

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* a = static_cast<Automation*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, a->product.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  std::sscanf(a->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The driver's browsing context is the one window of the program.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) { return static_cast<Automation*>(d)->view; }),
                   a);
}

}  // namespace

bool parse_arguments(std::span<char*> args, bool automation_build, StartOptions& options, std::string& error) {
  options = {};
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string arg = args[i] ? args[i] : "";
    if (automation_build && arg == "--automation") {
      options.automation = true;
      continue;
    }
    error = "this program takes no arguments (got \"" + arg + "\")";
    return false;
  }
  return true;
}

int run_host(const StartOptions& options, std::span<const PackedDocument> packed) {
  // 1. The records and the document table.
  HostContext host{build_app_record(), {}, {}, open_with_desktop};
  int status = 0;
  bool quitting = false;
  host.quit = [&status, &quitting](int code) {
    status = code;
    if (quitting) return;
    quitting = true;
    // Let the reply that asked for it reach the document before the loop ends.
    g_idle_add(
        [](gpointer) {
          if (gtk_main_level() > 0) gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  };
  // A polite stop (session end, system shutdown) closes like the window does, so the web view
  // gets to write what it holds; taken from the start, so a stop during the start-up is polite too.
  StopSignals stop_signals(host.quit);
  const WindowRecord record = build_window_record();
  const DocumentTable documents(packed);
  if (!documents.find("/index.html")) return fail("the packed client has no index.html");

  // The window's class is the application id, which the desktop entry's StartupWMClass names, so
  // docks group the window under the program's icon.
  g_set_prgname(host.app.identifier.c_str());
  gdk_set_program_class(host.app.identifier.c_str());

  // The one-copy claim below starts with a connection to the session bus: GDBus makes it (socket,
  // authentication, Hello) on its own thread while GTK opens the display, and the claim finds it
  // made. Without a bus the claim meets the same failure it would have met itself.
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* res, gpointer) {
        if (GDBusConnection* bus = g_bus_get_finish(res, nullptr)) g_object_unref(bus);
      },
      nullptr);

  // GTK must not read our (already refused) command line; the display comes from the environment.
  GError* error = nullptr;
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    std::string why = error ? error->message : "cannot open display";
    if (error) g_error_free(error);
    const char* display = g_getenv("DISPLAY");
    return fail(why + (display ? "" : " (DISPLAY is not set)"));
  }

  // One copy per profile: a second start raises the first window and ends here.
  bool handed_over = false;
  std::unique_ptr<SingleInstance> instance = SingleInstance::claim(host.app.identifier, handed_over);
  if (handed_over) return 0;
  // The theme follows the desktop (the window's and the page's light or dark look).
  follow_desktop_colour_scheme();

  // Web storage and IndexedDB belong to the user and survive restarts.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), host.app.identifier.c_str(), nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), host.app.identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_private_scheme(context, documents,
                          [&host](const std::string& token) { return take_response_body(host, token); });
  WebKitUserContentManager* content = webkit_user_content_manager_new();

  // 2. Services in their order, then the host's own commands.
  Dispatcher dispatcher(Capability::main_window());
  register_external_link_service(dispatcher, host);
  WebKitUserScript* links = webkit_user_script_new(external_link_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, links);
  webkit_user_script_unref(links);
  register_process_service(dispatcher, host);
  register_update_service(dispatcher, host);
  const bool http_loopback = register_http_service(dispatcher, host);
  register_host_commands(dispatcher, host);
  std::string print_to_pdf;
#if ZENLORA_AUTOMATION
  // Test builds driven by a test only: print to a PDF file the test names instead of the dialog.
  if (const char* pdf = g_getenv("ZENLORA_TEST_PRINT_PDF"); options.automation && pdf) print_to_pdf = pdf;
#endif
  DesktopIntegration desktop(print_to_pdf);
  desktop.register_commands(dispatcher);
  register_channel_operations(dispatcher, host);
  if (options.automation) {
    // Test builds under a driver: how many native handles the page holds, so tests see leaks.
    dispatcher.add_host_command("automation_open_handles",
                                [&host](const json&, const Responder& reply) { reply.resolve(host.resources.size()); });
  }

  // 3. The set-up step: the one-copy guard above is all the host does of its own.

  // 4. The window "main" and its document.
  WebKitWebView* view = create_web_view(record, {context, content, options.automation});
  if (!view || !WEBKIT_IS_WEB_VIEW(view)) return fail("the web view cannot be created");
  g_object_ref_sink(view);
  Bridge bridge(dispatcher, record.label,
                http_loopback ? std::vector<std::string>{"http-loopback"} : std::vector<std::string>{});
  bridge.attach(content, view);
  guard_navigation(view, host.open_uri);

  Automation automation{view, host.app.product_name, host.app.version};
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &automation);
  }

  GtkWindow* window = create_window(record, view);
  if (!window) return fail("the window cannot be created");
  desktop.attach(window, view, context);
  bool destroyed = false;
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer d) {
                     *static_cast<bool*>(d) = true;
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   &destroyed);
  // window.close() of the document, or a driver closing its browsing context: close like the user does.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  const std::string root_uri = std::string(kOrigin) + "/" + record.content;
  recover_from_web_process_deaths(view, root_uri);
  webkit_web_view_load_uri(view, root_uri.c_str());
  // Seen only once the window shows: decoding it waits until the web process is on its way.
  set_window_icon(window, documents);
  gtk_widget_show_all(GTK_WIDGET(window));
  gtk_window_present(window);
  instance->on_activate([window] { gtk_window_present(window); });

  // 5. The event loop, until the window closes or the process service ends it (or a stop that
  // came during the start-up already has).
  if (!quitting) gtk_main();
  stop_signals.release();

  instance->on_activate({});
  if (!destroyed) gtk_widget_destroy(GTK_WIDGET(window));
  g_object_unref(view);
  g_object_unref(content);
  g_object_unref(context);

  // A restart starts the new copy only once this one has let go of its profile (WebKit's
  // processes have written the storage and ended) and of its name on the bus.
  if (!host.restart_into.empty()) {
    wait_for_child_processes(10000);
    instance->release();
    if (!start_program(host.restart_into)) return 1;
  }
  return status;
}

}  // namespace zenlora
