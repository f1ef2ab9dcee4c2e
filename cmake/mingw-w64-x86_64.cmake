# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which Qt
# needs). Used for building Qt itself and, chained from the cross Qt's own toolchain file, for
# the program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DAPPLEWICK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DAPPLEWICK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DAPPLEWICK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DAPPLEWICK_MINGW_TRIPLET}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${DAPPLEWICK_MINGW_TRIPLET})
# Programs the build runs come from the host; libraries and headers only from the target.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
