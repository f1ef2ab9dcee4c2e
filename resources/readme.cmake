# The readme lies beside the executable, where the help menu looks for it, and is
# installed with the documentation, where an installed program finds it. Its version comes
# from project().
include(GNUInstallDirs)
set(dapplewick_readme ${PROJECT_BINARY_DIR}/readme.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/readme.txt.in ${dapplewick_readme} @ONLY)
# platform/shell.cpp looks for it in this folder under the install prefix.
install(FILES ${dapplewick_readme} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/dapplewick)
