# Installation of the documentation and examples, and the Debian package
# (cpack -G DEB).  The programs install themselves from their folders.
#
# What a user reads goes to the package's documentation folder
# (/usr/share/doc/mondrake): the user guide and the description of the
# input workbooks, each as Markdown and as a page made from it at build
# time, the pictures, the examples and the Debian copyright file.  The
# developers' README and CONTRIBUTING stay in the source tree: they tell
# how to build and test from it.
set(MONDRAKE_PACKAGE_MAINTAINER "mondrake developers <mondrake@localhost>" CACHE STRING
  "Maintainer of the Debian package, name <address>: whoever builds and distributes it")

set(MONDRAKE_DOCS user-guide input-workbooks)
find_program(MONDRAKE_CMARK_GFM cmark-gfm
  DOC "Markdown converter (Debian package cmark-gfm) for the user's pages; without it the pages hold the Markdown text")
if(NOT MONDRAKE_CMARK_GFM)
  message(STATUS "cmark-gfm not found: the user guide's page holds its Markdown text as it is")
endif()
set(doc_pages)
foreach(doc IN LISTS MONDRAKE_DOCS)
  set(page ${CMAKE_BINARY_DIR}/docs/${doc}.html)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/docs/${doc}.md -DOUT=${page}
      -DCMARK=${MONDRAKE_CMARK_GFM} -P ${PROJECT_SOURCE_DIR}/packaging/markdown-to-html.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${doc}.md ${PROJECT_SOURCE_DIR}/packaging/markdown-to-html.cmake
    COMMENT "Making the page ${doc}.html"
    VERBATIM)
  list(APPEND doc_pages ${page})
endforeach()

# The manual pages carry the version; man reads them gzipped, made without
# a time stamp (-n) so that the same source gives the same package.
set(man_pages)
foreach(program IN ITEMS mondrake veltrasom)
  configure_file(docs/man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1 @ONLY)
  set(man ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${man}
    COMMAND sh -c "gzip -n9 -c \"$1\" > \"$2\"" sh ${CMAKE_BINARY_DIR}/man/${program}.1 ${man}
    DEPENDS ${CMAKE_BINARY_DIR}/man/${program}.1
    COMMENT "Compressing the manual page ${program}(1)"
    VERBATIM)
  list(APPEND man_pages ${man})
endforeach()
# The package's changelog, whose first entry carries the package's version
# (the test below checks it), signed by the maintainer.
configure_file(packaging/changelog ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
set(changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND sh -c "gzip -n9 -c \"$1\" > \"$2\"" sh ${CMAKE_BINARY_DIR}/packaging/changelog ${changelog}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(mondrake_docs ALL DEPENDS ${doc_pages} ${man_pages} ${changelog})

install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}
  PATTERN "*.sh" EXCLUDE
  PATTERN "man" EXCLUDE
  PATTERN "screenshots/README.md" EXCLUDE)
install(FILES ${doc_pages} ${changelog} packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guide in the desktop's documentation index (doc-base).
install(FILES packaging/mondrake-user-guide.doc-base DESTINATION ${CMAKE_INSTALL_DATADIR}/doc-base
  RENAME mondrake.mondrake-user-guide)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  PATTERN "*.sh" EXCLUDE)

# The manual pages against groff and veltrasom's options, and the installed
# documentation against the path the templates' Guide sheet names.
if(BUILD_TESTING AND MONDRAKE_FRONTEND)
  add_test(NAME packaging_docs
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${PROJECT_SOURCE_DIR}
      -DVELTRASOM=$<TARGET_FILE:veltrasom> -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/packaging/docs_test.cmake)
  set_tests_properties(packaging_docs PROPERTIES LABELS docs TIMEOUT 120)
endif()

set(CPACK_PACKAGE_NAME mondrake)
set(CPACK_PACKAGE_VENDOR "mondrake developers")
set(CPACK_PACKAGE_CONTACT "${MONDRAKE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Confidence in ecological status classes: simulation engine and front end")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The extended description: CPack puts the summary above it and one blank
# before each line, so the lines are written here without one, and an
# empty line separates two paragraphs.  No line may begin with a full stop
# (dpkg would read it as a control line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Biological monitoring classes each river or lake sample as high, good,
moderate, poor or bad from standardised metrics (Ecological Quality Ratios),
multi-metric indices and groups of metrics. The engine, mondrake, simulates
the sampling error of the metrics, an uncertain reference value and bias
many times per sample and reports the probability of each status class and
the risk of misclassification.

The front end, veltrasom, reads the user's workbooks (xlsx, ods, xls or csv)
through LibreOffice, runs the engine and writes a results workbook with a
summary and a chart, in a window or in batch mode. Large assessments run in
pieces on every core or on a cluster.]=])
# Shared-library dependencies are read off the programs; the spreadsheet
# program and the desktop helper are called as processes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libreoffice-calc-nogui | libreoffice-calc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# Programs stripped as Debian strips them (packaging/strip.cmake); control
# files owned by root with the modes dpkg expects.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/strip.cmake)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
