# The Debian package: `cpack -G DEB` in the build folder (scripts/package.sh) packs everything the
# install rules lay out under /usr, with dependencies on the Debian libraries the programs link
# (found by dpkg-shlibdeps), and grants the companion the right to bind port 998 on install.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanyou)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tabbed web browser for WAP (WML) sites")
set(CPACK_PACKAGE_DESCRIPTION
    "A tabbed desktop web browser built on WebKitGTK whose particular job is browsing WAP sites: WML\n"
    "pages are converted on the fly and run one card at a time, as a phone showed them.")
set(CPACK_PACKAGE_CONTACT "Lanyou developers <lanyou@lanyou.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap, for the companion's port, and the desktop's launcher for downloads and the update page.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
