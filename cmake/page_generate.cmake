# Script mode: writes an assembler file that pulls every file of DIST in with .incbin, and a C++ table
# naming each file with its content type. The C++ side stays tiny whatever the page weighs. Text files
# (scripts, styles, the HTML, SVG and JSON) are also gzipped at the highest level into GZIP_DIR beside the
# generated sources, and embedded as well where that is smaller: the browser-mode server sends that copy
# to every client that takes gzip, while the desktop window's scheme handler, which cannot, reads the file.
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

find_program(GZIP_PROGRAM gzip)
get_filename_component(out_dir ${OUT_CPP} DIRECTORY)
set(gzip_dir ${out_dir}/gzip)
file(REMOVE_RECURSE ${gzip_dir})

# Sets `out` to the path of the gzip copy of DIST/f, or to "" where none is worth having.
function(gzip_copy f out)
  set(${out} "" PARENT_SCOPE)
  get_filename_component(ext ${f} LAST_EXT)
  string(TOLOWER "${ext}" ext)
  if(NOT GZIP_PROGRAM OR NOT ext MATCHES "^\\.(js|mjs|css|html|svg|json|map|txt)$")
    return()
  endif()
  set(copy ${gzip_dir}/${f}.gz)
  get_filename_component(copy_dir ${copy} DIRECTORY)
  file(MAKE_DIRECTORY ${copy_dir})
  # -n leaves the name and time out, so the same page gives the same bytes.
  execute_process(COMMAND ${GZIP_PROGRAM} -9 -n -c ${DIST}/${f} OUTPUT_FILE ${copy} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${DIST}/${f} failed: ${failed}")
  endif()
  file(SIZE ${DIST}/${f} raw_size)
  file(SIZE ${copy} gzip_size)
  if(gzip_size LESS raw_size)
    set(${out} ${copy} PARENT_SCOPE)
  endif()
endfunction()

# Appends one .incbin block named mireval_page_<label> to `asm` and its declaration to `decls`.
macro(embed_bytes label path)
  string(REPLACE "\"" "\\\"" quoted "${path}")
  string(APPEND asm "\t.balign 16\n\t.global mireval_page_${label}_begin\nmireval_page_${label}_begin:\n"
                    "\t.incbin \"${quoted}\"\n\t.global mireval_page_${label}_end\nmireval_page_${label}_end:\n")
  string(APPEND decls "extern \"C\" const unsigned char mireval_page_${label}_begin[], mireval_page_${label}_end[];\n")
endmacro()

set(asm "// Generated from the built page; do not edit.\n\t.section .rodata\n")
set(decls "")
set(rows "")
set(n 0)
foreach(f IN LISTS files)
  embed_bytes(${n} "${DIST}/${f}")
  content_type("${f}" type)
  gzip_copy("${f}" copy)
  if(copy)
    embed_bytes(${n}_gz "${copy}")
    set(gzipped "bytes(mireval_page_${n}_gz_begin, mireval_page_${n}_gz_end)")
  else()
    set(gzipped "{}")
  endif()
  string(APPEND rows "      {\"/${f}\", \"${type}\", bytes(mireval_page_${n}_begin, mireval_page_${n}_end), ${gzipped}},\n")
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
