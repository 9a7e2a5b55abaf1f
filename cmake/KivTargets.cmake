# Warnings as errors on our own code, and the sanitizer build.
set(KIV_WARNINGS -Wall -Wextra -Werror)
if(KIV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(kiv_target_defaults target)
  target_compile_options(${target} PRIVATE ${KIV_WARNINGS})
  target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")
endfunction()

# A library of our logic: Qt Core and Network only. Linking Widgets here is refused.
function(kiv_logic_library target)
  add_library(${target} STATIC ${ARGN})
  kiv_target_defaults(${target})
  set_property(TARGET ${target} PROPERTY KIV_LOGIC ON)
endfunction()

function(kiv_check_logic target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(lib IN LISTS libs)
    if(lib MATCHES "Widgets|Qt6::Gui$|kivui|kivplatformui")
      message(FATAL_ERROR "${target} is a logic library and must not link ${lib}")
    endif()
  endforeach()
endfunction()

# One GoogleTest binary under CTest; widgets run on the offscreen platform.
function(kiv_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  kiv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KIV_PROGRAM_DIR=${KIV_PROGRAM_DIR};KIV_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 300)
endfunction()
