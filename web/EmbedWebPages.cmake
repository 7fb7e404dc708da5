# Turns the pages of this folder into C++ text constants, so the served pages stay
# plain HTML files here and still need nothing beside the binary at run time.
# Usage: cmake -DWEB_DIR=<this folder> -DOUTPUT_DIR=<folder> -P EmbedWebPages.cmake
# Writes WebPages.hpp and WebPages.cpp into OUTPUT_DIR.
set(delimiter "CORVANE_WEB")
set(header "// Generated from web/*.html by web/EmbedWebPages.cmake. Do not edit.\n#pragma once\n\n#include <string_view>\n\nnamespace corvane::webpages {\n\n")
set(source "// Generated from web/*.html by web/EmbedWebPages.cmake. Do not edit.\n#include \"corvane/WebPages.hpp\"\n\nnamespace corvane::webpages {\n\n")
foreach(page portal:portal.html displayViewer:display.html)
  string(REPLACE ":" ";" parts "${page}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ "${WEB_DIR}/${file}" content)
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} contains the raw-string delimiter )${delimiter}\"")
  endif()
  string(APPEND header "// web/${file}\nextern const std::string_view ${name};\n")
  string(APPEND source "const std::string_view ${name} = R\"${delimiter}(${content})${delimiter}\";\n\n")
endforeach()
string(APPEND header "\n}  // namespace corvane::webpages\n")
string(APPEND source "}  // namespace corvane::webpages\n")
file(WRITE "${OUTPUT_DIR}/WebPages.hpp" "${header}")
file(WRITE "${OUTPUT_DIR}/WebPages.cpp" "${source}")
