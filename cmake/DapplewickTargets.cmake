# One static library a folder, so that the build holds the design's arrows: a folder's headers
# are reachable only by the targets that link it, and its include path holds that folder alone.
# Each target's public include directory is a folder of the build holding a folder named after
# the source folder, with a link for each public header, so "colour/colorvalue.h" resolves for
# the users of dapplewick_colour and for no one else. A header whose name ends in _p.h is the
# folder's own: it gets no such link, and only the folder itself (and the targets that link
# its internals target, dapplewick_NAME_internals) can include it.
#
#   dapplewick_folder(NAME SOURCES file... [PUBLIC target...] [PRIVATE target...])
#
# makes dapplewick_NAME from the files of the folder NAME, and dapplewick_NAME_internals, an
# interface target that adds the private headers for the folder's own tests and benchmarks.
# Every target but platform is compiled with forbid_x11.h forced in: X11 belongs to the
# platform layer alone.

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

    # The public headers, one link each; links a rename left behind go.
    set(include_dir ${DAPPLEWICK_INCLUDE_ROOT}/${name})
    set(public_dir ${include_dir}/${name})
    if(IS_SYMLINK ${public_dir})
        file(REMOVE ${public_dir})
    endif()
    file(MAKE_DIRECTORY ${public_dir})
    file(GLOB_RECURSE stale LIST_DIRECTORIES false ${public_dir}/*)
    if(stale)
        file(REMOVE ${stale})
    endif()
    # A header in a sub-folder keeps it: "platform/screen/frozenscreen.h".
    foreach(source IN LISTS arg_SOURCES)
        if(source MATCHES "\\.h$" AND NOT source MATCHES "_p\\.h$")
            get_filename_component(link_dir ${public_dir}/${source} DIRECTORY)
            file(MAKE_DIRECTORY ${link_dir})
            file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${public_dir}/${source} SYMBOLIC)
        endif()
    endforeach()
    # The whole folder, private headers included, for the folder itself and its internals.
    set(private_dir ${DAPPLEWICK_INCLUDE_ROOT}/private/${name})
    file(MAKE_DIRECTORY ${private_dir})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${private_dir}/${name} SYMBOLIC)

    target_include_directories(${target} PRIVATE ${private_dir} PUBLIC ${include_dir})
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
    dapplewick_warnings(${target})
    if(NOT name STREQUAL "platform")
        target_compile_options(${target} PRIVATE -include ${DAPPLEWICK_FORBID_X11})
    endif()

    add_library(${target}_internals INTERFACE)
    target_include_directories(${target}_internals INTERFACE ${private_dir})
    target_link_libraries(${target}_internals INTERFACE ${target})
endfunction()
