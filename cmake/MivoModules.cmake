# Helpers shared by every source folder.
#
# mivo_module(<name> SOURCES file ... [QML file ...] [RESOURCES file ...] [LIBS lib ...])
#   One static library per folder, target "mivo_<name>", of exactly the listed sources (headers listed too, so
#   every Q_OBJECT class is moc'ed). LIBS are its public links: the libraries of the folders it includes and the
#   packages it calls. Its QML files and pictures join the application's QML module "Mivo".
#   Which folder may include which is Mivo/layers.txt; scripts/check-layers (a test) enforces it.
# mivo_test_folder(<name> [EXCLUDE file ...] [LIBS lib ...])
#   One GoogleTest executable "test_<name>" of every *.cpp in the folder, linked with every library and the
#   public build's variant; tests are discovered one by one by CTest.
# mivo_test(<name> SOURCES file ... [LIBS lib ...] [TIMEOUT seconds])
#   One GoogleTest executable "test_<name>" of the given sources, linked with the shared test support and the
#   test doubles (tests/doubles, never linked into the application).

define_property(GLOBAL PROPERTY MIVO_MODULES BRIEF_DOCS "folder libraries" FULL_DOCS "folder libraries")
define_property(GLOBAL PROPERTY MIVO_QML_FILES BRIEF_DOCS "QML files" FULL_DOCS "QML files of every folder")
define_property(GLOBAL PROPERTY MIVO_QML_RESOURCES BRIEF_DOCS "QML resources" FULL_DOCS "images and other resources")

get_filename_component(MIVO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../Mivo ABSOLUTE)
get_filename_component(MIVO_TESTS_ROOT ${CMAKE_CURRENT_LIST_DIR}/../tests ABSOLUTE)

function(mivo_module name)
  cmake_parse_arguments(M "" "" "SOURCES;QML;RESOURCES;LIBS" ${ARGN})
  if(NOT M_SOURCES)
    message(FATAL_ERROR "mivo_module(${name}): no SOURCES")
  endif()
  add_library(mivo_${name} STATIC ${M_SOURCES})
  target_include_directories(mivo_${name} PUBLIC ${MIVO_SOURCE_ROOT})
  target_link_libraries(mivo_${name} PUBLIC ${M_LIBS})
  target_compile_options(mivo_${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_property(GLOBAL APPEND PROPERTY MIVO_MODULES mivo_${name})
  foreach(f ${M_QML})
    set_property(GLOBAL APPEND PROPERTY MIVO_QML_FILES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
  foreach(f ${M_RESOURCES})
    set_property(GLOBAL APPEND PROPERTY MIVO_QML_RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${f})
  endforeach()
endfunction()

function(mivo_test_folder name)
  cmake_parse_arguments(T "" "TIMEOUT" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex ${T_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT sources)
    return()
  endif()
  # Headers are listed so their Q_OBJECT classes (fake servers and the like) are moc'ed.
  mivo_test(${name} SOURCES ${sources} ${headers} $<TARGET_OBJECTS:mivo_variant_public> LIBS mivo_app ${T_LIBS} TIMEOUT ${T_TIMEOUT})
endfunction()

function(mivo_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(test_${name} ${T_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} mivo_testdoubles mivo_testsupport GTest::gtest GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${MIVO_SOURCE_ROOT} ${MIVO_TESTS_ROOT})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()
