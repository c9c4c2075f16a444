// Whether the web view may composite with GL: only where the machine has a GPU render node.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <string>
#include <vector>

#include "shell/drawing.hpp"

namespace {

// A directory of its own for each case. The destructor empties it first, because g_rmdir removes
// only an empty directory.
struct Dir {
  std::string path;
  Dir() {
    gchar* made = g_dir_make_tmp("zenlora-dri-XXXXXX", nullptr);
    path = made;
    g_free(made);
  }
  void add(const char* name) const { g_file_set_contents((path + "/" + name).c_str(), "", 0, nullptr); }
  ~Dir() {
    if (GDir* d = g_dir_open(path.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(d)) g_remove((path + "/" + name).c_str());
      g_dir_close(d);
    }
    g_rmdir(path.c_str());
  }
};

}  // namespace

// The entries are empty regular files, so the check goes by name and a test needs no real device.
// "card0" alone does not count: a display card may come without a render node.
TEST(GpuRenderNode, FoundOnlyWhereARenderNodeIs) {
  struct Case {
    const char* what;
    std::vector<const char*> entries;
    bool gpu;
  };
  const Case cases[] = {
      {"a render node", {"card0", "renderD128"}, true},
      {"a display card without a render node", {"card0"}, false},
      {"an empty directory", {}, false},
  };
  for (const auto& c : cases) {
    Dir dir;
    for (const char* e : c.entries) dir.add(e);
    EXPECT_EQ(zenlora::gpu_render_node_present(dir.path), c.gpu) << c.what;
  }
  // A missing directory has to read as no GPU, not as an error.
  EXPECT_FALSE(zenlora::gpu_render_node_present("/nonexistent/zenlora-dri")) << "no directory at all";
}
