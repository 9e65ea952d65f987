# Installing the program (cmake --install, default prefix /usr/local) and its Debian package
# (cpack, installing under /usr). The desktop files are installed by data/.
include(GNUInstallDirs)
install(TARGETS zezizuvoz RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zezizuvoz-window RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/zezizuvoz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zezizuvoz)
set(CPACK_PACKAGE_VENDOR "The zezizuvoz developers")
set(CPACK_PACKAGE_CONTACT "${ZEZ_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZEZ_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Each line stays within the 80 characters that Debian's tools show.
set(CPACK_PACKAGE_DESCRIPTION
  "zezizuvoz gives many files of one folder new names in one run, as a rule
names with a running number. It is made for image files captured from games.
Its window is in Japanese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries come from the binary (the metadata library named too, as it is the one a
# fresh machine most likely lacks); Qt finds the rest only at run time: its platform plugins
# (only recommended by Qt's own packages), the Japanese texts of its standard buttons, the
# Japanese font, the icon themes and the MIME types behind the file type names.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libexiv2-27, qt6-qpa-plugins, qt6-translations-l10n, fonts-ipafont-gothic, adwaita-icon-theme, hicolor-icon-theme, shared-mime-info")
include(CPack)
