#pragma once
// How the web view draws. With a GPU it composites its layers with GL; without one, GL would be
// Mesa's software rasteriser, which turns every frame (and every frame of the loading screen's
// animation) into CPU work and holds each new face back by hundreds of milliseconds. There the
// web view draws without GL compositing instead.
#include <string>

namespace zenlora {

// True when the directory (normally /dev/dri) holds a GPU render node (renderD*).
bool gpu_render_node_present(const std::string& dri_dir = "/dev/dri");

}  // namespace zenlora
