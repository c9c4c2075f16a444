#pragma once
// What the window does with the desktop on the page's behalf: files are saved where the user picks
// in the desktop's save dialog, alert/confirm/prompt are the desktop's own message dialogs over the
// window, printing opens the system print dialog, and text goes to the desktop clipboard.
//
// Saving, printing and the clipboard are host commands rather than the web view's own download,
// print and clipboard paths: a page on the private scheme has no clipboard access, and a web view
// driven by automation (the end-to-end tests) ignores window.print() and page downloads, so the
// commands are the one path that the tests and the users both take.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/dispatcher.hpp"

namespace zenlora {

class DesktopIntegration {
 public:
  // print_to_pdf: automation builds only; when set, print_page writes this PDF file (A4 in the orientation asked,
  // 10 mm margins) instead of opening the print dialog, so tests can check the layout.
  explicit DesktopIntegration(std::string print_to_pdf = {}) : print_to_pdf_(std::move(print_to_pdf)) {}
  DesktopIntegration(const DesktopIntegration&) = delete;
  DesktopIntegration& operator=(const DesktopIntegration&) = delete;

  // save_file {name, data (Base64)}: the save dialog in the download folder with the suggested name,
  //   then the bytes written there; answers {saved: true, path} or {saved: false} when cancelled.
  // print_page {orientation?}: the print dialog for the page as it is now, on A4 portrait or
  // ("landscape") landscape; answers {printed} when done.
  // clipboard_write_text {text}.
  // ask_question {message, cancel, confirm, destructive?}: the desktop's question dialog over the
  //   window with buttons labelled as given (an underscore marks the access key); Enter and Escape
  //   take `cancel`. Answers {confirmed}.
  void register_commands(Dispatcher& dispatcher);

  // Called once the window exists; commands before that are refused.
  void attach(GtkWindow* window, WebKitWebView* view, WebKitWebContext* context);

 private:
  std::string print_to_pdf_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

// The folder the save dialog starts in: the user's XDG download folder, else the home folder.
std::string download_folder();

}  // namespace zenlora
