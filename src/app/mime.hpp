#pragma once
#include <string_view>

namespace zenlora {
// MIME type chosen by the file's extension (case-insensitive); unknown ones are served as bytes.
std::string_view mime_type_for_path(std::string_view path);
}  // namespace zenlora
