# One interface target carries the settings every target of the project compiles with.
add_library(zentor_compile_settings INTERFACE)

target_compile_features(zentor_compile_settings INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

target_compile_options(zentor_compile_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-qual -Wformat=2)

target_compile_definitions(zentor_compile_settings INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  QT_STRICT_ITERATORS
  ZENTOR_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  ZENTOR_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  ZENTOR_VERSION_RELEASE=${PROJECT_VERSION_PATCH}
  ZENTOR_VERSION_BUILD=${PROJECT_VERSION_TWEAK})

if(ZENTOR_SANITIZE)
  target_compile_options(zentor_compile_settings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(zentor_compile_settings INTERFACE -fsanitize=address,undefined)
endif()

# Fuzzing builds every library with coverage hooks (fuzzer-no-link) and the two sanitizers; the
# fuzz targets alone link libFuzzer's driver. Needs clang (CMAKE_CXX_COMPILER=clang++).
if(ZENTOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZENTOR_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  target_compile_options(zentor_compile_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -O1)
  target_link_options(zentor_compile_settings INTERFACE -fsanitize=address,undefined)
endif()
