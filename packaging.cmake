# Installation of the documentation and examples, and the Debian package
# (cpack -G DEB).  The programs install themselves from their folders.
install(FILES README.md CONTRIBUTING.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
  PATTERN "*.sh" EXCLUDE)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN "*.sh" EXCLUDE)

set(CPACK_PACKAGE_NAME mondrake)
set(CPACK_PACKAGE_VENDOR "mondrake developers")
set(CPACK_PACKAGE_CONTACT "mondrake developers <mondrake@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Confidence in ecological status classes: simulation engine and front end")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Confidence in ecological status classes\n mondrake simulates the sampling error of biological metrics many times per\n sample and reports the probability of each status class; veltrasom converts\n the user's workbooks with LibreOffice, runs the engine and writes a results\n workbook, in a window or in batch mode.")
# Shared-library dependencies are read off the programs; the spreadsheet
# program and the desktop helper are called as processes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libreoffice-calc-nogui | libreoffice-calc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
