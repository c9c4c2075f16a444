// The AppImage runtime: the ELF at the front of Zenlora-<version>-x86_64.AppImage. The squashfs
// image holding the program follows this ELF in the same file. The runtime mounts it with FUSE
// (squashfuse's low-level file system), runs its AppRun with APPIMAGE and APPDIR set, and unmounts
// when the program ends. Where FUSE cannot be used (containers, no fusermount3) it extracts the
// image to a temporary folder, runs it from there and removes the folder afterwards.
//
//   --appimage-extract           unpack the image into ./squashfs-root and stop
//   --appimage-extract-and-run   extract instead of mounting (also APPIMAGE_EXTRACT_AND_RUN=1)
//   --appimage-offset            print where the image starts
//   --appimage-help              this list
#define FUSE_USE_VERSION 32
#define _GNU_SOURCE

#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sodium.h>
#include <squashfuse/ll.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static const char kName[] = "Zenlora";

static int fail(const char* what) {
  fprintf(stderr, "%s AppImage runtime: %s\n", kName, what);
  return 127;
}

// Where the squashfs image starts: the end of this ELF (its section table, or the furthest
// segment when a stripped file has none).
static long elf_size(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  Elf64_Ehdr eh;
  long size = -1;
  if (fread(&eh, sizeof eh, 1, f) == 1 && memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
      eh.e_ident[EI_CLASS] == ELFCLASS64) {
    size = (long)(eh.e_shoff + (Elf64_Off)eh.e_shentsize * eh.e_shnum);
    for (int i = 0; i < eh.e_phnum; ++i) {
      Elf64_Phdr ph;
      if (fseek(f, (long)(eh.e_phoff + (Elf64_Off)i * eh.e_phentsize), SEEK_SET) != 0 ||
          fread(&ph, sizeof ph, 1, f) != 1)
        break;
      if ((long)(ph.p_offset + ph.p_filesz) > size) size = (long)(ph.p_offset + ph.p_filesz);
    }
  }
  fclose(f);
  return size;
}

// ------------------------------------------------------------------------------------------------
// Integrity: make-appimage writes "zenlora-sha256:" and the SHA-256 of the squashfs image (in hex)
// into this section of the runtime in the AppImage; the image is checked against it before it is
// extracted, so a damaged file says so instead of unpacking changed bytes.

#define DIGEST_PREFIX "zenlora-sha256:"
__attribute__((section(".zenlora_digest"), used)) volatile char image_digest[80] = DIGEST_PREFIX "unset";

// 0 when the image from `offset` to the end of `path` has the digest this runtime carries.
static int check_image(const char* path, long offset) {
  char expected[65];
  size_t n = 0;
  for (; n < 64; ++n) expected[n] = image_digest[sizeof DIGEST_PREFIX - 1 + n];
  expected[64] = '\0';
  for (size_t i = 0; i < 64; ++i)
    if (!((expected[i] >= '0' && expected[i] <= '9') || (expected[i] >= 'a' && expected[i] <= 'f')))
      return fail("this AppImage carries no digest of its image, so it cannot be checked; nothing was run");
  if (sodium_init() < 0) return fail("cannot start the digest library");
  FILE* f = fopen(path, "rb");
  if (!f || fseek(f, offset, SEEK_SET) != 0) {
    if (f) fclose(f);
    return fail("cannot read the image inside this AppImage");
  }
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  static unsigned char buffer[1 << 17];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) crypto_hash_sha256_update(&state, buffer, got);
  const int read_error = ferror(f);
  fclose(f);
  if (read_error) return fail("cannot read the image inside this AppImage");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[65];
  for (size_t i = 0; i < sizeof digest; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  if (memcmp(hex, expected, 64) != 0)
    return fail("the image inside this AppImage is damaged (its digest does not match); nothing was run or extracted");
  return 0;
}

// ------------------------------------------------------------------------------------------------
// Extraction. Everything is made relative to the destination folder's descriptor, one path
// component at a time and never through a link: a link already on a path the image writes (a
// squashfs-root/usr pointing elsewhere), or one the image itself made, stops the extraction
// instead of sending a file, or a change of mode, outside the folder. Modes are set only on what
// the runtime made.

static int write_file(sqfs* fs, sqfs_inode* inode, int dir, const char* name) {
  // A leftover of an earlier extraction goes first; a link there is removed, never followed.
  if (unlinkat(dir, name, 0) != 0 && errno != ENOENT) return -1;
  const int out = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  static char buffer[1 << 17];
  sqfs_off_t at = 0;
  const sqfs_off_t total = (sqfs_off_t)inode->xtra.reg.file_size;
  while (at < total) {
    sqfs_off_t n = total - at < (sqfs_off_t)sizeof buffer ? total - at : (sqfs_off_t)sizeof buffer;
    if (sqfs_read_range(fs, inode, at, &n, buffer) != SQFS_OK || n <= 0) break;
    for (sqfs_off_t done = 0; done < n;) {
      const ssize_t w = write(out, buffer + done, (size_t)(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        close(out);
        return -1;
      }
      done += w;
    }
    at += n;
  }
  fchmod(out, inode->base.mode & 07777);
  return close(out) == 0 && at == total ? 0 : -1;
}

// The folder holding `path` (relative, '/'-separated) under `root`, opened without following a
// link at any step; the last component goes to `leaf`. -1 when a component is missing, a link or
// not a folder.
static int open_parent(int root, char* path, const char** leaf) {
  int dir = dup(root);
  char* part = path;
  for (char* slash; dir >= 0 && (slash = strchr(part, '/'));) {
    *slash = '\0';
    const int next = openat(dir, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    *slash = '/';
    close(dir);
    dir = next;
    part = slash + 1;
  }
  *leaf = part;
  return dir;
}

// Unpacks the image at `offset` of `image` into `dest`, which must be a real folder (created when
// missing; a link there is refused).
static int extract(const char* image, long offset, const char* dest) {
  if (check_image(image, offset) != 0) return 127;
  if (mkdir(dest, 0755) != 0 && errno != EEXIST) return fail("cannot create the folder to extract into");
  const int root = open(dest, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root < 0)
    return fail(errno == ELOOP || errno == ENOTDIR
                    ? "the folder to extract into is a link or not a folder; remove it first, nothing was extracted"
                    : "cannot open the folder to extract into");
  sqfs_fd_t fd;
  if (sqfs_fd_open(image, &fd, false) != SQFS_OK) {
    close(root);
    return fail("cannot open the image");
  }
  sqfs fs;
  if (sqfs_init(&fs, fd, (size_t)offset) != SQFS_OK) {
    sqfs_fd_close(fd);
    close(root);
    return fail("the image inside this AppImage is damaged");
  }
  sqfs_traverse trv;
  int status = 0;
  if (sqfs_traverse_open(&trv, &fs, sqfs_inode_root(&fs)) != SQFS_OK) status = fail("cannot read the image");
  sqfs_err err = SQFS_OK;
  char path[PATH_MAX];
  while (status == 0 && sqfs_traverse_next(&trv, &err)) {
    if (trv.dir_end) continue;
    if (snprintf(path, sizeof path, "%s", trv.path) >= (int)sizeof path || path[0] == '\0' || path[0] == '/' ||
        strstr(path, "..")) {
      status = fail("a path in the image is too long or leaves its folder");
      break;
    }
    sqfs_inode inode;
    if (sqfs_inode_get(&fs, &inode, sqfs_dentry_inode(&trv.entry)) != SQFS_OK) {
      status = fail("cannot read an entry of the image");
      break;
    }
    const char* leaf = NULL;
    const int dir = open_parent(root, path, &leaf);
    if (dir < 0) {
      status = fail("a link or a file is in the way inside the folder to extract into; nothing is written through it");
      break;
    }
    const mode_t mode = inode.base.mode;
    if (S_ISDIR(mode)) {
      if (mkdirat(dir, leaf, 0700) == 0) {
        // Made here: its mode is the image's (and always ours to enter).
        const int made = openat(dir, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (made < 0 || fchmod(made, (mode & 07777) | 0700) != 0)
          status = fail("cannot create a folder while extracting");
        if (made >= 0) close(made);
      } else {
        struct stat st;
        // One that was there already is used as it is, if it is a folder and not a link.
        if (errno != EEXIST || fstatat(dir, leaf, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
          status = fail("cannot create a folder while extracting: a link or a file is in the way");
      }
    } else if (S_ISREG(mode)) {
      if (write_file(&fs, &inode, dir, leaf) != 0) status = fail("cannot write a file while extracting");
    } else if (S_ISLNK(mode)) {
      char target[PATH_MAX];
      size_t size = sizeof target;
      if ((unlinkat(dir, leaf, 0) != 0 && errno != ENOENT) || sqfs_readlink(&fs, &inode, target, &size) != SQFS_OK ||
          symlinkat(target, dir, leaf) != 0)
        status = fail("cannot create a link while extracting");
    }
    close(dir);
  }
  if (err != SQFS_OK && status == 0) status = fail("the image inside this AppImage is damaged");
  sqfs_traverse_close(&trv);
  sqfs_destroy(&fs);
  sqfs_fd_close(fd);
  close(root);
  return status;
}

static int remove_entry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st, (void)flag, (void)ftw;
  return remove(path);
}

// ------------------------------------------------------------------------------------------------
// Running AppRun

static void set_environment(const char* self, const char* appdir, const char* argv0) {
  setenv("APPIMAGE", self, 1);
  setenv("APPDIR", appdir, 1);
  setenv("ARGV0", argv0, 1);
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) setenv("OWD", cwd, 1);
}

// The program starts through AppRun, with the AppImage's own path as its name.
static void exec_apprun(const char* self, const char* appdir, char** argv) {
  char apprun[PATH_MAX];
  if (snprintf(apprun, sizeof apprun, "%s/AppRun", appdir) >= (int)sizeof apprun) return;
  argv[0] = (char*)self;
  execv(apprun, argv);
}

static pid_t child_pid;
static void forward(int sig) {
  if (child_pid > 0) kill(child_pid, sig);
}

static int extract_and_run(const char* self, long offset, char** argv, const char* argv0) {
  const char* tmp = getenv("TMPDIR");
  char dir[PATH_MAX];
  snprintf(dir, sizeof dir, "%s/appimage_extracted_%sXXXXXX", tmp && *tmp ? tmp : "/tmp", kName);
  if (!mkdtemp(dir)) return fail("cannot create a temporary folder to extract into");
  int status = extract(self, offset, dir);
  if (status == 0) {
    set_environment(self, dir, argv0);
    child_pid = fork();
    if (child_pid == 0) {
      exec_apprun(self, dir, argv);
      _exit(fail("cannot start AppRun"));
    }
    // The program's end is ours: signals go to it, its status comes back out.
    struct sigaction sa = {0};
    sa.sa_handler = forward;
    for (int sig = 1; sig < 32; ++sig)
      if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGQUIT || sig == SIGUSR1 || sig == SIGUSR2)
        sigaction(sig, &sa, NULL);
    int wstatus = 0;
    while (waitpid(child_pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  if (!getenv("APPIMAGE_EXTRACT_AND_RUN_NOCLEANUP")) nftw(dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  return status;
}

// ------------------------------------------------------------------------------------------------
// Mounting

static struct fuse_lowlevel_ops squashfs_ops(void) {
  struct fuse_lowlevel_ops ops;
  memset(&ops, 0, sizeof ops);
  ops.getattr = sqfs_ll_op_getattr;
  ops.opendir = sqfs_ll_op_opendir;
  ops.releasedir = sqfs_ll_op_releasedir;
  ops.readdir = sqfs_ll_op_readdir;
  ops.lookup = sqfs_ll_op_lookup;
  ops.open = sqfs_ll_op_open;
  ops.create = sqfs_ll_op_create;
  ops.release = sqfs_ll_op_release;
  ops.read = sqfs_ll_op_read;
  ops.readlink = sqfs_ll_op_readlink;
  ops.listxattr = sqfs_ll_op_listxattr;
  ops.getxattr = sqfs_ll_op_getxattr;
  ops.forget = sqfs_ll_op_forget;
  ops.statfs = stfs_ll_op_statfs;
  return ops;
}

// Watches for the end of the program. The parent-death signal alone is not enough: it follows the
// thread that forked, and a program that ends while a request is in flight can miss it. Once the
// parent is gone, getppid() names another process; the loop's blocking read is then interrupted.
struct watch {
  pid_t program;
  pthread_t loop;
};
static void* watch_program(void* data) {
  const struct watch* w = data;
  // Signals for the process go to the loop's thread, where they interrupt its read.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &mask, NULL);
  while (getppid() == w->program) usleep(200 * 1000);
  pthread_kill(w->loop, SIGTERM);
  return NULL;
}

// The file system process: serves the image until the program (its parent) ends, then unmounts.
// Tells the parent over `ready` whether the mount worked.
static int serve(const char* self, long offset, const char* mountpoint, int ready, pid_t program) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != program) _exit(0);
  // A group of its own: whoever ends the program's process group (a terminal, a driver) must not
  // take the file system down before it has unmounted; the watcher below ends it with the program.
  setsid();
  // Keep quiet and out of the program's way: its terminal and working folder are not ours.
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
  }
  if (chdir("/") != 0) _exit(1);

  sqfs_ll* ll = sqfs_ll_open(self, (size_t)offset);
  char ok = '0';
  if (!ll) {
    (void)!write(ready, &ok, 1);
    _exit(1);
  }
  char* fuse_argv[] = {(char*)kName, (char*)"-o", (char*)"ro,nosuid,nodev", NULL};
  struct fuse_args args = FUSE_ARGS_INIT(3, fuse_argv);
  struct fuse_lowlevel_ops ops = squashfs_ops();
  sqfs_ll_chan ch;
  // FUSE prints why a mount fails; the fallback says what happens instead.
  if (null >= 0) dup2(null, STDERR_FILENO);
  if (sqfs_ll_mount(&ch, mountpoint, &args, &ops, sizeof ops, ll) != SQFS_OK) {
    (void)!write(ready, &ok, 1);
    _exit(1);
  }
  if (fuse_set_signal_handlers(ch.session) != 0) {
    sqfs_ll_unmount(&ch, mountpoint);
    (void)!write(ready, &ok, 1);
    _exit(1);
  }
  ok = '1';
  (void)!write(ready, &ok, 1);
  close(ready);
  struct watch w = {program, pthread_self()};
  pthread_t watcher;
  if (pthread_create(&watcher, NULL, watch_program, &w) == 0) pthread_detach(watcher);
  fuse_session_loop(ch.session);
  // Both the watcher and the parent-death signal may ask; the second must not cut the clean-up
  // short. (Ignored before FUSE lets go of its handlers, so no moment is left with the default.)
  signal(SIGTERM, SIG_IGN);
  signal(SIGINT, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  fuse_remove_signal_handlers(ch.session);
  sqfs_ll_unmount(&ch, mountpoint);
  // Should FUSE have left the mount in place (it skips the unmount when it thinks the connection
  // already gone), detach it: a mount without its server only says "not connected".
  if (rmdir(mountpoint) != 0 && errno == EBUSY) {
    if (geteuid() == 0) {
      umount2(mountpoint, MNT_DETACH);
    } else {
      const pid_t helper = fork();
      if (helper == 0) {
        execlp("fusermount3", "fusermount3", "-u", "-z", "-q", mountpoint, (char*)NULL);
        _exit(127);
      }
      if (helper > 0) waitpid(helper, NULL, 0);
    }
    rmdir(mountpoint);
  }
  _exit(0);
}

// Mounts the image and becomes AppRun. Returns only when the mount failed (then nothing is left).
static void mount_and_run(const char* self, long offset, char** argv, const char* argv0) {
  const char* tmp = getenv("TMPDIR");
  char mountpoint[PATH_MAX];
  snprintf(mountpoint, sizeof mountpoint, "%s/.mount_%sXXXXXX", tmp && *tmp ? tmp : "/tmp", kName);
  if (access("/dev/fuse", R_OK | W_OK) != 0 || !mkdtemp(mountpoint)) return;
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) {
    rmdir(mountpoint);
    return;
  }
  const pid_t program = getpid();
  const pid_t server = fork();
  if (server < 0) {
    rmdir(mountpoint);
    return;
  }
  if (server == 0) {
    close(pipefd[0]);
    serve(self, offset, mountpoint, pipefd[1], program);
  }
  close(pipefd[1]);
  char ok = '0';
  while (read(pipefd[0], &ok, 1) < 0 && errno == EINTR) {
  }
  close(pipefd[0]);
  if (ok != '1') {
    waitpid(server, NULL, 0);
    rmdir(mountpoint);
    return;
  }
  set_environment(self, mountpoint, argv0);
  exec_apprun(self, mountpoint, argv);
  fail("cannot start AppRun from the mounted image");
  kill(server, SIGTERM);  // unmounts
  waitpid(server, NULL, 0);
  exit(127);
}

int main(int argc, char** argv) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return fail("cannot find its own file");
  self[n] = '\0';
  const long offset = elf_size(self);
  if (offset <= 0) return fail("cannot read its own ELF header");
  const char* argv0 = argv[0] ? argv[0] : self;

  const char* option = argc > 1 ? argv[1] : "";
  if (strcmp(option, "--appimage-help") == 0) {
    printf("%s AppImage\n  --appimage-extract\n  --appimage-extract-and-run\n  --appimage-offset\n", kName);
    return 0;
  }
  if (strcmp(option, "--appimage-offset") == 0) {
    printf("%ld\n", offset);
    return 0;
  }
  if (strcmp(option, "--appimage-extract") == 0) {
    const int status = extract(self, offset, "squashfs-root");
    if (status == 0) printf("squashfs-root\n");
    return status;
  }
  // The runtime's own options never reach the program.
  char** rest = argv;
  bool extract_wanted = false;
  if (strcmp(option, "--appimage-extract-and-run") == 0) {
    extract_wanted = true;
    rest[1] = argv[0];
    rest = argv + 1;
  }
  const char* env = getenv("APPIMAGE_EXTRACT_AND_RUN");
  if (env && strcmp(env, "1") == 0) extract_wanted = true;

  if (!extract_wanted) {
    mount_and_run(self, offset, rest, argv0);
    fprintf(stderr, "%s: FUSE is not usable here; running from a temporary extracted copy instead.\n", kName);
  }
  return extract_and_run(self, offset, rest, argv0);
}
