// Preloaded into capture_bench by run_capture_bench.sh: counts the waits for an X reply (every
// round trip a client makes goes through one of these), so that each step of a capture can say
// how many round trips it made. The benchmark reads the count through
// capture_bench_reply_waits(); without the preload it reports none.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdatomic.h>
#include <stdint.h>

typedef struct xcb_connection_t xcb_connection_t;
typedef struct xcb_generic_error_t xcb_generic_error_t;
typedef struct
{
    unsigned int sequence;
} xcb_void_cookie_t;

static atomic_long waits;

long capture_bench_reply_waits(void)
{
    return atomic_load(&waits);
}

#define NEXT(name)                                                                                 \
    static __typeof__(name) *next;                                                                 \
    if (!next)                                                                                     \
        next = (__typeof__(name) *)dlsym(RTLD_NEXT, #name);                                        \
    atomic_fetch_add(&waits, 1)

void *xcb_wait_for_reply(xcb_connection_t *c, unsigned int request, xcb_generic_error_t **e)
{
    NEXT(xcb_wait_for_reply);
    return next(c, request, e);
}

void *xcb_wait_for_reply64(xcb_connection_t *c, uint64_t request, xcb_generic_error_t **e)
{
    NEXT(xcb_wait_for_reply64);
    return next(c, request, e);
}

xcb_generic_error_t *xcb_request_check(xcb_connection_t *c, xcb_void_cookie_t cookie)
{
    NEXT(xcb_request_check);
    return next(c, cookie);
}
