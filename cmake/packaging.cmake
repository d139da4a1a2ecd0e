# What a Windows user gets: Quintorb.exe with a read-me and the licence as text files Notepad
# opens on any Windows (UTF-8 with a byte-order mark, CR LF line ends), installed by an NSIS
# installer that CPack makes from cmake/NSIS.template.in. scripts/package.sh drives this and
# writes the zip itself.
set(QUINTORB_README ${CMAKE_BINARY_DIR}/package-files/Readme.txt)
set(QUINTORB_LICENSE ${CMAKE_BINARY_DIR}/package-files/License.txt)
configure_file(${CMAKE_SOURCE_DIR}/packaging/Readme.txt.in ${QUINTORB_README} @ONLY
  NEWLINE_STYLE CRLF)
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${QUINTORB_LICENSE} @ONLY NEWLINE_STYLE CRLF)

install(TARGETS Quintorb RUNTIME DESTINATION .)
install(FILES ${QUINTORB_README} ${QUINTORB_LICENSE} DESTINATION .)

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Quintorb)
set(CPACK_PACKAGE_VENDOR "${QUINTORB_PUBLISHER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Quintorb)
set(CPACK_PACKAGE_FILE_NAME "Quintorb-${PROJECT_VERSION}-setup")
set(CPACK_NSIS_PACKAGE_NAME "${QUINTORB_PRODUCT_NAME}")
set(CPACK_NSIS_DISPLAY_NAME "${QUINTORB_PRODUCT_NAME}")
set(CPACK_NSIS_UNINSTALL_NAME uninstall)
set(CPACK_NSIS_COMPRESSOR lzma)
set(CPACK_NSIS_QUINTORB_ICON "${CMAKE_SOURCE_DIR}/src/resources/Quintorb.ico")
set(CPACK_NSIS_QUINTORB_COPYRIGHT "${QUINTORB_COPYRIGHT}")
# The shipped installer is 32-bit like the program. A 64-bit build makes a 64-bit installer
# from the same script, only for testing on machines that cannot run 32-bit code.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_NSIS_QUINTORB_TARGET amd64-unicode)
else()
  set(CPACK_NSIS_QUINTORB_TARGET x86-unicode)
endif()
# CPack takes the installer script from here rather than its own (which installs for all users
# and asks for administrator rights).
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_SOURCE_DIR}/cmake)
include(CPack)
