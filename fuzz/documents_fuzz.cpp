// The private scheme's document lookup, with any path a page could ask for, and the decoder with
// any compressed stream.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/documents.hpp"

namespace {

struct Packed {
  std::string path, original;
  std::vector<unsigned char> data;
};

const std::vector<zenlora::PackedDocument>& table() {
  static std::vector<Packed> docs = [] {
    std::vector<Packed> d;
    for (const char* p : {"/index.html", "/assets/app.js", "/assets/app.css", "/reports/index.html", "/help.html"})
      d.push_back({p, std::string("<p>") + p + "</p>", {}});
    for (auto& e : d) {
      size_t n = BrotliEncoderMaxCompressedSize(e.original.size());
      e.data.resize(n);
      BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, e.original.size(),
                            reinterpret_cast<const uint8_t*>(e.original.data()), &n, e.data.data());
      e.data.resize(n);
    }
    return d;
  }();
  static std::vector<zenlora::PackedDocument> t = [] {
    std::vector<zenlora::PackedDocument> out;
    for (auto& e : docs) out.push_back({e.path.c_str(), e.data.data(), e.data.size(), e.original.size(), "text/html"});
    return out;
  }();
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const zenlora::DocumentTable docs(table());
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const zenlora::PackedDocument* found = docs.lookup(path);
  // Every path ends at a document of the table: unknown ones at the root document.
  if (!found) abort();
  auto text = zenlora::decompress(*found);
  if (!text || text->size() != found->original_size) abort();

  // The same bytes as a corrupt stream: refused or decoded to exactly the recorded size.
  if (size >= 2) {
    const size_t claimed = (size_t(data[0]) << 8 | data[1]) * 16;
    const zenlora::PackedDocument bad{"/x", data + 2, size - 2, claimed, "text/plain"};
    if (auto out = zenlora::decompress(bad); out && out->size() != claimed) abort();
  }
  return 0;
}
