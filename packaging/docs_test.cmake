# The user's documentation as the package installs it:
#   cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DVELTRASOM=<program>
#         -DVERSION=<the project's version> -P docs_test.cmake
# - the manual pages format without a warning of groff's (-ww), and the
#   page of veltrasom names every option its --help lists;
# - installed as the package installs them (DESTDIR, prefix /usr), the user
#   guide is where the templates' Guide sheet says it is, the manual pages
#   are in man1, gzipped, and the copyright file is there, but the
#   developers' README and CONTRIBUTING are not;
# - the changelog's first entry is of this version.
foreach(var IN ITEMS BUILD SOURCE VELTRASOM VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "docs_test.cmake needs -D${var}=...")
  endif()
endforeach()
set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

foreach(program IN ITEMS mondrake veltrasom)
  set(page ${BUILD}/man/${program}.1)
  execute_process(COMMAND groff -man -ww -z ${page}
    RESULT_VARIABLE status ERROR_VARIABLE warnings)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    fail("groff on ${program}.1 (status ${status}):\n${warnings}")
  endif()
endforeach()

execute_process(COMMAND ${VELTRASOM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
file(READ ${BUILD}/man/veltrasom.1 page)
string(REPLACE "\\-" "-" page "${page}")
list(LENGTH options count)
if(count LESS 10)
  fail("veltrasom --help (status ${status}) lists only ${count} options:\n${help}")
endif()
foreach(option IN LISTS options)
  string(FIND "${page}" "${option}" at)
  if(at LESS 0)
    fail("veltrasom.1 does not describe ${option}")
  endif()
endforeach()

file(STRINGS ${SOURCE}/packaging/changelog first LIMIT_COUNT 1)
if(NOT first MATCHES "^mondrake \\(${VERSION}\\) ")
  fail("the changelog's first entry is not of version ${VERSION}: ${first}")
endif()

# The guide's path as the Guide sheet of the templates gives it.
file(STRINGS ${SOURCE}/frontend/workbooks/input_templates.h guide_line
  REGEX "kInstalledUserGuide\\[\\] = \"[^\"]+\"")
if(NOT guide_line MATCHES "= \"(/usr/[^\"]+)\"")
  fail("no kInstalledUserGuide under /usr in input_templates.h")
endif()
set(guide ${CMAKE_MATCH_1})

set(root ${BUILD}/docs_test_root)
file(REMOVE_RECURSE ${root})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root}
    ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  fail("cmake --install failed (status ${status}):\n${error}")
endif()
set(doc ${root}/usr/share/doc/mondrake)
foreach(file IN ITEMS ${root}${guide} ${doc}/user-guide.md ${doc}/input-workbooks.html
    ${doc}/copyright ${doc}/changelog.gz ${root}/usr/share/man/man1/veltrasom.1.gz
    ${root}/usr/share/man/man1/mondrake.1.gz)
  if(NOT EXISTS ${file})
    fail("not installed: ${file}")
  endif()
endforeach()
foreach(file IN ITEMS ${doc}/README.md ${doc}/CONTRIBUTING.md ${doc}/man
    ${doc}/screenshots/README.md)
  if(EXISTS ${file})
    fail("installed, but not for users: ${file}")
  endif()
endforeach()
# The guide's page links to the page of the input workbooks, not to the
# Markdown file (as a link, or in the Markdown text of a page made without
# the converter).
if(EXISTS ${root}${guide})
  file(READ ${root}${guide} html)
  if(NOT html MATCHES "href=\"input-workbooks.html\"" AND NOT html MATCHES "\\]\\(input-workbooks.html\\)")
    fail("${guide} does not link to input-workbooks.html")
  endif()
endif()
file(REMOVE_RECURSE ${root})

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} problems with the user's documentation")
endif()
