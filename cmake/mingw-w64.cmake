# Cross build for Windows x64 with Debian's MinGW-w64 (the posix-threads variant, which std::thread,
# std::mutex and std::jthread need). The libraries built for Windows live in one prefix, given as
# MIREVAL_WINDOWS_PREFIX (cache or environment); nothing is looked up among the build machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIREVAL_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MIREVAL_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIREVAL_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${MIREVAL_MINGW}-windres)
set(CMAKE_ASM_COMPILER ${CMAKE_CURRENT_LIST_DIR}/windows/assembler.sh)

if(NOT MIREVAL_WINDOWS_PREFIX AND DEFINED ENV{MIREVAL_WINDOWS_PREFIX})
  set(MIREVAL_WINDOWS_PREFIX $ENV{MIREVAL_WINDOWS_PREFIX})
endif()
set(MIREVAL_WINDOWS_PREFIX "${MIREVAL_WINDOWS_PREFIX}" CACHE PATH "Libraries built for Windows")
# Try-compiles run in fresh projects that see only the variables named here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIREVAL_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${MIREVAL_MINGW} ${MIREVAL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config too sees only the Windows libraries, never the build machine's GTK or WebKit.
set(ENV{PKG_CONFIG_LIBDIR} ${MIREVAL_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained .exe: the compiler's runtime (libstdc++, libgcc, winpthread) is linked in, so
# nothing but Windows' own DLLs has to travel with the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Windows' wide-character API is the only one that takes every path: UNICODE selects it by default.
set(CMAKE_C_FLAGS_INIT "-DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00")
# Boost's system error texts (every socket and Asio failure) come in UTF-8 like all our text, not in the
# ANSI code page, where a Chinese Windows would write them in GBK.
set(CMAKE_CXX_FLAGS_INIT "-DUNICODE -D_UNICODE -D_WIN32_WINNT=0x0A00 -DBOOST_SYSTEM_USE_UTF8")
