# Locates the third-party pieces. scripts/setup fetches or builds the ones Debian does not
# ship for the target into a cache outside the work tree (default ~/.cache/quelora).
if(DEFINED ENV{QUELORA_CACHE})
  set(QUELORA_CACHE_DIR "$ENV{QUELORA_CACHE}" CACHE PATH "Dependency cache")
else()
  set(QUELORA_CACHE_DIR "$ENV{HOME}/.cache/quelora" CACHE PATH "Dependency cache")
endif()
set(QUELORA_ORT_ROOT "${QUELORA_CACHE_DIR}/onnxruntime-1.26.0" CACHE PATH "ONNX Runtime headers and libraries")
set(QUELORA_MODELS_DIR "${QUELORA_CACHE_DIR}/models-1.4.2" CACHE PATH "PP-OCR model files")
set(QUELORA_MINGW_PREFIX "${QUELORA_CACHE_DIR}/mingw-prefix" CACHE PATH "Static Windows builds of OpenCV and utf8proc")

# ONNX Runtime is loaded at run time, so only its headers take part in the build.
add_library(quelora_onnxruntime_headers INTERFACE)
target_include_directories(quelora_onnxruntime_headers SYSTEM INTERFACE "${QUELORA_ORT_ROOT}/include")

if(WIN32)
  list(APPEND CMAKE_PREFIX_PATH "${QUELORA_MINGW_PREFIX}")
  list(APPEND CMAKE_FIND_ROOT_PATH "${QUELORA_MINGW_PREFIX}")
  # nlohmann/json is header-only; point at a private copy of its folder, never at /usr/include.
  set(_json_dir "${CMAKE_BINARY_DIR}/nlohmann-include")
  if(NOT EXISTS "${_json_dir}/nlohmann")
    file(MAKE_DIRECTORY "${_json_dir}")
    file(COPY /usr/include/nlohmann DESTINATION "${_json_dir}")
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${_json_dir}")

  find_package(OpenCV REQUIRED COMPONENTS core imgproc PATHS "${QUELORA_MINGW_PREFIX}" NO_DEFAULT_PATH)
  # OpenCV's exported targets may name zlib's import library; the programs must not need
  # zlib1.dll, so link the static archive instead.
  find_library(QUELORA_STATIC_ZLIB NAMES libz.a REQUIRED)
  set_property(TARGET opencv_core PROPERTY INTERFACE_LINK_LIBRARIES "${QUELORA_STATIC_ZLIB}")
  find_path(UTF8PROC_INCLUDE_DIR utf8proc.h PATHS "${QUELORA_MINGW_PREFIX}/include" NO_DEFAULT_PATH)
  find_library(UTF8PROC_LIBRARY NAMES utf8proc utf8proc_static PATHS "${QUELORA_MINGW_PREFIX}/lib" NO_DEFAULT_PATH)
  add_library(utf8proc::utf8proc STATIC IMPORTED)
  set_target_properties(utf8proc::utf8proc PROPERTIES IMPORTED_LOCATION "${UTF8PROC_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${UTF8PROC_INCLUDE_DIR}" INTERFACE_COMPILE_DEFINITIONS UTF8PROC_STATIC)
else()
  find_package(nlohmann_json 3 REQUIRED)
  find_package(OpenCV REQUIRED COMPONENTS core imgproc)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
  add_library(utf8proc::utf8proc ALIAS PkgConfig::UTF8PROC)
  find_package(CURL REQUIRED)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
  if(QUELORA_BENCH)
    find_package(benchmark REQUIRED)
  endif()
endif()
