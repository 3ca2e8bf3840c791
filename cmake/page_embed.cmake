# The page (frontend/) is built by Vite and embedded into the executable as a generated source.
#
# Building the page is a custom command whose dependencies are the page's sources, so `npm ci` and
# `vite build` run only when those change. The output goes into this build folder (never frontend/dist),
# so several build folders and a developer's own `vite build` do not overwrite each other.

set(MIREVAL_PAGE_DIR ${PROJECT_SOURCE_DIR}/frontend)
set(MIREVAL_PAGE_OUT ${CMAKE_BINARY_DIR}/page)

find_program(MIREVAL_NPM npm)
find_program(MIREVAL_NODE node)

# Library mireval_page: one function, mireval::shell::embeddedPage(), listing every file of the built page.
function(mireval_embed_page)
  file(GLOB_RECURSE page_sources CONFIGURE_DEPENDS
       ${MIREVAL_PAGE_DIR}/src/*
       ${MIREVAL_PAGE_DIR}/public/*)
  set(page_inputs ${page_sources}
      ${MIREVAL_PAGE_DIR}/index.html
      ${MIREVAL_PAGE_DIR}/package.json
      ${MIREVAL_PAGE_DIR}/package-lock.json
      ${MIREVAL_PAGE_DIR}/vite.config.ts)
  list(FILTER page_inputs EXCLUDE REGEX "\\.test\\.ts$")

  set(dist ${MIREVAL_PAGE_OUT}/dist)
  set(generated_cpp ${MIREVAL_PAGE_OUT}/embedded_page.cpp)
  set(generated_asm ${MIREVAL_PAGE_OUT}/embedded_page.S)
  add_custom_command(
    OUTPUT ${generated_cpp} ${generated_asm}
    COMMAND ${CMAKE_COMMAND}
            -DNPM=${MIREVAL_NPM} -DNODE=${MIREVAL_NODE}
            -DPAGE_DIR=${MIREVAL_PAGE_DIR} -DDIST=${dist}
            -P ${PROJECT_SOURCE_DIR}/cmake/page_build.cmake
    COMMAND ${CMAKE_COMMAND}
            -DDIST=${dist} -DOUT_CPP=${generated_cpp} -DOUT_ASM=${generated_asm}
            -P ${PROJECT_SOURCE_DIR}/cmake/page_generate.cmake
    DEPENDS ${page_inputs}
            ${PROJECT_SOURCE_DIR}/cmake/page_build.cmake
            ${PROJECT_SOURCE_DIR}/cmake/page_generate.cmake
    COMMENT "Building the page (frontend/) and embedding it"
    VERBATIM)

  add_library(mireval_page STATIC ${generated_cpp} ${generated_asm})
  add_library(mireval::page ALIAS mireval_page)
  target_link_libraries(mireval_page PUBLIC mireval::shell)
  # The assembler reads the page's files with .incbin; a rebuilt page rewrites the .S, which re-assembles it.
  set_source_files_properties(${generated_asm} PROPERTIES
    OBJECT_DEPENDS ${generated_cpp})
endfunction()
