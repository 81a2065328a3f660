# Writes the page's files into a C++ source as byte arrays, so the program serves them from
# memory: no file lookup at run time, nothing fetched from the network.
# Run as: cmake -DOUTPUT=<file.cpp> -DPAGE_DIR=<dir> -DFILES="index.html;app.js;style.css" -P EmbedPage.cmake
set(source "// Made by preview/EmbedPage.cmake from preview/page/; do not edit.\n#include \"preview/PreviewApi.h\"\n\nnamespace preview {\nnamespace {\n")
set(table "")
set(n 0)
foreach(name IN LISTS FILES)
  file(READ "${PAGE_DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND source "const unsigned char kFile${n}[] = {${bytes}0};\n")
  if(name MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(name MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  elseif(name MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  else()
    set(type "application/octet-stream")
  endif()
  string(APPEND table "    {\"/${name}\", \"${type}\", kFile${n}, ${size}},\n")
  math(EXPR n "${n} + 1")
endforeach()
string(APPEND source "const PageFile kFiles[] = {\n${table}};\n} // namespace\n\n"
  "const PageFile* FindPageFile(const std::string& path) {\n"
  "    for (const PageFile& f : kFiles)\n"
  "        if (path == f.path) return &f;\n"
  "    return nullptr;\n}\n\n} // namespace preview\n")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
