// Preloaded into sway only, so that the end-to-end tests can run the compositor as root (CI
// runs as root, and sway refuses: it checks that root cannot be regained after dropping it,
// by calling setuid(0) and setgid(0) and expecting them to fail). Here those two calls fail as
// they would for an ordinary user; any other id passes through. The preload is taken out of
// the environment at once so that nothing sway starts (XWayland, exec'd commands) inherits it.

#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

template<typename Fn> Fn next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void forgetPreload()
{
    unsetenv("LD_PRELOAD");
}

} // namespace

extern "C" int setuid(uid_t uid)
{
    if (uid == 0) {
        errno = EPERM;
        return -1;
    }
    return next<int (*)(uid_t)>("setuid")(uid);
}

extern "C" int setgid(gid_t gid)
{
    if (gid == 0) {
        errno = EPERM;
        return -1;
    }
    return next<int (*)(gid_t)>("setgid")(gid);
}
