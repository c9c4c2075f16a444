// The update service: manifest and version rules, minisign signatures made here by Debian's
// minisign with keys generated for the run, the install into a temporary folder, and the whole
// service against a release server in the same main loop.
#include <elf.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "call_harness.hpp"
#include "services/channel.hpp"
#include "services/minisign.hpp"
#include "services/process_service.hpp"
#include "services/update_install.hpp"
#include "services/update_manifest.hpp"
#include "services/update_service.hpp"
#include "shell/permissions.hpp"

using namespace zenlora;
using zenlora::testing::call;
using zenlora::testing::run_until;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Binary mode keeps every byte as it is, which the comparisons of packages rely on. A file that
// cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& data, mode_t mode = 0644) {
  // The stream is a temporary, closed at the end of this statement, so the data is written before
  // the mode changes.
  std::ofstream(path, std::ios::binary) << data;
  // Set explicitly because the mode of a newly created file depends on the umask, and that of an
  // existing file would stay as it was.
  chmod(path.c_str(), mode);
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string base64(const std::string& s) {
  gchar* b = g_base64_encode(reinterpret_cast<const guchar*>(s.data()), s.size());
  std::string out = b;
  g_free(b);
  return out;
}

// An AppImage as make-appimage makes one, in small: an ELF header with the type-2 magic, a section
// table naming .zenlora_digest, which holds the SHA-256 of what follows the table (the image).
// `digest_of` stamps the digest of another image, for a damaged one.
std::string fake_appimage(const std::string& image, std::optional<std::string> digest_of = std::nullopt) {
  // The length is given because the text starts with a NUL. It is 1 + 9 + 1 + 15 + 1 = 27 bytes,
  // which puts .shstrtab at offset 1 and .zenlora_digest at offset 11, the two sh_name values
  // below.
  const std::string names("\0.shstrtab\0.zenlora_digest\0", 27);
  unsigned char digest[crypto_hash_sha256_BYTES];
  // Only the stamped digest changes with digest_of; the image appended at the end is always the
  // one passed first.
  const std::string& digested = digest_of ? *digest_of : image;
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(digested.data()), digested.size());
  std::string stamp = "zenlora-sha256:";
  for (unsigned char b : digest) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    stamp += hex;
  }
  // The 15-character prefix and 64 hex digits make 79 bytes; the padding brings the section to a
  // fixed 80.
  stamp.resize(80, '\0');
  Elf64_Ehdr eh{};
  // The literal is split so that the hex escapes end where they should: E and A are hex digits too
  // and would be read as part of the escape before them.
  std::memcpy(eh.e_ident,
              "\x7f"
              "ELF\x02\x01\x01\x00"
              "AI\x02",
              11);
  // The section table follows the header, the names and the stamp: 64 + 27 + 80 = 171. Its three
  // entries take 192 bytes, so the image starts at byte 363.
  eh.e_shoff = sizeof eh + names.size() + stamp.size();
  eh.e_shentsize = sizeof(Elf64_Shdr);
  eh.e_shnum = 3;
  // Index of the section that holds the section names.
  eh.e_shstrndx = 1;
  // Entry 0 stays all zero, as ELF requires of the first section header.
  Elf64_Shdr sh[3]{};
  sh[1].sh_name = 1;
  sh[1].sh_offset = sizeof eh;
  sh[1].sh_size = names.size();
  sh[2].sh_name = 11;
  sh[2].sh_offset = sizeof eh + names.size();
  sh[2].sh_size = stamp.size();
  std::string out(reinterpret_cast<const char*>(&eh), sizeof eh);
  out += names + stamp;
  out.append(reinterpret_cast<const char*>(sh), sizeof sh);
  // The digest covers only these last bytes, so the stamp in front of them does not have to
  // include itself.
  return out + image;
}

// Runs a program found on the PATH and waits for it. True means that it started and exited with 0;
// its stderr is dropped, so a failing tool shows only as false.
bool run(std::vector<std::string> argv, std::string* out = nullptr) {
  std::vector<gchar*> args;
  // Points into the strings of argv, which is this function's own copy and must not change before
  // the spawn.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  gchar* stdout_text = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const bool ok =
      g_spawn_sync(nullptr, args.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                   nullptr, nullptr, &stdout_text, nullptr, &status, &error);
  if (error) g_error_free(error);
  // Taken as a C string, so output would end at its first NUL.
  if (out && stdout_text) *out = stdout_text;
  g_free(stdout_text);
  return ok && g_spawn_check_wait_status(status, nullptr);
}

// A minisign key pair made for this run; the public key as a build is configured with it.
struct Key {
  // The first two are file paths; setting is the content of the public key file in Base64.
  std::string secret, public_file, setting;
};

Key make_key(const std::string& dir, const std::string& name) {
  Key k{dir + "/" + name + ".key", dir + "/" + name + ".pub", ""};
  // -W makes a key without a password, so neither this call nor a later signing stops to ask for
  // one; -f replaces an earlier pair.
  EXPECT_TRUE(run({"minisign", "-G", "-W", "-f", "-p", k.public_file, "-s", k.secret}));
  k.setting = base64(read_file(k.public_file));
  return k;
}

// The text of the .minisig file for `data`, signed with `key`.
std::string sign(const std::string& dir, const Key& key, const std::string& data, bool legacy = false,
                 const std::string& trusted = "timestamp:1 file:package") {
  // The same file name serves every call with this folder, so each call overwrites the last input
  // and signature. The caller gets the signature as text and does not depend on the file
  // afterwards.
  const std::string file = dir + "/to-sign";
  write_file(file, data);
  std::vector<std::string> argv = {"minisign",        "-S", "-s",   key.secret, "-m", file, "-x",
                                   file + ".minisig", "-t", trusted};
  // Signs the data itself and not its hash, the older of the two formats the verifier has to
  // accept.
  if (legacy) argv.push_back("-l");
  EXPECT_TRUE(run(argv));
  return read_file(file + ".minisig");
}

// A folder that lives as long as the object. Files in it need no clean-up of their own, but its
// contents must stay deletable until the destructor runs.
class TempDir {
 public:
  TempDir() {
    gchar* d = g_dir_make_tmp("zenlora-update-XXXXXX", nullptr);
    path = d;
    g_free(d);
  }
  ~TempDir() { run({"rm", "-rf", path}); }
  std::string path;
};

// ---------------------------------------------------------------------------------------------

TEST(UpdateManifest, VersionsCompareBySemanticPrecedence) {
  struct Case {
    const char *a, *b;
    int order;
  };
  // Numbers compare as numbers, so 1.10.0 is above 1.9.9 and rc.10 above rc.9. A pre-release comes
  // before its release, a numeric identifier before a word (alpha.1 before alpha.beta), build
  // metadata does not count, and a leading v is allowed.
  for (const auto& c : std::vector<Case>{{"1.2.0", "1.1.0", 1},
                                         {"1.1.0", "1.1.0", 0},
                                         {"1.10.0", "1.9.9", 1},
                                         {"v2.0.0", "1.99.0", 1},
                                         {"1.2.0-beta.2", "1.2.0", -1},
                                         {"1.2.0-alpha.1", "1.2.0-alpha.beta", -1},
                                         {"1.2.0-rc.10", "1.2.0-rc.9", 1},
                                         {"1.2.0+build.5", "1.2.0", 0},
                                         {"1.1.0-rc", "1.1.0", -1}}) {
    auto order = compare_versions(c.a, c.b);
    ASSERT_TRUE(order) << c.a << " vs " << c.b;
    // Reduced to 1, 0 or -1 first, because only the sign of the result matters here.
    EXPECT_EQ(*order > 0 ? 1 : *order < 0 ? -1 : 0, c.order) << c.a << " vs " << c.b;
  }
  // A number past what the parser holds is refused, not wrapped round to a small one.
  for (const char* bad : {"1.2", "one.two.three", "1.02.0", "", "1.2.0-", "99999999999999999999.0.0", "1.1.0.1"})
    EXPECT_FALSE(compare_versions(bad, "1.0.0")) << bad;
}

TEST(UpdateManifest, ChecksDecideByStatusVersionAndPlatform) {
  // The signature is only carried along at this stage; the test expects the same text back and
  // nothing is verified.
  const std::string entry = R"({"url":"https://r.example/Z.AppImage","signature":"c2ln"})";
  // Puts the version and the platforms text into the JSON unescaped, so platforms must itself be
  // valid JSON.
  auto manifest = [&](const std::string& version, const std::string& platforms) {
    return R"({"version":")" + version + R"(","notes":"Fixes","pub_date":"2026-01-02T03:04:05Z","platforms":)" +
           platforms + "}";
  };
  const std::string missing =
      "the platform `linux-x86_64-appimage` was not found in the release manifest's `platforms`";
  const std::string unreadable = "Could not fetch a valid release JSON from the remote";
  struct Case {
    const char* name;
    unsigned status;
    std::string body;
    std::string error;
    bool update;
  };
  // A response has one of three results: an update, an error, or neither when there is nothing
  // newer. 204 and an equal or older version belong to the last kind, while a newer version
  // without an entry for this platform is an error.
  const std::vector<Case> cases = {
      {"newer, own platform key", 200, manifest("1.2.0", R"({"linux-x86_64-appimage":)" + entry + "}"), "", true},
      {"newer, key without the package kind", 200, manifest("1.2.0", R"({"linux-x86_64":)" + entry + "}"), "", true},
      {"equal version", 200, manifest("1.1.0", R"({"linux-x86_64-appimage":)" + entry + "}"), "", false},
      {"older version", 200, manifest("1.0.9", R"({"linux-x86_64-appimage":)" + entry + "}"), "", false},
      {"missing platform key", 200, manifest("1.2.0", R"({"windows-x86_64":)" + entry + "}"), missing, false},
      {"top-level url and signature", 200, R"({"version":"1.3.0","url":"https://r.example/Z","signature":"c2ln"})", "",
       true},
      {"no content", 204, "", "", false},
      {"server error", 500, "oops", "update endpoint did not respond with a successful status code", false},
      {"not found", 404, "{}", "update endpoint did not respond with a successful status code", false},
      {"unreadable JSON", 200, "{\"version\": ", unreadable, false},
      {"not a version", 200, manifest("latest", "{}"), unreadable, false},
      {"entry without a signature", 200,
       manifest("1.2.0", R"({"linux-x86_64-appimage":{"url":"https://r.example/Z"}})"), unreadable, false},
  };
  for (const auto& c : cases) {
    // The running version is 1.1.0 throughout, so 1.2.0 is offered while 1.1.0 and 1.0.9 are not.
    const auto r = evaluate_manifest(c.status, c.body, "1.1.0");
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.update.has_value(), c.update) << c.name;
  }
  const auto found = evaluate_manifest(200, manifest("1.2.0", R"({"linux-x86_64-appimage":)" + entry + "}"), "1.1.0");
  ASSERT_TRUE(found.update);
  EXPECT_EQ(found.update->url, "https://r.example/Z.AppImage");
  EXPECT_EQ(found.update->signature, "c2ln");
  EXPECT_EQ(found.update->notes, "Fixes");
  EXPECT_EQ(found.update->date, "2026-01-02T03:04:05Z");
}

// The manifest carries no signature of its own, so the release it offers is compared with the
// signed comment of the package: a marker word, the version, then the file name.
TEST(UpdateManifest, TheSignedCommentMustNameTheOfferedNewerRelease) {
  ReleaseEntry entry;
  entry.version = "1.2.0";
  // The file name is the last part of the path, without the query and with its escapes resolved:
  // "Zenlora 1.2.0.AppImage". The comment therefore has to hold a blank where the address has %20.
  entry.url = "https://r.example/download/v1.2.0/Zenlora%201.2.0.AppImage?sig=1";
  struct Case {
    const char* name;
    std::string comment, current;
    std::string error_part;  // empty: accepted
  };
  // Everything after the version is the file name, blanks included. Two rows are wrong in more
  // than one way and fix the order of the checks: the version must match the offer and be newer
  // than the running one before the file name is looked at.
  const std::vector<Case> cases = {
      {"the same release, a blank in its name", "zenlora 1.2.0 Zenlora 1.2.0.AppImage", "1.1.0", ""},
      {"the same release, file name unescaped", "zenlora 1.2.0 Zenlora%201.2.0.AppImage", "1.1.0", "for the file"},
      {"another version", "zenlora 1.0.0 Zenlora%201.2.0.AppImage", "1.1.0", "for version 1.0.0, not the 1.2.0"},
      {"not newer than the running one", "zenlora 1.2.0 x", "1.2.0", "which is not newer than this 1.2.0"},
      {"a timestamp comment", "timestamp:1700000000\tfile:Zenlora.AppImage", "1.1.0", "does not name"},
      {"no file name", "zenlora 1.2.0", "1.1.0", "does not name"},
      {"empty", "", "1.1.0", "does not name"},
  };
  for (const auto& c : cases) {
    const auto why = check_signed_release(c.comment, entry, c.current);
    // An empty part would be found in any text, so the accepted case has to be compared exactly.
    if (c.error_part.empty())
      EXPECT_EQ(why, "") << c.name;
    else
      EXPECT_NE(why.find(c.error_part), std::string::npos) << c.name << ": " << why;
  }
}

// ---------------------------------------------------------------------------------------------

class Signatures : public ::testing::Test {
 protected:
  // Keys are made once per suite and not per test. The fixture derived from this one is a suite of
  // its own, so this runs again for it and replaces the folder and both keys.
  static void SetUpTestSuite() {
    dir = new TempDir;
    good = make_key(dir->path, "good");
    other = make_key(dir->path, "other");
  }
  static void TearDownTestSuite() { delete dir; }
  static inline TempDir* dir = nullptr;
  static inline Key good, other;
};

TEST_F(Signatures, VerifyOnlyTheSignedBytesWithTheTrustedKey) {
  // Its image starts at byte 363, so the byte flipped below at 5000 lies inside the image.
  const std::string package = fake_appimage(std::string(100000, 'z'));
  // The three signatures cover the same bytes and differ in format or key, so each refusal below
  // has a single cause.
  const std::string prehashed = sign(dir->path, good, package);
  const std::string legacy = sign(dir->path, good, package, true);
  const std::string by_other = sign(dir->path, other, package);
  std::string flipped = package;
  // Changes one bit, keeping the length.
  flipped[5000] ^= 0x01;

  // The trusted comment altered, its global signature left as it was.
  std::string altered = prehashed;
  // Must be found, as a replacement at npos would throw and hide the reason.
  const auto at = altered.find("timestamp:1");
  ASSERT_NE(at, std::string::npos);
  // Both texts have 11 characters, so the signature file keeps its layout and only the signed
  // comment differs.
  altered.replace(at, 11, "timestamp:9");

  struct Case {
    const char* name;
    std::string data, signature, key;
    std::string error;
  };
  // The key is accepted both as the Base64 of the whole public key file and as that file's second
  // line alone. The error texts are compared in full, so a case cannot pass by failing for another
  // reason.
  const std::vector<Case> cases = {
      {"prehashed", package, prehashed, good.setting, ""},
      {"legacy", package, legacy, good.setting, ""},
      {"the key's bare Base64 line", package, prehashed,
       read_file(good.public_file).substr(read_file(good.public_file).find('\n') + 1), ""},
      {"another key", package, by_other, good.setting, "the update was signed with another key than this build trusts"},
      {"a flipped byte", flipped, prehashed, good.setting, "the update's signature does not match its contents"},
      {"a flipped byte, legacy", flipped, legacy, good.setting, "the update's signature does not match its contents"},
      {"trusted comment altered", package, altered, good.setting,
       "the signature's trusted comment has no valid global signature"},
      {"not a signature file", package, "hello\n", good.setting, "the signature is not a minisign signature file"},
      {"no key in this build", package, prehashed, "",
       "the update public key of this build is not a minisign public key"},
  };
  for (const auto& c : cases) EXPECT_EQ(minisign::verify(bytes_of(c.data), c.signature, c.key), c.error) << c.name;

  std::string decoded;
  // A signature travels in the manifest as Base64 of the whole signature file, so the decoder has
  // to give that file back unchanged.
  EXPECT_TRUE(minisign::decode_base64(base64(prehashed), decoded));
  EXPECT_EQ(decoded, prehashed);
  EXPECT_FALSE(minisign::decode_base64("not*base64!", decoded));
}

// ---------------------------------------------------------------------------------------------

std::string gzip(const std::string& dir, const std::string& name, const std::string& data) {
  // Keeps the plain file beside the .gz and replaces a .gz from an earlier call with the same
  // name.
  write_file(dir + "/" + name, data);
  EXPECT_TRUE(run({"gzip", "-f", "-k", dir + "/" + name}));
  return read_file(dir + "/" + name + ".gz");
}

// A package may be the AppImage itself, a gzip of it, or a tar.gz with it among other members. All
// accepted forms must yield the same bytes.
TEST(UpdateInstall, FindsTheAppImageInsideAPackage) {
  TempDir t;
  const std::string image = fake_appimage("new program");
  write_file(t.path + "/Zenlora.AppImage", image);
  write_file(t.path + "/README", "notes");
  // README comes first in the archive, so a member that is no AppImage has to be passed over.
  ASSERT_TRUE(run({"tar", "-C", t.path, "-czf", t.path + "/pkg.tar.gz", "README", "Zenlora.AppImage"}));
  ASSERT_TRUE(run({"tar", "-C", t.path, "-czf", t.path + "/none.tar.gz", "README"}));
  // Hostile archives: member names that climb out or are absolute, a link before the AppImage, two
  // AppImages. Only bytes are taken from an archive, never a name, so nothing lands on disk.
  write_file(t.path + "/Other.AppImage", fake_appimage("another program"));
  ASSERT_TRUE(run({"ln", "-s", "/etc/passwd", t.path + "/link.AppImage"}));
  // The transform puts ../../ in front of the member's name, and -P stops tar from stripping it
  // again.
  ASSERT_TRUE(run(
      {"tar", "-C", t.path, "-P", "--transform", "s,^,../../,", "-czf", t.path + "/dots.tar.gz", "Zenlora.AppImage"}));
  ASSERT_TRUE(run({"tar", "-C", t.path, "-P", "--transform", "s,^,/tmp/zenlora-probe-,", "-czf",
                   t.path + "/absolute.tar.gz", "Zenlora.AppImage"}));
  // The link's name ends in .AppImage but the member has no content, so the search must go on to
  // the real one behind it.
  ASSERT_TRUE(run({"tar", "-C", t.path, "-czf", t.path + "/link.tar.gz", "link.AppImage", "Zenlora.AppImage"}));
  // Two valid images with different contents; the comparison below shows that the first one in
  // archive order is taken.
  ASSERT_TRUE(
      run({"tar", "-C", t.path, "-czf", t.path + "/two.tar.gz", "README", "Zenlora.AppImage", "Other.AppImage"}));
  const std::string neither = "the update is neither an AppImage nor a compressed AppImage";
  struct Case {
    const char* name;
    std::string package;
    std::string error;
  };
  // The refused inputs share one error text. The plain ELF file lacks the AppImage mark in its
  // header, and the cut gzip keeps only its first 40 bytes.
  const std::vector<Case> cases = {
      {"an AppImage", image, ""},
      {"a tar.gz holding one", read_file(t.path + "/pkg.tar.gz"), ""},
      {"a member named ../../Zenlora.AppImage", read_file(t.path + "/dots.tar.gz"), ""},
      {"a member with an absolute name", read_file(t.path + "/absolute.tar.gz"), ""},
      {"a link before the AppImage", read_file(t.path + "/link.tar.gz"), ""},
      {"two AppImages: the first", read_file(t.path + "/two.tar.gz"), ""},
      {"a gzip-compressed AppImage", gzip(t.path, "bare", image), ""},
      {"a tar.gz without one", read_file(t.path + "/none.tar.gz"), neither},
      {"a plain ELF file",
       std::string("\x7f"
                   "ELF\x02\x01\x01",
                   7) +
           std::string(100, '\0'),
       neither},
      {"text", "<html>not found</html>", neither},
      {"a gzip cut off halfway", gzip(t.path, "cut", image + std::string(4096, 'q')).substr(0, 40), neither},
  };
  for (const auto& c : cases) {
    // The last argument caps the unpacked size at 1 << 20 = 1,048,576 bytes, far above what these
    // cases need.
    Bytes out;
    EXPECT_EQ(appimage_of_package(bytes_of(c.package), out, 1 << 20), c.error) << c.name;
    // On an error the output is not looked at, as nothing is promised about it.
    if (c.error.empty()) {
      EXPECT_EQ(std::string(out.begin(), out.end()), image) << c.name;
    }
  }
  // Unpacking the member under its absolute name would have left this file behind.
  EXPECT_FALSE(g_file_test("/tmp/zenlora-probe-Zenlora.AppImage", G_FILE_TEST_EXISTS));
  // A small package that inflates past the cap is refused, not unpacked into memory.
  Bytes out;
  // The input unpacks to 4 << 20 = 4,194,304 zero bytes, four times the cap, although its
  // compressed form is small.
  EXPECT_EQ(appimage_of_package(bytes_of(gzip(t.path, "bomb", std::string(4 << 20, '\0'))), out, 1 << 20), neither);
}

TEST(UpdateInstall, ReplacesTheFileWholeAndExecutable) {
  TempDir t;
  const std::string target = t.path + "/Zenlora.AppImage";
  // Starts as 0700, so that the mode checked later shows both what was kept and what was added.
  write_file(target, fake_appimage("old"), 0700);
  EXPECT_EQ(check_install_target(target), "");
  EXPECT_EQ(replace_appimage(target, bytes_of(fake_appimage("new"))), "");
  EXPECT_EQ(read_file(target), fake_appimage("new"));
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // 0700 with the execute bit for everyone, 0111, gives 0711; group and others gain no right to
  // read.
  EXPECT_EQ(st.st_mode & 0777, 0711u);  // the owner's rights kept, executable for all
  // Nothing of the temporary file is left beside it.
  GDir* d = g_dir_open(t.path.c_str(), 0, nullptr);
  // The listing leaves out "." and "..", so the target alone counts as 1.
  int entries = 0;
  while (g_dir_read_name(d)) ++entries;
  g_dir_close(d);
  EXPECT_EQ(entries, 1);

  // An empty path stands for a program not started from an AppImage, and the second path names no
  // file; neither can be replaced.
  EXPECT_NE(check_install_target(""), "");
  EXPECT_NE(check_install_target(t.path + "/missing.AppImage"), "");
}

// Replacing the file needs write access to its folder and not just to the file, so a read-only
// folder must be refused by the early check and by the replacement itself.
TEST(UpdateInstall, AnUnwritableFolderIsRefusedAndTheOldFileStaysByteForByte) {
  TempDir t;
  const std::string folder = t.path + "/ro";
  g_mkdir(folder.c_str(), 0755);
  const std::string target = folder + "/Zenlora.AppImage";
  const std::string old = fake_appimage("old program");
  // The old program has to be in place before the folder loses its write permission.
  write_file(target, old, 0755);
  chmod(folder.c_str(), 0555);
  // The temporary folder is made for its owner only; without this the child could not reach the
  // target after changing its user, and the refusals would prove nothing about the inner folder.
  chmod(t.path.c_str(), 0755);
  // Root writes anywhere, so the check runs as an ordinary user in a child process.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit only. A normal return would run the rest of the test a second
  // time and let its copy of TempDir delete the folder.
  if (child == 0) {
    // 3 means that the user could not be changed, which keeps that apart from 1, where one of the
    // two calls was not refused.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    const bool refused = !check_install_target(target).empty();
    // Called even though the check has refused, so the replacement is shown to fail by itself and
    // not just because it is skipped.
    const bool write_failed = !replace_appimage(target, bytes_of(fake_appimage("new"))).empty();
    _exit(refused && write_failed ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The exit code counts only if the child ended normally; one killed by a signal fails here too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(read_file(target), old);
  // Gives the folder its write permission back, without which an ordinary user could not delete
  // the file in it when TempDir cleans up.
  chmod(folder.c_str(), 0755);
}

// ---------------------------------------------------------------------------------------------

// The release server: a manifest, packages with and without a content length, a package cut off
// halfway, and one that stops sending.
struct Release {
  std::string manifest;
  unsigned manifest_status = 200;
  std::string package;
  // Counts requests to the soup server, whatever their path, so a test can show that nothing more
  // was fetched. The cut-off server does not add to it.
  int requests = 0;
};

// Answers from the Release as it is at that moment, so a test changes the server by changing the
// struct. It runs in the test's own main loop and replies only while something turns that loop.
void serve_release(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
  auto* r = static_cast<Release*>(data);
  ++r->requests;
  const std::string p = path;
  auto* headers = soup_server_message_get_response_headers(msg);
  auto* body = soup_server_message_get_response_body(msg);
  if (p == "/latest.json") {
    // Copied, so the test may replace the manifest while the response is still being sent.
    soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, r->manifest.data(), r->manifest.size());
    soup_server_message_set_status(msg, r->manifest_status, nullptr);
  } else if (p == "/pkg") {
    soup_server_message_set_response(msg, "application/octet-stream", SOUP_MEMORY_COPY, r->package.data(),
                                     r->package.size());
    soup_server_message_set_status(msg, 200, nullptr);
  } else if (p == "/chunked") {
    // With chunked encoding no Content-Length is sent, so the client cannot know the size
    // beforehand.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_server_message_set_status(msg, 200, nullptr);
    // A package with a 150,000-byte image has 150,363 bytes: 21 pieces of 7,000 and a last one of
    // 3,363, which the min below cuts to size.
    for (std::size_t at = 0; at < r->package.size(); at += 7000)
      soup_message_body_append(body, SOUP_MEMORY_COPY, r->package.data() + at,
                               std::min<std::size_t>(7000, r->package.size() - at));
    // Marks the end of the body; the stalling path below leaves this out, so its response stays
    // open.
    soup_message_body_complete(body);
  } else if (p == "/stall") {
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_server_message_set_status(msg, 200, nullptr);
    soup_message_body_append(body, SOUP_MEMORY_COPY, r->package.data(), 100);  // then silence
  } else {
    soup_server_message_set_status(msg, 404, nullptr);
  }
}

// Promises the whole package, sends half of it and hangs up.
gboolean serve_cut_off(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  const auto* r = static_cast<Release*>(data);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  // The header names the full size while only half follows, so the client can tell a broken
  // transfer from a short file.
  const std::string head =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(r->package.size()) + "\r\nConnection: close\r\n\r\n";
  g_output_stream_write_all(out, head.data(), head.size(), nullptr, nullptr, nullptr);
  // For 150,363 bytes this sends 75,181. The writes block, so the main loop does nothing else
  // until the half has been handed over.
  g_output_stream_write_all(out, r->package.data(), r->package.size() / 2, nullptr, nullptr, nullptr);
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  // TRUE tells the socket service that the connection has been dealt with.
  return TRUE;
}

// Joins the update service, two local servers and an installed old program in a fresh folder for
// each test. Tests change the release, publish a manifest for it, and then check and install
// through the dispatcher as a client would. The signing keys come from the base fixture and are
// shared by the suite.
class UpdateServiceTest : public Signatures {
 protected:
  void SetUp() override {
    server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, serve_release, &release, nullptr);
    // Port 0 lets the system pick a free one, which is read back from the server's address below.
    ASSERT_TRUE(soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr));
    GSList* uris = soup_server_get_uris(server);
    base = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, (GDestroyNotify)g_uri_unref);

    // A bare socket service, because the HTTP server would not break off in the middle of a
    // response that it has given a length.
    cut_off = g_socket_service_new();
    const guint16 port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(cut_off), nullptr, nullptr);
    cut_off_url = "http://127.0.0.1:" + std::to_string(port) + "/pkg";
    g_signal_connect(cut_off, "incoming", G_CALLBACK(serve_cut_off), &release);

    target = folder.path + "/Zenlora-1.1.0-x86_64.AppImage";
    write_file(target, old_program, 0755);
    // Differs from old_program, so the content of the target tells whether an install took place.
    release.package = fake_appimage(std::string(150000, 'n'));

    UpdateSettings settings{base + "/latest.json", good.setting, "1.1.0", target};
    // 1,048,576 bytes: the usual package of about 150 KB fits, and the oversized one can stay
    // small enough for a test.
    settings.max_package_bytes = 1 << 20;
    // Short, so that the stalled download gives up after 400 ms without data.
    settings.stall_timeout_ms = 400;
    // Both callbacks do nothing, so a command that uses them cannot end the test process or open a
    // program.
    ctx.quit = [](int) {};
    ctx.open_uri = [](const std::string&) {};
    // Updates and channels share one dispatcher and context, which lets an install report to a
    // channel by its id.
    register_update_service(dispatcher, ctx, settings);
    register_channel_operations(dispatcher, ctx);
  }
  void TearDown() override {
    ctx.resources.close_all();
    // The condition never holds, so the loop turns for the whole limit and pending callbacks can
    // run while the servers and this fixture still exist.
    run_until([] { return false; }, 50);
    g_socket_service_stop(cut_off);
    g_object_unref(cut_off);
    g_object_unref(server);
  }

  // Publishes `url` as `version`, signed with `key` for the release its trusted comment names.
  void publish(const std::string& url, const Key& key, const std::string& version = "1.2.0", std::string trusted = "") {
    // The default comment matches the offer: for base + "/pkg" and 1.2.0 it is "zenlora 1.2.0
    // pkg". A test passes its own to make the two disagree.
    if (trusted.empty()) trusted = "zenlora " + version + " " + url.substr(url.find_last_of('/') + 1);
    // Signs the package as it is now, so a test that changes release.package must do so before it
    // publishes.
    const std::string sig = base64(sign(folder.path, key, release.package, false, trusted));
    // The manifest holds one platform entry, with the signature file as Base64 text.
    release.manifest = nlohmann::json{{"version", version},
                                      {"platforms", {{"linux-x86_64-appimage", {{"url", url}, {"signature", sig}}}}}}
                           .dump();
  }

  json check() {
    auto out = call(dispatcher, op::kUpdateCheck);
    EXPECT_TRUE(out.ok) << out.error();
    return out.value;
  }

  // Runs download-and-install with a channel, collecting the events as the client would.
  zenlora::testing::Outcome install(const json& record, std::vector<json>& events) {
    const auto channel = call(dispatcher, op::kChannelNew).value;
    bool closed = false;
    // Asks for the next events and, when they arrive, asks again until the channel reports that it
    // is closed. It captures local variables by reference, so install must not return while a
    // request is still open.
    std::function<void()> listen = [&] {
      dispatcher.dispatch(zenlora::testing::kMainCaller, op::kChannelNext, {{"rid", channel}}, [&](bool ok, json v) {
        ASSERT_TRUE(ok);
        // One answer can carry several events; they are appended in the order given.
        for (auto& e : v["events"]) events.push_back(e);
        if (v["closed"].get<bool>())
          closed = true;
        else
          listen();
      });
    };
    // Listening starts before the download, so a request is already waiting when the first event
    // comes.
    listen();
    auto out = call(dispatcher, op::kUpdateDownloadAndInstall, {{"rid", record["rid"]}, {"channel", channel}});
    // The outcome of the call may arrive before the last events, so the channel's end is awaited
    // separately.
    EXPECT_TRUE(run_until([&] { return closed; })) << "the channel was never closed";
    return out;
  }

  // Both servers are given its address, so changes made by a test show in the next response.
  Release release;
  SoupServer* server = nullptr;
  GSocketService* cut_off = nullptr;
  std::string base, cut_off_url, target;
  // One per test, unlike the suite's dir; it holds the target and the files made while signing.
  TempDir folder;
  const std::string old_program = fake_appimage("the old program");
  HostContext ctx{};
  Dispatcher dispatcher{Capability::main_window()};
};

TEST_F(UpdateServiceTest, FindsVerifiesAndInstallsWithEventsInOrder) {
  for (const char* path : {"/pkg", "/chunked"}) {
    SCOPED_TRACE(path);
    // The first round has replaced the target, so the old program is put back before the second.
    write_file(target, old_program, 0755);
    publish(base + path, good);
    const json record = check();
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["version"], "1.2.0");
    EXPECT_EQ(record["currentVersion"], "1.1.0");
    // The manifest is handed on as a parsed object, not as text.
    EXPECT_TRUE(record["rawJson"].is_object());

    std::vector<json> events;
    auto out = install(record, events);
    ASSERT_TRUE(out.ok) << out.error();
    EXPECT_EQ(read_file(target), release.package);
    EXPECT_EQ(access(target.c_str(), X_OK), 0);

    // Started, at least one Progress and Finished. The indexing below depends on it.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front()["event"], "Started");
    EXPECT_EQ(events.back()["event"], "Finished");
    // A length when the server gave one, none when it sent the body in chunks.
    if (std::string(path) == "/pkg") {
      EXPECT_EQ(events.front()["data"]["contentLength"], release.package.size());
    } else {
      EXPECT_FALSE(events.front()["data"].contains("contentLength"));
    }
    std::size_t received = 0;
    // Skips the first and last event, so that everything between them has to be Progress.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      received += events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    // The chunk lengths must add up to the size of the package, with nothing counted twice or left
    // out.
    EXPECT_EQ(received, release.package.size());
  }
}

// Each case breaks one thing and must end in its own message with the old program untouched.
// Publishing happens inside prepare, because the signature has to fit the package and the address
// of that case.
TEST_F(UpdateServiceTest, FailuresLeaveTheInstalledFileByteForByte) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {"signed with another key", [&] { publish(base + "/pkg", other); },
       "the update was signed with another key than this build trusts"},
      // The manifest is unsigned: an old release, rightly signed, offered as a newer one.
      {"an older release under a higher manifest version",
       [&] { publish(base + "/pkg", good, "9.9.9", "zenlora 1.0.0 Zenlora-1.0.0-x86_64.AppImage"); },
       "the update's signature is for version 1.0.0, not the 9.9.9 the release manifest offers"},
      {"signed for another file", [&] { publish(base + "/pkg", good, "1.2.0", "zenlora 1.2.0 other.AppImage"); },
       "the update's signature is for the file other.AppImage, not the pkg"},
      {"a signature naming no release", [&] { publish(base + "/pkg", good, "1.2.0", "timestamp:1 file:pkg"); },
       "the update's signature does not name a Zenlora release"},
      {"signature not Base64",
       [&] {
         // Publishes a good release first and then changes only the signature text, so the rest of
         // the manifest stays valid.
         publish(base + "/pkg", good);
         auto m = nlohmann::json::parse(release.manifest);
         m["platforms"]["linux-x86_64-appimage"]["signature"] = "%%% not base64 %%%";
         release.manifest = m.dump();
       },
       "the update's signature is not valid Base64"},
      {"cut off halfway", [&] { publish(cut_off_url, good); }, "the update download"},
      {"stalled", [&] { publish(base + "/stall", good); }, "the update download stalled"},
      {"larger than the cap",
       [&] {
         // 2 << 20 = 2,097,152 bytes of image, twice the cap set in SetUp.
         release.package = fake_appimage(std::string(2 << 20, 'b'));
         publish(base + "/pkg", good);
       },
       "the update is larger than the 1 MB this program accepts"},
      {"an AppImage whose image no longer matches its digest",
       [&] {
         // Both images have 150,000 bytes, but the stamped digest belongs to the other one. The
         // damaged package is signed correctly, so only the digest check can refuse it.
         release.package = fake_appimage(std::string(150000, 'n'), std::string(150000, 'm'));
         publish(base + "/pkg", good);
       },
       "the update's AppImage is damaged: its image does not match its digest"},
      {"an AppImage without a digest",
       [&] {
         // Carries the AppImage mark, but the zeros after it describe no section table in which a
         // digest could be found.
         release.package = std::string(
                               "\x7f"
                               "ELF\x02\x01\x01\x00"
                               "AI\x02",
                               11) +
                           std::string(5000, '\0');
         publish(base + "/pkg", good);
       },
       "the update's AppImage carries no readable digest of its image"},
      {"not an AppImage",
       [&] {
         // Signed like a real release, so the refusal has to come from the contents and not from
         // the signature.
         release.package = "<html>a sign-in page of a proxy</html>";
         publish(base + "/pkg", good);
       },
       "the update is neither an AppImage nor a compressed AppImage"},
  };
  // Several cases put their own package in place; this copy is restored before each one.
  const std::string normal = release.package;
  for (const auto& c : cases) {
    release.package = normal;
    c.prepare();
    // The check must still succeed: these faults come to light only when the package is downloaded
    // and examined.
    const json record = check();
    ASSERT_TRUE(record.is_object()) << c.name;
    std::vector<json> events;
    auto out = install(record, events);
    EXPECT_FALSE(out.ok) << c.name;
    EXPECT_NE(out.error().find(c.error_part), std::string::npos) << c.name << ": " << out.error();
    // The target is not rewritten between cases, so it has to survive all of them in turn.
    EXPECT_EQ(read_file(target), old_program) << c.name;
  }
}

TEST_F(UpdateServiceTest, WithoutAnAppImageToReplaceNothingIsDownloaded) {
  // The same settings as in SetUp, but with no file to replace.
  UpdateSettings settings{base + "/latest.json", good.setting, "1.1.0", ""};
  // A second dispatcher, so the commands registered here do not meet those of the fixture.
  Dispatcher own(Capability::main_window());
  register_update_service(own, ctx, settings);
  publish(base + "/pkg", good);
  auto record = call(own, op::kUpdateCheck).value;
  ASSERT_TRUE(record.is_object());
  // Taken after the check, so the request for the manifest is already counted and only a download
  // could raise the number.
  const int before = release.requests;
  // Without a channel, as the call is refused before there is any progress to report.
  auto out = call(own, op::kUpdateDownloadAndInstall, {{"rid", record["rid"]}});
  EXPECT_FALSE(out.ok);
  EXPECT_NE(out.error().find("not started from an AppImage"), std::string::npos) << out.error();
  EXPECT_EQ(release.requests, before);
}

TEST_F(UpdateServiceTest, SeparateDownloadThenInstallThroughTheHandle) {
  publish(base + "/pkg", good);
  const json record = check();
  // The result is a handle to the downloaded package, with an id separate from that of the update
  // record.
  auto downloaded = call(dispatcher, op::kUpdateDownload, {{"rid", record["rid"]}});
  ASSERT_TRUE(downloaded.ok) << downloaded.error();
  EXPECT_EQ(read_file(target), old_program);  // nothing installed yet
  auto installed = call(dispatcher, op::kUpdateInstall, {{"rid", downloaded.value}});
  ASSERT_TRUE(installed.ok) << installed.error();
  EXPECT_EQ(read_file(target), release.package);
  // The handle is spent.
  EXPECT_FALSE(call(dispatcher, op::kUpdateInstall, {{"rid", downloaded.value}}).ok);
}

TEST_F(UpdateServiceTest, CheckErrorsReachTheCaller) {
  struct Case {
    const char* name;
    unsigned status;
    std::string manifest;
    std::string error;  // empty: no update, no error
  };
  // An empty error stands for a successful check that found nothing. The same-version row has no
  // platform entry and still gives no error, so the version is compared before the platform is
  // looked up.
  const std::vector<Case> cases = {
      {"unreadable", 200, "{ not json", "Could not fetch a valid release JSON from the remote"},
      {"server error", 503, "busy", "update endpoint did not respond with a successful status code"},
      {"no content", 204, "", ""},
      {"same version", 200, R"({"version":"1.1.0","platforms":{}})", ""},
      {"a manifest without end", 200, std::string(2 << 20, ' '),
       "the release manifest is larger than the 1 MB this program accepts"},
  };
  for (const auto& c : cases) {
    release.manifest_status = c.status;
    release.manifest = c.manifest;
    auto out = call(dispatcher, op::kUpdateCheck);
    // One comparison covers both kinds of case: the call succeeds exactly when no error is
    // expected.
    EXPECT_EQ(out.ok, c.error.empty()) << c.name;
    EXPECT_EQ(out.error(), c.error) << c.name;
    if (out.ok) {
      EXPECT_TRUE(out.value.is_null()) << c.name;
    }
  }
}

TEST(Restart, StartsTheNewVersionWithoutWhatTheOldRuntimeAdded) {
  // APPDIR names the folder where the running AppImage is mounted. Entries of path lists below
  // that folder belong to the old version and must not reach the new one.
  const std::vector<std::string> env = {
      "APPIMAGE=/home/t/Zenlora.AppImage",
      "APPDIR=/tmp/.mount_ZenloraAb12/",
      "ARGV0=./Zenlora.AppImage",
      "OWD=/home/t",
      "PATH=/tmp/.mount_ZenloraAb12/usr/bin:/usr/bin:/bin",
      "LD_LIBRARY_PATH=/tmp/.mount_ZenloraAb12/usr/lib",
      "XDG_DATA_DIRS=/tmp/.mount_ZenloraAb12bis/share:/usr/share",  // another folder, only alike in name
      "HOME=/home/t",
      "DISPLAY=:1"};
  // The four variables of the AppImage runtime go. PATH loses its first entry, while
  // LD_LIBRARY_PATH goes altogether because its only entry lay in the mount. The XDG_DATA_DIRS
  // folder merely starts with the same characters, so it stays, and the order of the rest is kept.
  EXPECT_EQ(restart_environment(env),
            (std::vector<std::string>{"PATH=/usr/bin:/bin", "XDG_DATA_DIRS=/tmp/.mount_ZenloraAb12bis/share:/usr/share",
                                      "HOME=/home/t", "DISPLAY=:1"}));
  // Outside an AppImage nothing is taken away.
  const std::vector<std::string> plain = {"PATH=/usr/bin", "HOME=/home/t"};
  // Without APPDIR there is no folder to filter by, so the list must come back equal and in the
  // same order.
  EXPECT_EQ(restart_environment(plain), plain);
}

}  // namespace
