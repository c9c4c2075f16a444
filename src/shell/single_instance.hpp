#pragma once
// One copy of the program per profile: two copies would share Web Storage and IndexedDB, each
// with its own write queue, and overwrite each other's saved stores. The application id is the
// desktop's usual way: the first copy owns the name on the session bus; a later start asks it to
// raise its window and exits.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace zenlora {

class SingleInstance {
 public:
  // Claims the name. When another copy owns it, that copy is activated and handed_over is set;
  // the caller then exits. Without a session bus the program runs unguarded (and says so).
  static std::unique_ptr<SingleInstance> claim(const std::string& application_id, bool& handed_over);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Called when a later start asks for the window.
  void on_activate(std::function<void()> raise);

  // Gives the name back and waits (briefly) until the bus no longer lists it as owned, so a
  // program started next becomes the first copy itself.
  void release();

 private:
  explicit SingleInstance(GtkApplication* app, std::string id) : app_(app), id_(std::move(id)) {}
  GtkApplication* app_;
  std::string id_;
  std::function<void()> raise_;
};

// Waits until every child process of this one (WebKit's web and network processes) has ended,
// at most timeout_ms, so that the profile's storage has been written and let go.
void wait_for_child_processes(int timeout_ms);

}  // namespace zenlora
