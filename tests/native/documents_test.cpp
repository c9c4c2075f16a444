/*
 * Checks packed documents from compression to served bytes: Fixture packs texts with Brotli into
 * table entries, lookup picks the entry for a request path, and decompress turns it back into the
 * original. The entries hold bare pointers into the fixture's strings, so the fixture has to
 * outlive its table and whatever lookup returns. Choosing a MIME type needs only a path and is
 * tested apart from the table.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/documents.hpp"
#include "app/mime.hpp"

using namespace zenlora;

namespace {

// A table like the packer's, compressed for real so lookup and decompression are tested together.
struct Fixture {
  // Parallel lists: index i is the same document in each. They own the characters and bytes that
  // the entries point to.
  std::vector<std::string> paths, packed, originals;
  std::vector<PackedDocument> entries;

  using Docs = std::vector<std::pair<std::string, std::string>>;
  explicit Fixture(Docs docs) {
    paths.reserve(docs.size());
    packed.reserve(docs.size());
    for (auto& [path, content] : docs) {
      std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      // Goes in as the room in the buffer and comes back as the compressed length, to which the
      // buffer is then cut.
      size_t n = out.size();
      EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                        reinterpret_cast<const uint8_t*>(content.data()), &n,
                                        reinterpret_cast<uint8_t*>(out.data())));
      out.resize(n);
      paths.push_back(path);
      packed.push_back(out);
      originals.push_back(content);
    }
    // Addresses are taken only now that all the strings are in place. A vector that grows moves
    // its strings, and a short string keeps its characters inside itself, so an earlier pointer
    // could be left dangling.
    for (size_t i = 0; i < paths.size(); ++i)
      entries.push_back({paths[i].c_str(), reinterpret_cast<const unsigned char*>(packed[i].data()), packed[i].size(),
                         originals[i].size(), "text/plain"});
  }
  DocumentTable table() const { return DocumentTable(entries); }
};

}  // namespace

// The order is the exact path, the path with ".html", the path with "/index.html", and last the
// root document. "/docs" could match two entries and gets "/docs.html"; "/students/42" matches
// none and gets the root.
TEST(DocumentLookup, FollowsTheFallbackOrder) {
  Fixture f(Fixture::Docs{{"/index.html", "root"},
                          {"/favicon.png", "icon"},
                          {"/assets/app-1a2b.js", "bundle"},
                          {"/about.html", "about page"},
                          {"/docs/index.html", "docs index"},
                          {"/docs.html", "docs page"}});
  const auto t = f.table();
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/favicon.png", "/favicon.png"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js"},
      {"assets/app-1a2b.js", "/assets/app-1a2b.js"},  // leading slash added
      {"/about", "/about.html"},                      // P.html
      {"/docs", "/docs.html"},                        // P.html wins over P/index.html
      {"/docs/", "/docs/index.html"},
      {"/students/42", "/index.html"},  // client route reloads the root document
      {"/assets/missing.js", "/index.html"},
      {"/INDEX.HTML", "/index.html"},  // lookup is exact, so this is a fallback
  };
  for (const auto& c : cases) {
    const PackedDocument* d = t.lookup(c.request);
    ASSERT_NE(d, nullptr) << c.request;
    EXPECT_STREQ(d->path, c.served) << c.request;
  }
  // With no "/guide.html" in the table, the same kind of request goes one step further and reaches
  // the directory's index.
  Fixture nested(Fixture::Docs{{"/guide/index.html", "guide"}, {"/index.html", "root"}});
  EXPECT_STREQ(nested.table().lookup("/guide")->path, "/guide/index.html");
}

// The last fallback is itself an entry. Without "/index.html" an unknown path finds nothing, while
// an exact match still works.
TEST(DocumentLookup, NotFoundWithoutARootDocument) {
  Fixture f(Fixture::Docs{{"/favicon.png", "icon"}});
  const auto t = f.table();
  EXPECT_EQ(t.lookup("/"), nullptr);
  EXPECT_EQ(t.lookup("/anything"), nullptr);
  EXPECT_NE(t.lookup("/favicon.png"), nullptr);
}

TEST(DocumentLookup, ServedBytesEqualTheOriginal) {
  std::string binary;
  // Gives 70000 bytes with values from 0 to 250, so the content is no valid text and holds NULs. A
  // step that treated it as a C string would cut it short.
  for (int i = 0; i < 70000; ++i) binary.push_back(char((i * 7919) % 251));
  binary[100] = '\0';
  Fixture f(
      Fixture::Docs{{"/index.html", "<!doctype html><p>ä</p>"}, {"/assets/blob.bin", binary}, {"/empty.txt", ""}});
  const auto t = f.table();
  EXPECT_EQ(decompress(*t.lookup("/")), "<!doctype html><p>ä</p>");
  EXPECT_EQ(decompress(*t.lookup("/assets/blob.bin")), binary);
  // An empty document decompresses to an empty text, which differs from a failure, where there is
  // no value at all.
  EXPECT_EQ(decompress(*t.lookup("/empty.txt")), "");
}

TEST(DocumentLookup, CorruptOrMisSizedEntriesAreNotServed) {
  Fixture f(Fixture::Docs{{"/index.html", "hello hello hello"}});
  // The packed bytes stay intact and only the stated size is wrong, 18 for a text of 17
  // characters. So decompress has to compare the sizes and not just trust that Brotli succeeded.
  PackedDocument wrong_size = f.entries[0];
  wrong_size.original_size += 1;
  EXPECT_FALSE(decompress(wrong_size).has_value());
  std::string garbage = "\xff\xfe\xfd not brotli";
  PackedDocument corrupt{"/x", reinterpret_cast<const unsigned char*>(garbage.data()), garbage.size(), 5, "text/plain"};
  EXPECT_FALSE(decompress(corrupt).has_value());
}

// The extension is matched without regard to case (".JPG"). A name ending in a dot has none, and a
// dot in a directory's name does not count, so both get the general binary type.
TEST(MimeTypes, ChosenByExtension) {
  struct Case {
    const char* path;
    const char* mime;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-Bx3k.js", "text/javascript"},
      {"/assets/http-9f.mjs", "text/javascript"},
      {"/assets/index-a1.css", "text/css"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/favicon.png", "image/png"},
      {"/assets/photo.JPG", "image/jpeg"},
      {"/assets/poppins-latin-400-normal.woff2", "font/woff2"},
      {"/assets/poppins-latin-400-normal.woff", "font/woff"},
      {"/manifest.json", "application/json"},
      {"/assets/app.wasm", "application/wasm"},
      {"/LICENSE", "application/octet-stream"},
      {"/weird.", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(mime_type_for_path(c.path), c.mime) << c.path;
}
