/* Test-only preload library: makes chosen system calls fail inside a program under
 * test, for failures that a lab cannot make happen on purpose.
 *
 * KESTREL_FAULTSHIM_NO_ADDR="eth1,eth2": SIOCGIFADDR fails with EADDRNOTAVAIL for these
 *   interface names (as when an address is removed between two kernel queries).
 * KESTREL_FAULTSHIM_NO_THREADS=1: pthread_create fails with EAGAIN (thread limit).
 * KESTREL_FAULTSHIM_NO_RECURSIVE_MUTEX=1: pthread_mutex_init of a recursive mutex fails with
 *   EAGAIN (the system lacks the resources), as Boost's recursive_mutex makes them.
 *
 * The settings are read at every call, so a program may also turn them on and off for itself
 * (setenv) when the shim is preloaded or linked into it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <net/if.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef int (*pthread_create_fn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
typedef int (*pthread_mutex_init_fn)(pthread_mutex_t*, const pthread_mutexattr_t*);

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
        const char* list = getenv("KESTREL_FAULTSHIM_NO_ADDR");
        if (list != NULL && name_listed(list, ((struct ifreq*)arg)->ifr_name)) {
            errno = EADDRNOTAVAIL;
            return -1;
        }
    }
    return real_ioctl(fd, request, arg);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    static pthread_create_fn real_create;
    const char* fail = getenv("KESTREL_FAULTSHIM_NO_THREADS");
    if (fail != NULL && strcmp(fail, "1") == 0)
        return EAGAIN;
    if (real_create == NULL)
        real_create = (pthread_create_fn)dlsym(RTLD_NEXT, "pthread_create");
    return real_create(thread, attr, start, arg);
}

int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr)
{
    static pthread_mutex_init_fn real_init;
    const char* fail = getenv("KESTREL_FAULTSHIM_NO_RECURSIVE_MUTEX");
    int type = PTHREAD_MUTEX_DEFAULT;
    if (fail != NULL && strcmp(fail, "1") == 0 && attr != NULL && pthread_mutexattr_gettype(attr, &type) == 0 &&
        type == PTHREAD_MUTEX_RECURSIVE)
        return EAGAIN;
    if (real_init == NULL)
        real_init = (pthread_mutex_init_fn)dlsym(RTLD_NEXT, "pthread_mutex_init");
    return real_init(mutex, attr);
}
