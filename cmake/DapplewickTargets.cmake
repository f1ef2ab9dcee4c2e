# One static library a folder, so that the build holds the design's arrows: a folder's headers
# are reachable only by the targets that link it, and its include path holds that folder alone
# (each target's public include directory is a folder of the build holding a link named after
# the source folder, so "colour/colorvalue.h" resolves for the users of dapplewick_colour and
# for no one else).
#
#   dapplewick_folder(NAME SOURCES file... [PUBLIC target...] [PRIVATE target...])
#
# makes dapplewick_NAME from the files of the folder NAME. Every target but platform is
# compiled with forbid_x11.h forced in: X11 belongs to the platform layer alone.

option(DAPPLEWICK_WERROR "Treat compiler warnings as errors" OFF)

set(DAPPLEWICK_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include)
set(DAPPLEWICK_FORBID_X11 ${CMAKE_CURRENT_LIST_DIR}/forbid_x11.h)

# Warnings and the project's Qt settings for one of our own targets.
function(dapplewick_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(DAPPLEWICK_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_KEYWORDS)
endfunction()

function(dapplewick_folder name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
    set(target dapplewick_${name})
    add_library(${target} STATIC ${arg_SOURCES})
    set(include_dir ${DAPPLEWICK_INCLUDE_ROOT}/${name})
    file(MAKE_DIRECTORY ${include_dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_dir}/${name} SYMBOLIC)
    target_include_directories(${target} PUBLIC ${include_dir})
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
    dapplewick_warnings(${target})
    if(NOT name STREQUAL "platform")
        target_compile_options(${target} PRIVATE -include ${DAPPLEWICK_FORBID_X11})
    endif()
endfunction()
