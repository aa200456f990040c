# The Debian package (cpack -G DEB in a release build): the till as
# /usr/bin/kestrova, its menu entry and icon, and the library packages it
# needs, found by dpkg-shlibdeps. The shop's data lives in each user's home
# and is never part of the package, so removing the package keeps it.
if(NOT TARGET kestrova_setup)
  return()
endif()
install(PROGRAMS ${CMAKE_BINARY_DIR}/setup/kestrova.stripped DESTINATION bin RENAME kestrova)
install(FILES ${CMAKE_SOURCE_DIR}/setup/package/kestrova.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/setup/page/icon.png DESTINATION share/icons/hicolor/256x256/apps RENAME kestrova.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrova)
set(CPACK_PACKAGE_VERSION ${KESTROVA_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Point of sale and shop management for phone shops")
set(CPACK_PACKAGE_DESCRIPTION "The Kestrova till: sales, stock by IMEI, repairs, debts and instalments, with\nreceipts printed on the till's printer. Screens in Sorani Kurdish and Arabic.")
set(CPACK_PACKAGE_CONTACT "PELVAR <support@pelvar.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "PELVAR <support@pelvar.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
