/* Stands for a file system without hard links (FAT, exFAT on a USB stick): link() and
 * linkat() fail with EPERM. With VC_SHIM_NO_RENAME2=1 in the environment, renameat2() fails
 * with EINVAL too, as on file systems that know no exclusive rename. Linked into a test
 * program, or loaded into another with LD_PRELOAD. vc_shim_refused counts the refusals, so
 * a test can tell that the path it meant to take was taken. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

int vc_shim_refused = 0;

int link(const char* from, const char* to) {
    (void)from;
    (void)to;
    ++vc_shim_refused;
    errno = EPERM;
    return -1;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    (void)fromDir;
    (void)from;
    (void)toDir;
    (void)to;
    (void)flags;
    ++vc_shim_refused;
    errno = EPERM;
    return -1;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    const char* refuse = getenv("VC_SHIM_NO_RENAME2");
    if (refuse && refuse[0] == '1') {
        ++vc_shim_refused;
        errno = EINVAL;
        return -1;
    }
    return (int)syscall(SYS_renameat2, fromDir, from, toDir, to, flags);
}
