#pragma once
// The packed client documents: a table from absolute path to Brotli-compressed content.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zenlora {

struct PackedDocument {
  const char* path;           // absolute, e.g. "/index.html"
  const unsigned char* data;  // Brotli stream
  std::size_t compressed_size;
  std::size_t original_size;
  const char* mime_type;
};

// The table generated from client/dist at build time (packed_documents.cpp, linked into the
// executable only; tests build their own tables).
std::span<const PackedDocument> packed_documents();

class DocumentTable {
 public:
  explicit DocumentTable(std::span<const PackedDocument> entries) : entries_(entries) {}

  const PackedDocument* find(std::string_view path) const;

  // The lookup of the private scheme: "/" or "" → /index.html, then P, P.html, P/index.html,
  // and finally /index.html so client routes reload into the root document. Null: not found.
  const PackedDocument* lookup(std::string_view path) const;

  std::size_t size() const { return entries_.size(); }

 private:
  std::span<const PackedDocument> entries_;
};

// Decompressed content of an entry; nullopt when the stream is corrupt or its size is not the
// recorded one (a packing fault must never be served as a truncated document).
std::optional<std::string> decompress(const PackedDocument& doc);

}  // namespace zenlora
