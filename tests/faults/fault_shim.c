/* A fault-injection seam for whole runs of trovik and melvar, loaded with
 * LD_PRELOAD. It counts the program's own file operations (those called from
 * the program and the libraries it uses, after start-up) and, at the N-th
 * one, kills the process as a power failure would, or makes the operation
 * fail once or from then on with a chosen errno.
 *
 *   FAULTS_AT      N, the operation to act on (1 is the first); unset: count only
 *   FAULTS_ACTION  kill | fail | fail-always              (default kill)
 *   FAULTS_ERRNO   EIO, ENOSPC, EXDEV, ... or a number      (default EIO)
 *   FAULTS_KIND    count only operations of this kind: open read write sync
 *                  close rename (link too) unlink spawn seek truncate lock,
 *                  or alloc (malloc, counted only when asked for so)
 *   FAULTS_PATH    count only operations whose file name contains this text
 *   FAULTS_THREADS started: count only the operations of the threads the
 *                  program starts, instead of those of its own thread
 *   FAULTS_REPORT  a file that receives "N kind name" when operation N is reached
 *   FAULTS_TRACE   a file that receives one such line for every operation counted
 *
 * Only the operations of the program's own thread are counted: those of
 * the threads it starts (the parts of a large log's step search, the close
 * that frees a replaced log) come at moments of their own, and counting them
 * would number the others differently from run to run. FAULTS_THREADS=started
 * counts theirs alone, for a fault in a thread's work (the first of their
 * reads, or of their allocations, fails).
 *
 * Allocations are counted only under FAULTS_KIND=alloc: a run makes so many
 * that the loops over every operation would grow without end. The "name"
 * of an allocation is its size.
 *
 * Operations on standard error are never counted: it carries the diagnostic
 * that a test reads after a failure. dup2 is not counted either: it changes
 * nothing on disk, and none of its failures can happen to the valid
 * descriptors the programs pass it. Descriptor operations are named after
 * the file the descriptor refers to (/proc/self/fd). The variables and
 * LD_PRELOAD are taken out of the environment at start-up, so a started
 * archiver runs unhindered. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

enum Action { CountOnly, Kill, FailOnce, FailAlways };

static int armed;
static int startedThreadsOnly;
static long operationsCounted;
static long faultAt;
static enum Action action = CountOnly;
static int faultErrno = EIO;
static char kindFilter[32];
static char pathFilter[1024];
static char reportPath[4096];
static char tracePath[4096];

#define REAL(name) ((__typeof__(&name))realFunction(#name))

/* Any function pointer; a cast turns it into the one it really is. */
typedef void (*AnyFunction)(void);

/* The next definition of `name` after this library's: the C library's. */
static AnyFunction realFunction(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (found == NULL) _exit(125);
    AnyFunction function;
    memcpy(&function, &found, sizeof function); /* ISO C has no cast for this */
    return function;
}

struct ErrnoName {
    const char* name;
    int value;
};

static const struct ErrnoName errnoNames[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EXDEV", EXDEV},   {"EACCES", EACCES}, {"EPERM", EPERM},
    {"EROFS", EROFS},   {"EMFILE", EMFILE}, {"ENOENT", ENOENT}, {"EDQUOT", EDQUOT}, {"EINTR", EINTR},
    {"ENOMEM", ENOMEM}, {"EBADF", EBADF},   {"EISDIR", EISDIR}, {"ELOOP", ELOOP},   {"EINVAL", EINVAL},
};

static int parseErrno(const char* text) {
    for (size_t i = 0; i < sizeof errnoNames / sizeof errnoNames[0]; ++i) {
        if (strcmp(text, errnoNames[i].name) == 0) return errnoNames[i].value;
    }
    const int value = atoi(text);
    return value > 0 ? value : EIO;
}

static void copyVariable(const char* name, char* into, size_t size) {
    const char* value = getenv(name);
    if (value != NULL) snprintf(into, size, "%s", value);
}

__attribute__((constructor)) static void startCounting(void) {
    const char* at = getenv("FAULTS_AT");
    const char* chosen = getenv("FAULTS_ACTION");
    const char* number = getenv("FAULTS_ERRNO");
    if (at != NULL) {
        faultAt = atol(at);
        action = Kill;
    }
    if (at != NULL && chosen != NULL && strcmp(chosen, "fail") == 0) action = FailOnce;
    if (at != NULL && chosen != NULL && strcmp(chosen, "fail-always") == 0) action = FailAlways;
    if (number != NULL) faultErrno = parseErrno(number);
    copyVariable("FAULTS_KIND", kindFilter, sizeof kindFilter);
    copyVariable("FAULTS_PATH", pathFilter, sizeof pathFilter);
    copyVariable("FAULTS_REPORT", reportPath, sizeof reportPath);
    copyVariable("FAULTS_TRACE", tracePath, sizeof tracePath);
    const char* threads = getenv("FAULTS_THREADS");
    startedThreadsOnly = threads != NULL && strcmp(threads, "started") == 0;
    static const char* const variables[] = {"FAULTS_AT",     "FAULTS_ACTION", "FAULTS_ERRNO", "FAULTS_KIND", "FAULTS_PATH",
                                            "FAULTS_THREADS", "FAULTS_REPORT", "FAULTS_TRACE", "LD_PRELOAD"};
    for (size_t i = 0; i < sizeof variables / sizeof variables[0]; ++i) unsetenv(variables[i]);
    armed = 1;
}

/* Appends `line` to `path` with the real calls, which are not counted. */
static void appendLine(const char* path, const char* line) {
    if (path[0] == '\0') return;
    const int fd = REAL(open)(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!REAL(write)(fd, line, strlen(line));
    REAL(close)(fd);
}

static void nameOfDescriptor(int fd, char* name, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, name, size - 1);
    if (length < 0)
        snprintf(name, size, "<fd %d>", fd);
    else
        name[length] = '\0';
}

/* Whether the calling thread's operations are counted. */
static int countsThisThread(void) { return (gettid() == getpid()) != startedThreadsOnly; }

/* Counts one operation; answers -1 with errno set when it is to fail, and
 * kills the process when it is the one to die before. The started threads
 * count at once, so the count is atomic. */
static int faultFor(const char* kind, const char* name) {
    if (!armed || !countsThisThread()) return 0;
    if (kindFilter[0] != '\0' && strcmp(kindFilter, kind) != 0) return 0;
    if (pathFilter[0] != '\0' && strstr(name, pathFilter) == NULL) return 0;
    const int savedErrno = errno;
    const long counted = __atomic_add_fetch(&operationsCounted, 1, __ATOMIC_SEQ_CST);
    char line[8192];
    snprintf(line, sizeof line, "%ld %s %.4095s\n", counted, kind, name);
    appendLine(tracePath, line);
    const int reached = action != CountOnly && counted == faultAt;
    if (reached) appendLine(reportPath, line);
    if (reached && action == Kill) {
        kill(getpid(), SIGKILL);
        _exit(126); /* not reached */
    }
    if ((action == FailOnce && reached) || (action == FailAlways && counted >= faultAt)) {
        errno = faultErrno;
        return -1;
    }
    errno = savedErrno;
    return 0;
}

static int faultForDescriptor(const char* kind, int fd) {
    if (!armed || fd == STDERR_FILENO || !countsThisThread()) return 0;
    char name[4096];
    nameOfDescriptor(fd, name, sizeof name);
    return faultFor(kind, name);
}

static mode_t modeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(arguments, int) : 0;
}

/* glibc's own allocator, which the interposed malloc hands on to; calling it
 * needs no lookup, which could itself allocate. */
extern void* __libc_malloc(size_t size);

/* An allocation is looked at only under FAULTS_KIND=alloc, and never from
 * inside the seam's own work (a report line written). */
static _Thread_local int inSeam __attribute__((tls_model("initial-exec")));

void* malloc(size_t size) {
    if (armed && kindFilter[0] == 'a' && strcmp(kindFilter, "alloc") == 0 && !inSeam) {
        inSeam = 1;
        char name[32];
        snprintf(name, sizeof name, "%zu bytes", size);
        const int failing = faultFor("alloc", name) != 0;
        inSeam = 0;
        if (failing) {
            errno = ENOMEM;
            return NULL;
        }
    }
    return __libc_malloc(size);
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (faultFor("open", path) != 0) return -1;
    return REAL(open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (faultFor("open", path) != 0) return -1;
    return REAL(open64)(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    if (faultFor("open", path) != 0) return -1;
    return REAL(openat)(directory, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
    if (faultFor("open", path) != 0) return -1;
    return REAL(creat)(path, mode);
}

int mkstemp(char* pattern) {
    if (faultFor("open", pattern) != 0) return -1;
    return REAL(mkstemp)(pattern);
}

ssize_t read(int fd, void* buffer, size_t size) {
    if (faultForDescriptor("read", fd) != 0) return -1;
    return REAL(read)(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    if (faultForDescriptor("read", fd) != 0) return -1;
    return REAL(pread)(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset) {
    if (faultForDescriptor("read", fd) != 0) return -1;
    return REAL(pread64)(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, size_t size) {
    if (faultForDescriptor("write", fd) != 0) return -1;
    return REAL(write)(fd, buffer, size);
}

int fsync(int fd) {
    if (faultForDescriptor("sync", fd) != 0) return -1;
    return REAL(fsync)(fd);
}

int fdatasync(int fd) {
    if (faultForDescriptor("sync", fd) != 0) return -1;
    return REAL(fdatasync)(fd);
}

int close(int fd) {
    if (faultForDescriptor("close", fd) != 0) {
        /* Linux frees the descriptor even when close fails. */
        const int saved = errno;
        REAL(close)(fd);
        errno = saved;
        return -1;
    }
    return REAL(close)(fd);
}

off_t lseek(int fd, off_t offset, int whence) {
    if (faultForDescriptor("seek", fd) != 0) return -1;
    return REAL(lseek)(fd, offset, whence);
}

int ftruncate(int fd, off_t length) {
    if (faultForDescriptor("truncate", fd) != 0) return -1;
    return REAL(ftruncate)(fd, length);
}

int flock(int fd, int operation) {
    if (faultForDescriptor("lock", fd) != 0) return -1;
    return REAL(flock)(fd, operation);
}

int rename(const char* from, const char* to) {
    char names[8192];
    snprintf(names, sizeof names, "%s -> %s", from, to);
    if (faultFor("rename", names) != 0) return -1;
    return REAL(rename)(from, to);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    char names[8192];
    snprintf(names, sizeof names, "%s -> %s", from, to);
    if (faultFor("rename", names) != 0) return -1;
    return REAL(renameat)(fromDirectory, from, toDirectory, to);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned int flags) {
    char names[8192];
    snprintf(names, sizeof names, "%s -> %s", from, to);
    if (faultFor("rename", names) != 0) return -1;
    return REAL(renameat2)(fromDirectory, from, toDirectory, to, flags);
}

/* A new name for a file counts with the renames: it is how a file takes a
 * name where no other file may have it. */
int link(const char* from, const char* to) {
    char names[8192];
    snprintf(names, sizeof names, "%s => %s", from, to);
    if (faultFor("rename", names) != 0) return -1;
    return REAL(link)(from, to);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
    char names[8192];
    snprintf(names, sizeof names, "%s => %s", from, to);
    if (faultFor("rename", names) != 0) return -1;
    return REAL(linkat)(fromDirectory, from, toDirectory, to, flags);
}

int unlink(const char* path) {
    if (faultFor("unlink", path) != 0) return -1;
    return REAL(unlink)(path);
}

int unlinkat(int directory, const char* path, int flags) {
    if (faultFor("unlink", path) != 0) return -1;
    return REAL(unlinkat)(directory, path, flags);
}

int posix_spawnp(pid_t* child, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    if (faultFor("spawn", file) != 0) return errno;
    return REAL(posix_spawnp)(child, file, actions, attributes, argv, envp);
}
