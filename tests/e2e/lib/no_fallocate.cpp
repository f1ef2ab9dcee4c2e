// Preloaded into the program by a test: a system that refuses room reservations outright, as a
// sandbox that answers ENOSYS for fallocate does, so that the save must make its room another
// way.

#include <cerrno>
#include <sys/types.h>

extern "C" int posix_fallocate(int, off_t, off_t)
{
    return ENOSYS;
}

extern "C" int posix_fallocate64(int, off64_t, off64_t)
{
    return ENOSYS;
}
