/*
 * Scans a device directory for an entry whose name starts with renderD; a directory that cannot be
 * opened counts as no GPU.
 */
#include "shell/drawing.hpp"

#include <dirent.h>

#include <cstring>

namespace zenlora {

bool gpu_render_node_present(const std::string& dri_dir) {
  DIR* dir = opendir(dri_dir.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace zenlora
