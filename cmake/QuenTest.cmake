# Test helpers shared by every folder under tests/.
set(QUEN_LSAN_SUPP ${PROJECT_SOURCE_DIR}/tests/lsan.supp)
set(QUEN_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
  "LSAN_OPTIONS=suppressions=${QUEN_LSAN_SUPP}:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "NO_AT_BRIDGE=1"
  "GTK_A11Y=none"
  "QUEN_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
  "QUEN_BINARY_DIR=${PROJECT_BINARY_DIR}")

# quen_add_test(NAME name COMMAND cmd... [GUI] [TIMEOUT s] [LABELS l...])
# GUI tests run under their own Xvfb server.
function(quen_add_test)
  cmake_parse_arguments(Q "GUI" "NAME;TIMEOUT" "COMMAND;LABELS;ENV" ${ARGN})
  set(cmd ${Q_COMMAND})
  if(QUEN_WINE)
    # Windows programs run under Wine; GUI ones get the display that
    # scripts/test-windows starts for the whole run.
    set(cmd ${QUEN_WINE} ${cmd})
  elseif(Q_GUI)
    set(cmd xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" ${cmd})
  endif()
  add_test(NAME ${Q_NAME} COMMAND ${cmd})
  if(NOT Q_TIMEOUT)
    set(Q_TIMEOUT 300)
  endif()
  set_tests_properties(${Q_NAME} PROPERTIES
    ENVIRONMENT "${QUEN_TEST_ENV};${Q_ENV}"
    TIMEOUT ${Q_TIMEOUT}
    LABELS "${Q_LABELS}")
endfunction()

# quen_gtest(NAME name SOURCES ... DEPS ... [GUI]): one GoogleTest program,
# registered as one CTest test. GUI programs get the wx test main.
function(quen_gtest)
  cmake_parse_arguments(Q "GUI" "NAME;TIMEOUT" "SOURCES;DEPS;LABELS;ENV" ${ARGN})
  add_executable(${Q_NAME} ${Q_SOURCES})
  if(Q_GUI)
    target_link_libraries(${Q_NAME} PRIVATE quen_wx_test_main ${Q_DEPS} GTest::gtest)
    quen_add_test(NAME ${Q_NAME} COMMAND $<TARGET_FILE:${Q_NAME}> GUI
                  TIMEOUT ${Q_TIMEOUT} LABELS ${Q_LABELS} ENV ${Q_ENV})
  else()
    target_link_libraries(${Q_NAME} PRIVATE ${Q_DEPS} GTest::gtest GTest::gtest_main)
    quen_add_test(NAME ${Q_NAME} COMMAND $<TARGET_FILE:${Q_NAME}>
                  TIMEOUT ${Q_TIMEOUT} LABELS ${Q_LABELS} ENV ${Q_ENV})
  endif()
endfunction()

# quen_fuzz(NAME name SOURCES ... [SECONDS n] [FLAGS ...] [LIBS archive...]
#           [DEPENDS file...]):
# a libFuzzer target built with clang outside the main toolchain (the project
# compiler is g++), run for a bounded time as a CTest test. Sources are paths
# relative to the project root; LIBS are archives of quen_fuzz_objects;
# DEPENDS are further files (headers) whose change rebuilds the target. Seeds
# come from tests/fuzz/NAME_seeds when that folder exists.
find_program(QUEN_CLANGXX NAMES clang++ clang++-14)
find_program(QUEN_WX_CONFIG NAMES wx-config)
# UBSan findings stop the run like ASan ones, whatever UBSAN_OPTIONS says.
set(QUEN_FUZZ_SANITIZE -fno-sanitize-recover=undefined)
function(quen_fuzz)
  cmake_parse_arguments(Q "" "NAME;SECONDS" "SOURCES;FLAGS;LIBS;DEPENDS" ${ARGN})
  if(WIN32)
    return()  # fuzzing runs on the Linux build
  endif()
  if(NOT QUEN_CLANGXX)
    message(WARNING "clang++ not found: fuzz target ${Q_NAME} is not built")
    return()
  endif()
  if(NOT Q_SECONDS)
    set(Q_SECONDS 20)
  endif()
  set(abs)
  foreach(s ${Q_SOURCES})
    list(APPEND abs ${PROJECT_SOURCE_DIR}/${s})
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${Q_NAME})
  add_custom_command(OUTPUT ${out}
    COMMAND ${QUEN_CLANGXX} -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined
            ${QUEN_FUZZ_SANITIZE} -I${PROJECT_SOURCE_DIR}/src ${abs} ${Q_LIBS} ${Q_FLAGS} -o ${out}
    DEPENDS ${abs} ${Q_LIBS} ${Q_DEPENDS}
    COMMENT "Building fuzz target ${Q_NAME}")
  add_custom_target(${Q_NAME}_build ALL DEPENDS ${out})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${Q_NAME}_corpus)
  quen_add_test(NAME ${Q_NAME}
    COMMAND sh -c "mkdir -p '${corpus}' && seeds='${PROJECT_SOURCE_DIR}/tests/fuzz/${Q_NAME}_seeds' && test -d \"$seeds\" || seeds= && exec '${out}' -max_total_time=${Q_SECONDS} -timeout=10 -rss_limit_mb=2048 '${corpus}' $seeds"
    TIMEOUT 600 LABELS fuzz)
endfunction()

# quen_fuzz_objects(NAME name SOURCES ... [FLAGS ...]): project sources
# compiled once with clang and fuzzer coverage into the archive
# ${name}_ARCHIVE, for the fuzz targets that link them. A target takes from
# the archive only the objects it needs, so one archive serves them all.
function(quen_fuzz_objects)
  cmake_parse_arguments(Q "" "NAME" "SOURCES;FLAGS" ${ARGN})
  if(WIN32 OR NOT QUEN_CLANGXX)
    return()
  endif()
  set(objects)
  foreach(s ${Q_SOURCES})
    string(MAKE_C_IDENTIFIER ${s} id)
    set(o ${CMAKE_CURRENT_BINARY_DIR}/${Q_NAME}.dir/${id}.o)
    add_custom_command(OUTPUT ${o}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${Q_NAME}.dir
      COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${QUEN_CLANGXX} -std=c++17 -g -O1
              -fsanitize=fuzzer-no-link,address,undefined ${QUEN_FUZZ_SANITIZE}
              -I${PROJECT_SOURCE_DIR}/src ${Q_FLAGS} -MD -MF ${o}.d
              -c ${PROJECT_SOURCE_DIR}/${s} -o ${o}
      DEPENDS ${PROJECT_SOURCE_DIR}/${s}
      DEPFILE ${o}.d
      COMMENT "Fuzz object ${s}")
    list(APPEND objects ${o})
  endforeach()
  set(archive ${CMAKE_CURRENT_BINARY_DIR}/lib${Q_NAME}.a)
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${CMAKE_AR} qcs ${archive} ${objects}
    DEPENDS ${objects}
    COMMENT "Fuzz archive ${Q_NAME}")
  set(${Q_NAME}_ARCHIVE ${archive} PARENT_SCOPE)
endfunction()
