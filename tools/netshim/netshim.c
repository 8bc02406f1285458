/* Test-only preload library: makes the kernel's interface queries fail for chosen
 * interfaces, so that a test can show what the programs do with an interface that
 * the kernel lists but whose address query fails (it happens when an address is
 * removed between two queries, and cannot be set up on purpose otherwise).
 *
 * KESTREL_NETSHIM_NO_ADDR="eth1,eth2": SIOCGIFADDR fails with EADDRNOTAVAIL for these
 * interface names. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <net/if.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

static int name_listed(const char* list, const char* name)
{
    size_t len = strnlen(name, IFNAMSIZ);
    const char* p = list;
    while (p != NULL && *p != '\0') {
        const char* end = strchr(p, ',');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        if (n == len && strncmp(p, name, len) == 0)
            return 1;
        p = end ? end + 1 : NULL;
    }
    return 0;
}

int ioctl(int fd, unsigned long request, ...)
{
    static ioctl_fn real_ioctl;
    va_list ap;
    void* arg;
    va_start(ap, request);
    arg = va_arg(ap, void*);
    va_end(ap);
    if (real_ioctl == NULL)
        real_ioctl = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
    if (request == SIOCGIFADDR && arg != NULL) {
        const char* list = getenv("KESTREL_NETSHIM_NO_ADDR");
        if (list != NULL && name_listed(list, ((struct ifreq*)arg)->ifr_name)) {
            errno = EADDRNOTAVAIL;
            return -1;
        }
    }
    return real_ioctl(fd, request, arg);
}
