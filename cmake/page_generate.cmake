# Script mode: writes an assembler file that pulls every file of DIST in with .incbin, and a C++ table
# naming each file with its content type. The C++ side stays tiny whatever the page weighs.
file(GLOB_RECURSE files RELATIVE ${DIST} ${DIST}/*)
list(SORT files)
if(NOT files)
  message(FATAL_ERROR "the built page in ${DIST} is empty")
endif()

function(content_type path out)
  get_filename_component(ext ${path} LAST_EXT)
  string(TOLOWER "${ext}" ext)
  # Pairs of extension and type; text types get their character set below (a ";" would split the list).
  set(types
      .html text/html .js text/javascript .mjs text/javascript .css text/css .json application/json
      .map application/json .txt text/plain .svg image/svg+xml .png image/png .jpg image/jpeg .jpeg image/jpeg
      .gif image/gif .webp image/webp .ico image/x-icon .woff2 font/woff2 .woff font/woff .ttf font/ttf
      .wasm application/wasm .mp3 audio/mpeg .mp4 video/mp4)
  list(FIND types "${ext}" i)
  if(i EQUAL -1)
    set(${out} "application/octet-stream" PARENT_SCOPE)
  else()
    math(EXPR i "${i} + 1")
    list(GET types ${i} type)
    if(type MATCHES "^text/" OR type STREQUAL "application/json")
      string(APPEND type "; charset=utf-8")
    endif()
    set(${out} "${type}" PARENT_SCOPE)
  endif()
endfunction()

set(asm "// Generated from the built page; do not edit.\n\t.section .rodata\n")
set(decls "")
set(rows "")
set(n 0)
foreach(f IN LISTS files)
  string(REPLACE "\"" "\\\"" quoted "${DIST}/${f}")
  string(APPEND asm "\t.balign 16\n\t.global mireval_page_${n}_begin\nmireval_page_${n}_begin:\n"
                    "\t.incbin \"${quoted}\"\n\t.global mireval_page_${n}_end\nmireval_page_${n}_end:\n")
  string(APPEND decls "extern \"C\" const unsigned char mireval_page_${n}_begin[], mireval_page_${n}_end[];\n")
  content_type("${f}" type)
  string(APPEND rows "      {\"/${f}\", \"${type}\", bytes(mireval_page_${n}_begin, mireval_page_${n}_end)},\n")
  math(EXPR n "${n} + 1")
endforeach()
# Only ELF objects carry the note that keeps the stack non-executable; Windows objects have no such section.
string(APPEND asm "#ifdef __ELF__\n\t.section .note.GNU-stack,\"\",@progbits\n#endif\n")

file(WRITE ${OUT_ASM} "${asm}")
file(WRITE ${OUT_CPP} "// Generated from the built page; do not edit.
#include \"shell/page_files.hpp\"

${decls}
namespace mireval::shell {
namespace {
std::string_view bytes(const unsigned char* begin, const unsigned char* end) {
  return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}
}  // namespace

std::span<const PageFile> embeddedPage() {
  static const PageFile files[] = {
${rows}  };
  return files;
}

}  // namespace mireval::shell
")
