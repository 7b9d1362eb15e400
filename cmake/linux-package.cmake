# The Debian package of the install tree (scripts/package.sh runs cpack in
# the release build): wexlor_<version>_<arch>.deb for Debian 12, installed
# under /usr, its library dependencies found by dpkg-shlibdeps from the
# binary, the copyright and changelog where Debian keeps them.
include(GNUInstallDirs)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wexlor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "The Wexlor developers <wexlor-developers@users.noreply.github.com>")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)  # the first package of this version
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time: no library names them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-arphic-uming, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
file(READ ${CMAKE_SOURCE_DIR}/packaging/debian/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)

# /usr/share/doc/wexlor: the copyright (Debian's machine-readable format)
# and the changelog, compressed as Debian's tools compress it (no name, no
# time: the same bytes at every build).
set(wexlor_doc ${CMAKE_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${wexlor_doc})
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${wexlor_doc}/copyright COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${wexlor_doc}/changelog.Debian @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/wexlor.1 ${wexlor_doc}/wexlor.1 COPYONLY)
add_custom_command(OUTPUT ${wexlor_doc}/changelog.Debian.gz ${wexlor_doc}/wexlor.1.gz
                   COMMAND gzip -9 -n -f -k ${wexlor_doc}/changelog.Debian ${wexlor_doc}/wexlor.1
                   DEPENDS ${wexlor_doc}/changelog.Debian ${wexlor_doc}/wexlor.1)
add_custom_target(wexlor_debian_doc ALL DEPENDS ${wexlor_doc}/changelog.Debian.gz ${wexlor_doc}/wexlor.1.gz)
install(FILES ${wexlor_doc}/copyright ${wexlor_doc}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wexlor)
install(FILES ${wexlor_doc}/wexlor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
include(CPack)
