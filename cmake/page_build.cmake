# Script mode: builds the page into DIST. `npm ci` runs only when package-lock.json changed since the last
# install (a hash kept in node_modules), so the network is needed once and every later build is offline.
if(NOT NPM OR NOT NODE)
  message(FATAL_ERROR
    "Building the page needs Node.js and npm, which were not found. Install them (scripts/deps.sh does) "
    "and configure again.")
endif()

file(SHA256 ${PAGE_DIR}/package-lock.json lock_hash)
set(stamp ${PAGE_DIR}/node_modules/.mireval-lock-sha256)
set(installed_hash "")
if(EXISTS ${stamp})
  file(READ ${stamp} installed_hash)
endif()
if(NOT installed_hash STREQUAL lock_hash)
  message(STATUS "npm ci in ${PAGE_DIR}")
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${PAGE_DIR} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${PAGE_DIR} (exit ${rc})")
  endif()
  file(WRITE ${stamp} ${lock_hash})
endif()

execute_process(
  COMMAND ${NODE} node_modules/vite/bin/vite.js build --logLevel warn --outDir ${DIST} --emptyOutDir
  WORKING_DIRECTORY ${PAGE_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "vite build failed in ${PAGE_DIR} (exit ${rc})")
endif()
