/* Preloaded into a child that saves an inventory: counts the calls a save
 * makes to the disk and kills the process with SIGKILL just before call N
 * (HOARDWELL_KILL_AT), as a crash or power cut would stop it there. Counting
 * starts when the child calls hoardwell_fault_arm(), so start-up is left out. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static long counter;
static long killAt;
static int armed;

void hoardwell_fault_arm(void)
{
    const char *at = getenv("HOARDWELL_KILL_AT");
    killAt = at ? atol(at) : 0;
    counter = 0;
    armed = 1;
}

long hoardwell_fault_disarm(void)
{
    armed = 0;
    return counter;
}

static void point(void)
{
    if (armed && ++counter == killAt)
        kill(getpid(), SIGKILL);
}

#define REAL(name) \
    static __typeof__(&name) real; \
    if (!real) \
        real = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static mode_t modeOf(int flags, va_list ap)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

int open(const char *path, int flags, ...)
{
    REAL(open);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    point();
    return real(path, flags, mode);
}

/* The same call under its large-file name. */
int open64(const char *path, int flags, ...) __attribute__((alias("open")));

int openat(int dir, const char *path, int flags, ...)
{
    REAL(openat);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    point();
    return real(dir, path, flags, mode);
}

ssize_t read(int fd, void *buffer, size_t size)
{
    REAL(read);
    point();
    return real(fd, buffer, size);
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    REAL(write);
    point();
    return real(fd, buffer, size);
}

int fsync(int fd)
{
    REAL(fsync);
    point();
    return real(fd);
}

int fdatasync(int fd)
{
    REAL(fdatasync);
    point();
    return real(fd);
}

int close(int fd)
{
    REAL(close);
    point();
    return real(fd);
}

int rename(const char *from, const char *to)
{
    REAL(rename);
    point();
    return real(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    REAL(renameat);
    point();
    return real(fromDir, from, toDir, to);
}

int unlink(const char *path)
{
    REAL(unlink);
    point();
    return real(path);
}

int fchmod(int fd, mode_t mode)
{
    REAL(fchmod);
    point();
    return real(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    REAL(fchown);
    point();
    return real(fd, owner, group);
}
