# Turns one of the user's documents from Markdown into a page a browser
# opens:  cmake -DIN=guide.md -DOUT=guide.html [-DCMARK=/usr/bin/cmark-gfm]
#         -P markdown-to-html.cmake
# With cmark-gfm (Debian's package of that name) the page is laid out with
# its tables; without it the page holds the Markdown text as it is, which
# reads well enough, so that a build never depends on the converter.
# Links to the other documents (guide.md) point at their pages
# (guide.html), which are made beside this one.
foreach(var IN ITEMS IN OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "markdown-to-html.cmake needs -D${var}=...")
  endif()
endforeach()

file(READ "${IN}" text)
string(REGEX REPLACE "\\]\\(([A-Za-z0-9_-]+)\\.md([)#])" "](\\1.html\\2" text "${text}")

# The first heading is the page's title.
set(title "mondrake")
if(text MATCHES "^# ([^\n]+)")
  set(title "${CMAKE_MATCH_1}")
endif()

if(CMARK)
  set(staged "${OUT}.md")
  file(WRITE "${staged}" "${text}")
  execute_process(
    COMMAND "${CMARK}" --to html --extension table --extension autolink "${staged}"
    OUTPUT_VARIABLE body
    RESULT_VARIABLE status)
  file(REMOVE "${staged}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CMARK} could not convert ${IN} (status ${status})")
  endif()
  # Headings get the anchors that links such as guide.md#large-assessments
  # expect: the text in small letters, blanks as hyphens, other signs gone.
  string(REGEX MATCHALL "<h[1-6]>[^<]*</h[1-6]>" headings "${body}")
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^<(h[1-6])>([^<]*)</h[1-6]>$" "\\1" level "${heading}")
    string(REGEX REPLACE "^<h[1-6]>([^<]*)</h[1-6]>$" "\\1" words "${heading}")
    string(TOLOWER "${words}" slug)
    string(REGEX REPLACE "&[a-z]+;" "" slug "${slug}")
    string(REGEX REPLACE "[^a-z0-9 _-]" "" slug "${slug}")
    string(REPLACE " " "-" slug "${slug}")
    string(REPLACE "${heading}" "<${level} id=\"${slug}\">${words}</${level}>" body "${body}")
  endforeach()
else()
  string(REPLACE "&" "&amp;" body "${text}")
  string(REPLACE "<" "&lt;" body "${body}")
  string(REPLACE ">" "&gt;" body "${body}")
  set(body "<pre>${body}</pre>\n")
endif()
string(REPLACE "&" "&amp;" title "${title}")
string(REPLACE "<" "&lt;" title "${title}")

file(WRITE "${OUT}.part" "<!DOCTYPE html>
<html lang=\"en\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${title}</title>
<style>
body { max-width: 50em; margin: 1em auto; padding: 0 1em; font-family: sans-serif; line-height: 1.45; }
pre, code { font-family: monospace; }
pre { background: #f4f4f4; padding: 0.5em; overflow-x: auto; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #bbb; padding: 0.2em 0.5em; vertical-align: top; text-align: left; }
th { background: #eee; }
img { max-width: 100%; }
</style>
</head>
<body>
${body}</body>
</html>
")
file(RENAME "${OUT}.part" "${OUT}")
