// Preloaded into the program by run_capture_bench.sh: counts its waits for an X reply (every
// round trip a client makes goes through one of these) and keeps the sequence number of its
// last request, so that the benchmark, another process, can tell how many round trips and
// requests a pick or a pointer move cost. Both live in the file named by
// XCB_REPLY_COUNTER_FILE (two 64-bit numbers: waits, then the last sequence number), shared
// with the benchmark through mmap; without it they are counted in memory alone.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

typedef struct xcb_connection_t xcb_connection_t;
typedef struct xcb_generic_error_t xcb_generic_error_t;
typedef struct xcb_protocol_request_t xcb_protocol_request_t;
struct iovec;
typedef struct
{
    unsigned int sequence;
} xcb_void_cookie_t;

static _Atomic int64_t fallback[2];
static _Atomic(_Atomic int64_t *) shared;

static _Atomic int64_t *counters(void)
{
    _Atomic int64_t *c = atomic_load(&shared);
    if (c)
        return c;
    c = fallback;
    const char *path = getenv("XCB_REPLY_COUNTER_FILE");
    int fd = path ? open(path, O_RDWR) : -1;
    if (fd >= 0) {
        void *map = mmap(NULL, 2 * sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (map != MAP_FAILED)
            c = map;
    }
    _Atomic int64_t *none = NULL;
    if (!atomic_compare_exchange_strong(&shared, &none, c))
        c = none;
    return c;
}

#define NEXT(name)                                                                                 \
    static __typeof__(name) *next;                                                                 \
    if (!next)                                                                                     \
    next = (__typeof__(name) *)dlsym(RTLD_NEXT, #name)

#define WAIT() atomic_fetch_add(&counters()[0], 1)
#define SENT(sequence)                                                                             \
    do {                                                                                           \
        if (sequence)                                                                              \
            atomic_store(&counters()[1], (int64_t)(sequence));                                     \
    } while (0)

void *xcb_wait_for_reply(xcb_connection_t *c, unsigned int request, xcb_generic_error_t **e)
{
    NEXT(xcb_wait_for_reply);
    WAIT();
    return next(c, request, e);
}

void *xcb_wait_for_reply64(xcb_connection_t *c, uint64_t request, xcb_generic_error_t **e)
{
    NEXT(xcb_wait_for_reply64);
    WAIT();
    return next(c, request, e);
}

xcb_generic_error_t *xcb_request_check(xcb_connection_t *c, xcb_void_cookie_t cookie)
{
    NEXT(xcb_request_check);
    WAIT();
    return next(c, cookie);
}

// The ways a request is sent; one may call another, which records the same number again.
unsigned int xcb_send_request(xcb_connection_t *c, int flags, struct iovec *vector,
                              const xcb_protocol_request_t *request)
{
    NEXT(xcb_send_request);
    const unsigned int sequence = next(c, flags, vector, request);
    SENT(sequence);
    return sequence;
}

uint64_t xcb_send_request64(xcb_connection_t *c, int flags, struct iovec *vector,
                            const xcb_protocol_request_t *request)
{
    NEXT(xcb_send_request64);
    const uint64_t sequence = next(c, flags, vector, request);
    SENT(sequence);
    return sequence;
}

unsigned int xcb_send_request_with_fds(xcb_connection_t *c, int flags, struct iovec *vector,
                                       const xcb_protocol_request_t *request, unsigned int num_fds,
                                       int *fds)
{
    NEXT(xcb_send_request_with_fds);
    const unsigned int sequence = next(c, flags, vector, request, num_fds, fds);
    SENT(sequence);
    return sequence;
}

uint64_t xcb_send_request_with_fds64(xcb_connection_t *c, int flags, struct iovec *vector,
                                     const xcb_protocol_request_t *request, unsigned int num_fds,
                                     int *fds)
{
    NEXT(xcb_send_request_with_fds64);
    const uint64_t sequence = next(c, flags, vector, request, num_fds, fds);
    SENT(sequence);
    return sequence;
}
