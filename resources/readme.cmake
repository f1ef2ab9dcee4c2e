# The readme lies beside the executable, where the help menu looks for it, and is
# installed with the documentation, where an installed program finds it.
include(GNUInstallDirs)
add_custom_target(dapplewick_readme ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
        ${CMAKE_CURRENT_LIST_DIR}/readme.txt $<TARGET_FILE_DIR:dapplewick>/readme.txt
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/readme.txt
    COMMENT "Copying readme.txt beside the executable"
    VERBATIM)
# platform/shell.cpp looks for it in this folder under the install prefix.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/readme.txt DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dapplewick)
