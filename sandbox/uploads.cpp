// File uploads: a multipart form with one file part named `file`. The file is kept on disk in the
// `uploads` folder beside the database, under a name this server makes (the record's id and the
// extension of the type found in the bytes), never under a name or path the client sent. Only
// pictures, PDF and Office documents are taken, and only when the bytes agree with the name.
// GET /uploads/{name} serves a stored file back without a token, so an <img> or a printed page can
// show it; the name (an id of 24 hexadecimal digits, 16 of them random) is looked up in the records,
// never on disk.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "api.h"

namespace sbx {

namespace {

constexpr size_t kMaxUploadBytes = 10u << 20;
constexpr size_t kMaxOriginalName = 200;
const char* const kRefusedType =
    "Only pictures (PNG, JPEG, WebP, GIF), PDF, Word, Excel and PowerPoint files can be uploaded.";

struct Kind {
  const char* ext;  // the stored file's extension
  const char* mime;
  std::vector<const char*> names;  // extensions a file of this kind may be sent under
  bool picture;
};

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      {"png", "image/png", {"png"}, true},
      {"jpg", "image/jpeg", {"jpg", "jpeg", "jpe", "jfif"}, true},
      {"webp", "image/webp", {"webp"}, true},
      {"gif", "image/gif", {"gif"}, true},
      {"pdf", "application/pdf", {"pdf"}, false},
      {"doc", "application/msword", {"doc"}, false},
      {"xls", "application/vnd.ms-excel", {"xls"}, false},
      {"ppt", "application/vnd.ms-powerpoint", {"ppt"}, false},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", {"docx"}, false},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", {"xlsx"}, false},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation", {"pptx"}, false},
  };
  return k;
}

bool begins(std::string_view data, std::string_view magic) { return data.substr(0, magic.size()) == magic; }

// Whether the bytes are a file of this kind: its signature, and for the Office formats (which are
// ZIP or compound files of any content) the part only that program writes.
bool bytesAre(const Kind& k, std::string_view d) {
  const std::string_view ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  const std::string_view zip("PK\x03\x04", 4);
  std::string ext = k.ext;
  if (ext == "png") return begins(d, "\x89PNG\r\n\x1A\n");
  if (ext == "jpg") return begins(d, "\xFF\xD8\xFF");
  if (ext == "webp") return begins(d, "RIFF") && d.size() >= 12 && d.substr(8, 4) == "WEBP";
  if (ext == "gif") return begins(d, "GIF87a") || begins(d, "GIF89a");
  if (ext == "pdf") return begins(d, "%PDF-");
  if (ext == "doc" || ext == "xls" || ext == "ppt") return begins(d, ole);
  if (ext == "docx") return begins(d, zip) && d.find("word/") != std::string_view::npos;
  if (ext == "xlsx") return begins(d, zip) && d.find("xl/") != std::string_view::npos;
  if (ext == "pptx") return begins(d, zip) && d.find("ppt/") != std::string_view::npos;
  return false;
}

const Kind* kindOf(const std::string& fileName, std::string_view data) {
  auto dot = fileName.rfind('.');
  if (dot == std::string::npos) return nullptr;
  std::string ext = lower(fileName.substr(dot + 1));
  for (auto& k : kinds())
    for (auto* n : k.names)
      if (ext == n) return bytesAre(k, data) ? &k : nullptr;
  return nullptr;
}

const Kind* kindByExt(const std::string& ext) {
  for (auto& k : kinds())
    if (ext == k.ext) return &k;
  return nullptr;
}

// A header parameter such as boundary=... or filename="...", quoted or not.
std::optional<std::string> param(std::string_view header, std::string_view name) {
  size_t at = 0;
  while ((at = header.find(';', at)) != std::string_view::npos) {
    ++at;
    while (at < header.size() && header[at] == ' ') ++at;
    std::string_view rest = header.substr(at);
    if (rest.size() <= name.size() || lower(std::string(rest.substr(0, name.size()))) != name ||
        rest[name.size()] != '=')
      continue;
    rest = rest.substr(name.size() + 1);
    if (!rest.empty() && rest.front() == '"') {
      std::string out;
      for (size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) {
          out += rest[++i];
        } else if (rest[i] == '"') {
          return out;
        } else {
          out += rest[i];
        }
      }
      return std::nullopt;  // unterminated
    }
    return std::string(rest.substr(0, rest.find(';')));
  }
  return std::nullopt;
}

struct Part {
  std::string name, fileName;
  bool isFile = false;
  std::string_view data;
};

// Splits a multipart/form-data body; nullopt when it is not well formed.
std::optional<std::vector<Part>> parts(std::string_view body, const std::string& boundary) {
  if (boundary.empty() || boundary.size() > 70) return std::nullopt;
  const std::string open = "--" + boundary, delim = "\r\n--" + boundary;
  if (!begins(body, open)) return std::nullopt;
  std::vector<Part> out;
  size_t at = open.size();
  for (;;) {
    if (body.substr(at, 2) == "--") return out;  // the closing delimiter
    if (body.substr(at, 2) != "\r\n") return std::nullopt;
    at += 2;
    size_t headEnd = body.find("\r\n\r\n", at);
    if (headEnd == std::string_view::npos) return std::nullopt;
    Part p;
    std::string_view head = body.substr(at, headEnd - at);
    size_t line = 0;
    while (line <= head.size()) {
      size_t eol = head.find("\r\n", line);
      std::string_view h = head.substr(line, eol == std::string_view::npos ? std::string_view::npos : eol - line);
      if (lower(std::string(h.substr(0, 20))) == "content-disposition:") {
        std::string value(h.substr(20));
        p.name = param(value, "name").value_or("");
        if (auto f = param(value, "filename")) {
          p.isFile = true;
          p.fileName = *f;
        }
      }
      if (eol == std::string_view::npos) break;
      line = eol + 2;
    }
    size_t dataFrom = headEnd + 4;
    size_t end = body.find(delim, dataFrom);
    if (end == std::string_view::npos) return std::nullopt;
    p.data = body.substr(dataFrom, end - dataFrom);
    out.push_back(std::move(p));
    at = end + delim.size();
  }
}

std::filesystem::path uploadsDir(const Api& api) { return std::filesystem::path(api.opt.db).parent_path() / "uploads"; }

// The name as the user knows it, without any folder: kept for display only.
std::string displayName(const std::string& sent) {
  std::string base = sent.substr(sent.find_last_of("/\\") == std::string::npos ? 0 : sent.find_last_of("/\\") + 1);
  std::string out;
  for (char ch : base)
    if (static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F) out += ch;
  return out.substr(0, kMaxOriginalName);
}

bool writeWhole(const std::filesystem::path& to, std::string_view data) {
  auto part = to;
  part += ".part";
  {
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    if (!f.write(data.data(), static_cast<std::streamsize>(data.size())) || !f.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(part, to, ec);
  if (ec) std::filesystem::remove(part, ec);
  return !ec;
}

bool isId(const std::string& s) {
  if (s.size() != 24) return false;
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}

}  // namespace

void registerUploadRoutes(Api& api) {
  Route form;
  form.multipart = true;
  api.route(
      "POST", "/upload/single",
      [&api](Ctx& c) {
        std::string type = c.req.get_header_value("Content-Type");
        if (!startsWith(lower(type), "multipart/form-data") || !c.raw)
          return fail(400, "Send the file as a multipart form with one file part named \"file\".");
        auto all = parts(*c.raw, param(type, "boundary").value_or(""));
        if (!all) return fail(400, "The upload form could not be read.");
        const Part* file = nullptr;
        for (auto& p : *all) {
          if (p.name != "file") continue;
          if (file) return fail(400, "Send one file at a time.");
          file = &p;
        }
        if (!file || !file->isFile) return fail(400, "Send the file in a part named \"file\".");
        if (file->data.empty()) return fail(400, "The file is empty.");
        if (file->data.size() > kMaxUploadBytes) return fail(413, "The file is larger than 10 MB.");
        const Kind* kind = kindOf(file->fileName, file->data);
        if (!kind) return fail(415, kRefusedType);

        std::string id = newObjectId();
        std::string stored = id + "." + kind->ext;
        std::error_code ec;
        std::filesystem::create_directories(uploadsDir(api), ec);
        if (ec || !writeWhole(uploadsDir(api) / stored, file->data)) return fail(500, "The file could not be stored.");

        std::string url = "http://127.0.0.1:" + std::to_string(c.req.local_port) + "/api/v1/uploads/" + stored;
        json rec = {{"_id", id},
                    {"fileName", stored},
                    {"originalName", displayName(file->fileName)},
                    {"mimeType", kind->mime},
                    {"size", file->data.size()},
                    {"uploadedBy", c.account},
                    {"school", api.schoolId()},
                    {"createdAt", isoNow()}};
        api.store.insert("uploads", rec);
        json data = {{"url", url},
                     {"fileUrl", url},
                     {"fileName", stored},
                     {"originalName", rec["originalName"]},
                     {"mimeType", kind->mime},
                     {"size", rec["size"]}};
        return ok({{"message", "File uploaded successfully"}, {"fileUrl", url}, {"data", data}});
      },
      form);

  Route open;
  open.isPublic = true;
  api.route(
      "GET", "/uploads/{name}",
      [&api](Ctx& c) {
        const std::string& name = c.var("name");
        auto dot = name.find('.');
        std::string id = name.substr(0, dot);
        const json* rec = isId(id) ? api.store.find("uploads", id) : nullptr;
        if (!rec || str(*rec, "fileName") != name) return fail(404, "File not found.");
        const Kind* kind = kindByExt(name.substr(dot + 1));
        std::ifstream f(uploadsDir(api) / str(*rec, "fileName"), std::ios::binary);
        if (!kind || !f) return fail(404, "File not found.");
        auto bytes =
            std::make_shared<std::string>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        Reply rep{200, nullptr, std::move(bytes)};
        rep.contentType = kind->mime;
        rep.headers.emplace_back("X-Content-Type-Options", "nosniff");
        // Documents are saved, not opened inside whatever asked for them.
        if (!kind->picture) rep.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "\"");
        return rep;
      },
      open);
}

}  // namespace sbx
