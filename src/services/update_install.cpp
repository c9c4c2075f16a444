/*
 * Turns a downloaded package into the installed program file. appimage_of_package unwraps the
 * package to a plain AppImage in memory, check_appimage_digest compares that image with the
 * SHA-256 stamped into its own ELF sections, and replace_appimage swaps it in on disk.
 * check_install_target can run on its own at any time, as it only looks at the path. These
 * functions share no state and report through their returned string, where empty means success and
 * anything else is text for the user.
 */
#include "services/update_install.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace zenlora {

namespace {

constexpr const char* kNeither = "the update is neither an AppImage nor a compressed AppImage";

// The folder part of a path, found without touching the disk: "/opt/z.AppImage" gives "/opt",
// "/z.AppImage" gives "/", and a bare "z.AppImage" gives ".".
std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// gzip (one or more members) into `out`; false when the data is not gzip or expands past limit.
bool gunzip(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out, std::size_t limit) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib demand a gzip header and check the gzip trailer, so
  // raw deflate or zlib data fails here.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  out.clear();
  std::uint8_t buffer[64 * 1024];
  bool ok = false;
  for (;;) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;  // corrupt, or cut off (no progress possible)
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    // Checked after each buffer, so `out` passes the limit by at most one 64 KiB buffer before a
    // small input that expands hugely is given up.
    if (out.size() > limit) break;
    if (rc == Z_STREAM_END) {
      // Only a member that ends exactly where the input ends counts as success. Leftover bytes
      // must be another gzip member, otherwise the next inflate fails.
      if (z.avail_in == 0) {
        ok = true;
        break;
      }
      inflateReset(&z);  // a further gzip member follows
    } else if (z.avail_in == 0 && z.avail_out != 0) {
      break;  // the input ended inside a member
    }
  }
  inflateEnd(&z);
  return ok;
}

// Reads an octal tar field up to its first NUL, skipping blanks: "00000001750" gives 1000. Any
// other character yields UINT64_MAX, which the caller treats as a broken archive.
std::uint64_t tar_number(const std::uint8_t* field, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n && field[i]; ++i) {
    if (field[i] == ' ') continue;
    if (field[i] < '0' || field[i] > '7') return UINT64_MAX;
    v = v * 8 + (field[i] - '0');
  }
  return v;
}

bool looks_like_tar(std::span<const std::uint8_t> data) {
  return data.size() >= 512 && std::memcmp(data.data() + 257, "ustar", 5) == 0;
}

// The first regular member of a tar archive that is an AppImage.
bool appimage_in_tar(std::span<const std::uint8_t> tar, std::vector<std::uint8_t>& out) {
  std::size_t at = 0;
  while (at + 512 <= tar.size()) {
    const std::uint8_t* header = tar.data() + at;
    if (header[0] == 0) return false;  // the end blocks
    const std::uint64_t size = tar_number(header + 124, 12);
    // The loop condition guarantees that `at + 512` fits, so this subtraction cannot wrap, and
    // passing the test keeps the subspan below inside the archive.
    if (size == UINT64_MAX || size > tar.size() - at - 512) return false;
    const char type = static_cast<char>(header[156]);
    const auto body = tar.subspan(at + 512, size);
    if ((type == '0' || type == '\0') && is_appimage(body)) {
      out.assign(body.begin(), body.end());
      return true;
    }
    // Member bodies are padded to whole 512-byte blocks: a size of 1000 takes two blocks, so the
    // next header is 512 + 1024 = 1536 bytes further on.
    at += 512 + (size + 511) / 512 * 512;
  }
  return false;
}

template <typename T>
bool read_at(std::span<const std::uint8_t> b, std::uint64_t at, T& out) {
  // The order matters: once `at` is known not to exceed the size, the subtraction cannot wrap. The
  // copy with memcpy also spares the ELF structures any alignment requirement on `at`.
  if (at > b.size() || b.size() - at < sizeof(T)) return false;
  std::memcpy(&out, b.data() + at, sizeof(T));
  return true;
}

constexpr std::string_view kDigestSection = ".zenlora_digest";
constexpr std::string_view kDigestPrefix = "zenlora-sha256:";

std::string describe(const char* what, const std::string& where, int err) {
  return std::string(what) + " " + where + ": " + std::strerror(err);
}

}  // namespace

// The size test comes first because the bytes up to index 10 are read without further checks.
bool is_appimage(std::span<const std::uint8_t> b) {
  return b.size() > 16 && b[0] == 0x7f && b[1] == 'E' && b[2] == 'L' && b[3] == 'F' && b[8] == 'A' && b[9] == 'I' &&
         b[10] == 2;
}

std::string appimage_of_package(std::span<const std::uint8_t> package, std::vector<std::uint8_t>& appimage,
                                std::size_t limit) {
  if (is_appimage(package)) {
    appimage.assign(package.begin(), package.end());
    return "";
  }
  std::vector<std::uint8_t> inflated;
  // A view, not a copy: after unpacking it points into `inflated`, which therefore has to outlive
  // the tar search.
  std::span<const std::uint8_t> contents = package;
  if (package.size() >= 2 && package[0] == 0x1f && package[1] == 0x8b) {
    if (!gunzip(package, inflated, limit)) return kNeither;
    if (is_appimage(inflated)) {
      appimage = std::move(inflated);
      return "";
    }
    contents = inflated;
  }
  if (looks_like_tar(contents) && appimage_in_tar(contents, appimage)) return "";
  return kNeither;
}

// Walks the ELF headers twice over: once to learn where the image begins, once to find the stamp
// by section name. The stamp is the prefix followed by 64 lower-case hex digits, 79 characters in
// all.
std::string check_appimage_digest(std::span<const std::uint8_t> appimage) {
  const std::string unreadable = "the update's AppImage carries no readable digest of its image; nothing was installed";
  Elf64_Ehdr eh;
  if (!read_at(appimage, 0, eh) || eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
      eh.e_shoff > appimage.size() || eh.e_phoff > appimage.size())
    return unreadable;
  // Where the image starts, as the runtime finds it: past the section table and every segment.
  std::uint64_t start = eh.e_shoff + std::uint64_t(eh.e_shentsize) * eh.e_shnum;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!read_at(appimage, eh.e_phoff + std::uint64_t(i) * eh.e_phentsize, ph)) return unreadable;
    // The furthest end wins: with a section table ending at 191920 and a segment ending at 184096,
    // the image starts at 191920.
    start = std::max<std::uint64_t>(start, ph.p_offset + ph.p_filesz);
  }
  Elf64_Shdr names;
  // The section that holds the other sections' names; sh_name values below are offsets into it.
  if (eh.e_shstrndx >= eh.e_shnum ||
      !read_at(appimage, eh.e_shoff + std::uint64_t(eh.e_shstrndx) * sizeof names, names))
    return unreadable;
  if (names.sh_offset > appimage.size() || names.sh_size > appimage.size()) return unreadable;
  std::optional<std::string_view> stamp;
  for (unsigned i = 0; i < eh.e_shnum && !stamp; ++i) {
    Elf64_Shdr sh;
    if (!read_at(appimage, eh.e_shoff + std::uint64_t(i) * sizeof sh, sh)) return unreadable;
    const std::uint64_t name_at = names.sh_offset + sh.sh_name;
    if (sh.sh_name >= names.sh_size || name_at + kDigestSection.size() + 1 > appimage.size()) continue;
    // Comparing one byte more than the name includes its closing NUL, so a section whose name
    // merely begins this way does not match.
    if (std::memcmp(appimage.data() + name_at, kDigestSection.data(), kDigestSection.size() + 1) != 0) continue;
    if (sh.sh_offset > appimage.size() || appimage.size() - sh.sh_offset < kDigestPrefix.size() + 64) return unreadable;
    stamp = std::string_view(reinterpret_cast<const char*>(appimage.data() + sh.sh_offset), kDigestPrefix.size() + 64);
  }
  if (!stamp || stamp->substr(0, kDigestPrefix.size()) != kDigestPrefix || start > appimage.size()) return unreadable;
  if (sodium_init() < 0) return "the digest library cannot start";
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, appimage.data() + start, appimage.size() - start);
  char hex[2 * sizeof digest + 1];
  // Each call writes two digits and a NUL that the next call overwrites; the last NUL takes the
  // extra byte of `hex`.
  for (std::size_t i = 0; i < sizeof digest; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  if (stamp->substr(kDigestPrefix.size()) != std::string_view(hex, 64))
    return "the update's AppImage is damaged: its image does not match its digest; nothing was installed";
  return "";
}

std::string check_install_target(const std::string& target) {
  if (target.empty() || target[0] != '/')
    return "this copy of Zenlora was not started from an AppImage, so it cannot update itself";
  struct stat st {};
  if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return "the program file " + target + " is missing, so the update has nowhere to go";
  // Write access is asked of the folder and not of the file, because the install creates a new
  // file there and renames it over the old one.
  const std::string folder = folder_of(target);
  if (access(folder.c_str(), W_OK) != 0)
    return "cannot install the update: the folder " + folder +
           " holding Zenlora is not writable for you; move the AppImage to a folder of your own and try again";
  return "";
}

std::string replace_appimage(const std::string& target, std::span<const std::uint8_t> appimage) {
  const std::string folder = folder_of(target);
  // The temporary file sits in the target's own folder because rename cannot cross file systems.
  std::string temp = folder + "/.Zenlora-update-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return describe("cannot write the update into", folder, errno);

  // For failures while the descriptor is still open. The error number is passed in by value, so
  // the close and unlink here cannot change what gets reported.
  auto fail = [&](const char* what, int err) {
    close(fd);
    unlink(temp.c_str());
    return describe(what, folder, err) + "; the installed program is unchanged";
  };
  std::size_t done = 0;
  while (done < appimage.size()) {
    const ssize_t n = write(fd, appimage.data() + done, appimage.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail("cannot write the update into", n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  struct stat old {};
  // mkstemp creates the file for its owner only, so the old program's permissions are carried over
  // with execute bits added: 0640 becomes 0751. Without an old file to ask, 0755 is used.
  const mode_t mode = stat(target.c_str(), &old) == 0 ? ((old.st_mode & 07777) | 0111) : 0755;
  if (fchmod(fd, mode) != 0) return fail("cannot make the update executable in", errno);
  // The contents must be on disk before the rename, or a power cut could leave the new name
  // pointing at incomplete data.
  if (fsync(fd) != 0) return fail("cannot flush the update to disk in", errno);
  // Does not go through `fail`, which would close the descriptor a second time.
  if (close(fd) != 0) {
    unlink(temp.c_str());
    return describe("cannot write the update into", folder, errno) + "; the installed program is unchanged";
  }
  if (rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    return describe("cannot put the update in place of", target, err) + "; the installed program is unchanged";
  }
  // The rename itself must reach the disk too.
  if (const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY); dir >= 0) {
    // The result is ignored, since the new program is already in place by now.
    fsync(dir);
    close(dir);
  }
  return "";
}

}  // namespace zenlora
