/*
 * Finds packed documents by a linear search over a table the class does not own, so the entries
 * must outlive it, and unpacks them on request.
 */
#include "app/documents.hpp"

#include <brotli/decode.h>

namespace zenlora {

const PackedDocument* DocumentTable::find(std::string_view path) const {
  for (const auto& e : entries_)
    if (path == e.path) return &e;
  return nullptr;
}

const PackedDocument* DocumentTable::lookup(std::string_view path) const {
  if (path.empty() || path == "/") return find("/index.html");
  std::string p(path);
  if (p.front() != '/') p.insert(p.begin(), '/');
  // For "docs/" this tries "/docs/", "/docs/.html" and, with the slash removed,
  // "/docs/index.html", before falling back to the root document.
  if (auto* d = find(p)) return d;
  if (auto* d = find(p + ".html")) return d;
  if (p.back() == '/') p.pop_back();
  if (auto* d = find(p + "/index.html")) return d;
  return find("/index.html");
}

std::optional<std::string> decompress(const PackedDocument& doc) {
  std::string out(doc.original_size, '\0');
  std::size_t decoded = out.size();
  const auto r =
      BrotliDecoderDecompress(doc.compressed_size, doc.data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != doc.original_size) return std::nullopt;
  return out;
}

}  // namespace zenlora
