# Natively the dependencies are Debian's packages; for Windows they come from
# the bootstrap cache (LUMORA_DEPS_PREFIX, printed by scripts/bootstrap.sh).
if(CMAKE_CROSSCOMPILING)
  if(NOT LUMORA_DEPS_PREFIX)
    message(FATAL_ERROR "LUMORA_DEPS_PREFIX is not set: run scripts/bootstrap.sh first")
  endif()
  set(_deps ${LUMORA_DEPS_PREFIX}/i686-w64-mingw32)
  list(APPEND CMAKE_FIND_ROOT_PATH ${_deps})
  list(APPEND CMAKE_PREFIX_PATH ${_deps})

  add_library(lumora_curl INTERFACE)
  target_include_directories(lumora_curl SYSTEM INTERFACE ${_deps}/include)
  target_compile_definitions(lumora_curl INTERFACE CURL_STATICLIB)
  target_link_libraries(lumora_curl INTERFACE ${_deps}/lib/libcurl.a bcrypt advapi32 crypt32
                                              ws2_32)

  add_library(lumora_tinyxml INTERFACE)
  target_include_directories(lumora_tinyxml SYSTEM INTERFACE ${_deps}/include)
  target_compile_definitions(lumora_tinyxml INTERFACE TIXML_USE_STL)
  target_link_libraries(lumora_tinyxml INTERFACE ${_deps}/lib/libtinyxml.a)

  add_library(lumora_boost INTERFACE)
  target_include_directories(lumora_boost SYSTEM INTERFACE ${_deps}/boost-include)

  set(LUMORA_LZMA_SDK ${LUMORA_DEPS_PREFIX}/lzma-sdk/C)
  if(LUMORA_TESTS)
    find_package(GTest CONFIG REQUIRED)
  endif()
else()
  find_package(PkgConfig REQUIRED)
  find_package(CURL REQUIRED)
  add_library(lumora_curl INTERFACE)
  target_link_libraries(lumora_curl INTERFACE CURL::libcurl)

  pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
  add_library(lumora_tinyxml INTERFACE)
  target_link_libraries(lumora_tinyxml INTERFACE PkgConfig::TINYXML)
  target_compile_definitions(lumora_tinyxml INTERFACE TIXML_USE_STL)

  add_library(lumora_boost INTERFACE)

  if(LUMORA_DEPS_PREFIX)
    set(LUMORA_LZMA_SDK ${LUMORA_DEPS_PREFIX}/lzma-sdk/C)
  endif()
  if(LUMORA_TESTS)
    find_package(GTest REQUIRED)
  endif()
  find_package(Threads REQUIRED)
endif()
