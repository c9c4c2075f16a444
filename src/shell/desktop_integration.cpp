/*
 * Carries out what the page asks of the desktop with GTK dialogs, WebKit printing and the
 * clipboard. The save and question commands show a dialog and return; the answer comes later
 * through a Responder kept in a heap object, which the final callback frees. Printing keeps its
 * Responder in the same way until the operation finishes or is cancelled. Script dialogs and
 * downloads arrive through signals connected in attach and answer WebKit directly. attach also
 * supplies the window and view, without which the save, question and print commands reject.
 */
#include "shell/desktop_integration.hpp"

#include <memory>

namespace zenlora {

namespace {

// The caller owns the returned dialog. No parent keeps a native chooser alive, so the response
// callbacks drop that reference themselves.
GtkFileChooserNative* save_dialog(GtkWindow* window, const char* suggested) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Save File", window, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_current_folder(chooser, download_folder().c_str());
  if (suggested && *suggested) gtk_file_chooser_set_current_name(chooser, suggested);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  return dialog;
}

// ---- save_file ----------------------------------------------------------------------------------

struct PendingFile {
  Responder reply;
  // One reference, held until the write has ended, because GIO writes from this memory without
  // copying it.
  GBytes* bytes;
  std::string path;
};

// The last step of save_file: takes the record back, answers, and releases both the bytes and the
// file.
void on_file_written(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingFile> pending(static_cast<PendingFile*>(data));
  GError* error = nullptr;
  if (g_file_replace_contents_finish(G_FILE(source), result, nullptr, &error)) {
    pending->reply.resolve({{"saved", true}, {"path", pending->path}});
  } else {
    pending->reply.reject(std::string("The file could not be saved: ") + error->message);
    g_error_free(error);
  }
  g_bytes_unref(pending->bytes);
  // This is the reference that on_file_chosen received from the chooser.
  g_object_unref(source);
}

void on_file_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Frees the record when the user cancels. On the way to a write, release() hands it on to
  // on_file_written instead.
  std::unique_ptr<PendingFile> pending(static_cast<PendingFile*>(data));
  // The file has to be fetched before the dialog is released. A null file, from any response but
  // accept, is answered as not saved.
  GFile* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)) : nullptr;
  g_object_unref(dialog);
  if (!file) {
    pending->reply.resolve({{"saved", false}});
    g_bytes_unref(pending->bytes);
    return;
  }
  // A place without a local path gives null here; the write still goes ahead and the answer
  // carries an empty path.
  gchar* path = g_file_get_path(file);
  pending->path = path ? path : "";
  g_free(path);
  gsize size = 0;
  const void* bytes = g_bytes_get_data(pending->bytes, &size);
  // The dialog already asked before replacing an existing file.
  g_file_replace_contents_async(file, static_cast<const char*>(bytes), size, nullptr, FALSE, G_FILE_CREATE_NONE,
                                nullptr, on_file_written, pending.release());
}

// ---- print_page ---------------------------------------------------------------------------------

struct PendingPrint {
  Responder reply;
  std::string error;
};

// Only records the text. WebKit emits "finished" after "failed", and that handler still needs the
// record, so neither the answer nor the delete may happen here.
void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<PendingPrint*>(data)->error = error->message;
}

// Runs after success and failure alike; an empty error text is what marks success. Releases the
// operation that print_page created.
void on_print_finished(WebKitPrintOperation* operation, gpointer data) {
  std::unique_ptr<PendingPrint> pending(static_cast<PendingPrint*>(data));
  if (pending->error.empty()) {
    pending->reply.resolve({{"printed", true}});
  } else {
    pending->reply.reject("Printing failed: " + pending->error);
  }
  g_object_unref(operation);
}

// The caller owns the result. The page setup copies the paper size, so a4 can be freed at once.
GtkPageSetup* a4_page(GtkPageOrientation orientation) {
  GtkPageSetup* page = gtk_page_setup_new();
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  gtk_page_setup_set_paper_size(page, a4);
  gtk_paper_size_free(a4);
  gtk_page_setup_set_orientation(page, orientation);
  gtk_page_setup_set_top_margin(page, 10.0, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(page, 10.0, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(page, 10.0, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(page, 10.0, GTK_UNIT_MM);
  return page;
}

// ---- alert, confirm, prompt ---------------------------------------------------------------------

struct OpenDialog {
  // Holds a reference of its own, which keeps the page's dialog open after the signal handler has
  // returned.
  WebKitScriptDialog* script;
  GtkWidget* entry;  // prompt only
};

// The order matters: the answer is set before the close that lets the page go on, and the entry is
// read before the widget holding it is destroyed. Any response but OK, such as closing the window,
// counts as a refusal.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<OpenDialog> open(static_cast<OpenDialog*>(data));
  const bool ok = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open->script)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open->script, ok);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Without a text the prompt answers null, as cancelling does.
      if (ok) webkit_script_dialog_prompt_set_text(open->script, gtk_entry_get_text(GTK_ENTRY(open->entry)));
      break;
    default:
      break;
  }
  webkit_script_dialog_close(open->script);
  webkit_script_dialog_unref(open->script);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Returning TRUE tells WebKit that the dialog is handled here, so it shows none of its own. The
// page's script waits until on_message_response closes the dialog. The message is passed through
// "%s", so a percent sign in the page's text stays literal.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* script, gpointer data) {
  auto* window = static_cast<GtkWindow*>(data);
  const auto type = webkit_script_dialog_get_dialog_type(script);
  // An alert has nothing to decide and gets OK alone; the other kinds also get Cancel.
  const bool question = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* dialog =
      gtk_message_dialog_new(window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                             webkit_script_dialog_get_message(script));
  gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(window));
  if (question) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  auto* open = new OpenDialog{webkit_script_dialog_ref(script), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(open->entry), webkit_script_dialog_prompt_get_default_text(script));
    // Enter in the entry then triggers the default response, which is OK.
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), open->entry, FALSE,
                     FALSE, 0);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), open);
  gtk_widget_show_all(dialog);
  return TRUE;
}

// ---- questions whose buttons say what they do --------------------------------------------------

void on_question_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Responder> reply(static_cast<Responder*>(data));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  reply->resolve(json{{"confirmed", response == GTK_RESPONSE_ACCEPT}});
}

// ---- downloads the page starts itself (links with a download attribute) --------------------------

void on_download_chosen(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  gchar* uri = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_uri(GTK_FILE_CHOOSER(dialog)) : nullptr;
  if (uri) {
    // The save dialog has already asked about replacing a file; without this WebKit would refuse
    // an existing destination.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
  } else {
    webkit_download_cancel(download);
  }
  // Drops the reference taken in on_decide_destination, whichever way the user chose.
  g_object_unref(download);
  g_object_unref(dialog);
}

// The extra reference keeps the download alive while the dialog is open. TRUE ends the signal
// here, so no default destination is chosen.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  GtkFileChooserNative* dialog = save_dialog(static_cast<GtkWindow*>(data), suggested);
  g_signal_connect(dialog, "response", G_CALLBACK(on_download_chosen), g_object_ref(download));
  // The download waits for set_destination or cancel, which the response gives.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer window) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), window);
}

}  // namespace

// The folder can be unset, or configured but no longer there; both cases fall back to the home
// folder.
std::string download_folder() {
  const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir && g_file_test(dir, G_FILE_TEST_IS_DIR)) return dir;
  return g_get_home_dir();
}

// The handlers receive the bare window pointer, so the window has to stay valid for as long as the
// context and the view can emit these signals.
void DesktopIntegration::attach(GtkWindow* window, WebKitWebView* view, WebKitWebContext* context) {
  window_ = window;
  view_ = view;
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), window);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), window);
}

// The handlers that need the window or view capture this, so the object has to outlive their use
// by the dispatcher. A missing text argument throws in arg_string, and dispatch turns that into a
// rejection.
void DesktopIntegration::register_commands(Dispatcher& dispatcher) {
  dispatcher.add_host_command("clipboard_write_text", [](const json& args, const Responder& reply) {
    const std::string text = arg_string(args, "text");
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    // Lets a clipboard manager keep the text after the program closes.
    gtk_clipboard_store(clipboard);
    reply.resolve(nullptr);
  });

  dispatcher.add_host_command("save_file", [this](const json& args, const Responder& reply) {
    if (!window_) return reply.reject("The window is not ready");
    const std::string name = arg_string(args, "name");
    const std::string data = arg_string(args, "data");
    gsize size = 0;
    guchar* bytes = g_base64_decode(data.c_str(), &size);
    // g_bytes_new_take adopts the decoded buffer, so it is not freed here. Copying reply into the
    // record keeps the request open after this handler returns.
    auto* pending = new PendingFile{reply, g_bytes_new_take(bytes, size), {}};
    // Only the base name is offered: the page suggests a name, never a folder.
    gchar* base = g_path_get_basename(name.c_str());
    // A name such as "a/b/report.pdf" is offered as "report.pdf".
    GtkFileChooserNative* dialog = save_dialog(window_, base);
    g_free(base);
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_chosen), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });

  dispatcher.add_host_command("ask_question", [this](const json& args, const Responder& reply) {
    if (!window_) return reply.reject("The window is not ready");
    const std::string message = arg_string(args, "message");
    const std::string cancel = arg_string(args, "cancel");
    const std::string confirm = arg_string(args, "confirm");
    // Absent arguments have already thrown; this catches those that are present but empty.
    if (message.empty() || cancel.empty() || confirm.empty())
      return reply.reject("ask_question needs a message and both buttons");
    GtkWidget* dialog =
        gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(window_));
    gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
    GtkWidget* yes = gtk_dialog_add_button(GTK_DIALOG(dialog), confirm.c_str(), GTK_RESPONSE_ACCEPT);
    // Only a JSON true counts; the text "true" is ignored and leaves the button plain.
    if (auto d = args.find("destructive"); d != args.end() && d->is_boolean() && d->get<bool>())
      gtk_style_context_add_class(gtk_widget_get_style_context(yes), "destructive-action");
    // Enter and Escape both take the safe answer; the other one needs a deliberate choice.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // Without this copy the last Responder would go away when the handler returns, and the request
    // would be rejected as unanswered.
    g_signal_connect(dialog, "response", G_CALLBACK(on_question_response), new Responder(reply));
    gtk_widget_show_all(dialog);
  });

  dispatcher.add_host_command("print_page", [this](const json& args, const Responder& reply) {
    if (!view_) return reply.reject("The window is not ready");
    // Portrait unless asked otherwise: a print without arguments is the usual A4 page.
    std::string orientation;
    // Tested first because arg_string throws for an absent name, and the orientation is optional.
    if (args.is_object() && args.contains("orientation")) orientation = arg_string(args, "orientation");
    if (!orientation.empty() && orientation != "portrait" && orientation != "landscape")
      return reply.reject("print_page orientation must be portrait or landscape");
    WebKitPrintOperation* operation = webkit_print_operation_new(view_);
    GtkPageSetup* page =
        a4_page(orientation == "landscape" ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    webkit_print_operation_set_page_setup(operation, page);
    g_object_unref(page);
    auto* pending = new PendingPrint{reply, {}};
    // Both handlers are connected before printing starts, so that an early failure is not missed,
    // and they share the one record.
    g_signal_connect(operation, "failed", G_CALLBACK(on_print_failed), pending);
    g_signal_connect(operation, "finished", G_CALLBACK(on_print_finished), pending);
    if (!print_to_pdf_.empty()) {
      GtkPrintSettings* settings = gtk_print_settings_new();
      gtk_print_settings_set_printer(settings, "Print to File");
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      // The path has to be absolute, as g_filename_to_uri gives null for a relative one.
      gchar* uri = g_filename_to_uri(print_to_pdf_.c_str(), nullptr, nullptr);
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
      g_free(uri);
      webkit_print_operation_set_print_settings(operation, settings);
      g_object_unref(settings);
      // Starts printing without a dialog. The operation and its record stay alive until
      // on_print_finished releases them.
      webkit_print_operation_print(operation);
      return;
    }
    // Modal over the window; printing goes on after the dialog closes and ends in "finished".
    if (webkit_print_operation_run_dialog(operation, window_) == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
      // After a cancel nothing is printed, so the cleanup happens here. The handlers go first,
      // because both hold the pointer that is deleted next.
      g_signal_handlers_disconnect_by_data(operation, pending);
      delete pending;
      g_object_unref(operation);
      reply.resolve({{"printed", false}});
    }
  });
}

}  // namespace zenlora
