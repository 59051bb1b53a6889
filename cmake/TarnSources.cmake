# Source collection shared by the subsystem folders.
#
# tarn_collect_sources(<var> <dir>...) gathers the .cpp/.c files of the folders.
# Files named *_sse2.cpp, *_ssse3.cpp, *_avx2.cpp get the instruction-set flags
# of their kernels; the processor dispatch decides at run time whether they run.
function(tarn_collect_sources out)
  tarn_glob_sources(result GLOB ${ARGN})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tarn_collect_sources_recursive(<var> <dir>...): the same over each folder and
# all its sub-folders.
function(tarn_collect_sources_recursive out)
  tarn_glob_sources(result GLOB_RECURSE ${ARGN})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(tarn_glob_sources out mode)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(${mode} found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  foreach(src IN LISTS result)
    if(src MATCHES "_avx2\\.c(pp)?$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    elseif(src MATCHES "_ssse3\\.c(pp)?$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-mssse3")
    elseif(src MATCHES "_sse41\\.c(pp)?$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS "-msse4.1")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# tarn_add_test(<name> SOURCES ... [LIBS ...] [WINDOWS] [SERVER] [TIMEOUT s])
# Builds a GoogleTest program and registers it with CTest; it runs through Wine.
#   WINDOWS: the program makes windows (it gets the Xvfb display).
#   SERVER:  the program talks to the Python test recording server, which the
#            wrapper starts on a free loopback port (TARN_TEST_SERVER_PORT).
#   OWN_DISPLAY: the program moves the mouse cursor or needs the one under it:
#            it runs on an Xvfb display and Wine prefix of its own, so windows
#            of tests running beside it cannot come between the cursor and its
#            windows.
function(tarn_add_test name)
  cmake_parse_arguments(T "WINDOWS;SERVER;NO_GTEST;OWN_DISPLAY" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  if(NOT T_NO_GTEST)
    target_link_libraries(${name} PRIVATE gtest_main gtest)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(cmd ${name})   # a target name, so CTest runs it through the emulator
  set(runner ${PROJECT_SOURCE_DIR}/tools/wine-run.sh)
  if(T_OWN_DISPLAY)
    set(runner ${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh 24 ${name})
  endif()
  if(T_SERVER)
    add_test(NAME ${name}
             COMMAND ${PROJECT_SOURCE_DIR}/tools/with-testserver.sh ${runner} $<TARGET_FILE:${name}>
             WORKING_DIRECTORY $<TARGET_FILE_DIR:${name}>)
  elseif(T_OWN_DISPLAY)
    add_test(NAME ${name} COMMAND ${runner} $<TARGET_FILE:${name}> WORKING_DIRECTORY $<TARGET_FILE_DIR:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${cmd} WORKING_DIRECTORY $<TARGET_FILE_DIR:${name}>)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
                       ENVIRONMENT "TARN_BUILD_DIR=${PROJECT_BINARY_DIR};TARN_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# Picks up tests/<area>/CMakeLists.txt and tools/<tool>/CMakeLists.txt without a
# shared list that every change has to edit.
function(tarn_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
