include(GoogleTest)

# zentor_add_test(<name> SOURCES <files...> LIBS <targets...> [WIDGETS])
# One GoogleTest binary; WIDGETS gives it a QApplication instead of a QCoreApplication.
# Every test runs on Qt's offscreen platform.
function(zentor_add_test name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_WIDGETS)
    set(main_lib zentor_test_main_widgets)
  else()
    set(main_lib zentor_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${main_lib} zentor_test_support ${ARG_LIBS} GTest::gtest zentor_compile_settings)
  # Every test file sees the same printers for Qt's strings, so no two instantiations differ.
  target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZENTOR_BUILD_DIR=${CMAKE_BINARY_DIR}" TIMEOUT 120)
endfunction()
