# Helpers shared by every source folder.
#
# mivo_module(<name> SOURCES file ... [URI uri [QML file ...] [RESOURCES file ...] [DEPENDS uri ...]] [LIBS lib ...])
#   One static library per folder, target "mivo_<name>", of exactly the listed sources (headers listed too, so
#   every Q_OBJECT class is moc'ed). LIBS are its public links: the libraries of the folders it includes and the
#   packages it calls. With a URI the library is also a QML module: its QML files and pictures under
#   qrc:/qt/qml/<uri as a path>/, its C++ classes marked QML_ELEMENT (and the like) as its types, DEPENDS the
#   modules its C++ types build on (QtQuick always). The module's plugin "mivo_<name>plugin" joins the global
#   list MIVO_QML_PLUGINS, which the application links; "mivo_<name>_qmllint" lints its QML files.
#   Which folder may include which is Mivo/layers.txt; scripts/check-layers (a test) enforces it.
# mivo_test_folder(<name> SOURCES file ... [LIBS lib ...] [TIMEOUT s] [PROPERTIES name value ...])
#   One GoogleTest executable "test_<name>" of the listed files, linked with every library, the test doubles and
#   the public build's variant; tests are discovered one by one by CTest, each with the given test properties.
# mivo_test(<name> SOURCES file ... [LIBS lib ...] [TIMEOUT seconds] [PROPERTIES name value ...])
#   One GoogleTest executable "test_<name>" of the given sources, linked with the shared test support and the
#   test doubles (tests/doubles, never linked into the application).

define_property(GLOBAL PROPERTY MIVO_MODULES BRIEF_DOCS "folder libraries" FULL_DOCS "folder libraries")
define_property(GLOBAL PROPERTY MIVO_QML_PLUGINS BRIEF_DOCS "QML plugins" FULL_DOCS "plugins of the folders' QML modules")

get_filename_component(MIVO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../Mivo ABSOLUTE)
get_filename_component(MIVO_TESTS_ROOT ${CMAKE_CURRENT_LIST_DIR}/../tests ABSOLUTE)

function(mivo_module name)
  cmake_parse_arguments(M "" "URI" "SOURCES;QML;RESOURCES;DEPENDS;LIBS" ${ARGN})
  if(NOT M_SOURCES)
    message(FATAL_ERROR "mivo_module(${name}): no SOURCES")
  endif()
  add_library(mivo_${name} STATIC ${M_SOURCES})
  target_include_directories(mivo_${name} PUBLIC ${MIVO_SOURCE_ROOT})
  target_link_libraries(mivo_${name} PUBLIC ${M_LIBS})
  target_compile_options(mivo_${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  set_property(GLOBAL APPEND PROPERTY MIVO_MODULES mivo_${name})
  if(M_URI)
    qt_add_qml_module(mivo_${name}
      URI ${M_URI}
      VERSION 1.0
      RESOURCE_PREFIX /qt/qml
      QML_FILES ${M_QML}
      RESOURCES ${M_RESOURCES}
      DEPENDENCIES QtQuick ${M_DEPENDS})
    # The generated type registration includes each header by its bare name.
    target_include_directories(mivo_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY MIVO_QML_PLUGINS mivo_${name}plugin)
  elseif(M_QML OR M_RESOURCES OR M_DEPENDS)
    message(FATAL_ERROR "mivo_module(${name}): QML, RESOURCES and DEPENDS need a URI")
  endif()
endfunction()

function(mivo_test_folder name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;PROPERTIES;ACCESSIBILITY_SWITCH;SERIAL" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "mivo_test_folder(${name}): no SOURCES")
  endif()
  # Headers are listed too, so their Q_OBJECT classes (fake servers and the like) are moc'ed.
  mivo_test(${name} SOURCES ${T_SOURCES} $<TARGET_OBJECTS:mivo_variant_public> LIBS mivo_app ${T_LIBS} TIMEOUT ${T_TIMEOUT}
            PROPERTIES ${T_PROPERTIES} ACCESSIBILITY_SWITCH ${T_ACCESSIBILITY_SWITCH} SERIAL ${T_SERIAL})
endfunction()

# ACCESSIBILITY_SWITCH: GoogleTest patterns of the tests that switch the session's accessibility on and back (a
# launched app's call detector does so too), or need it to stay as they set it; they run one at a time (a test
# that puts the switch back turns it off under another that is just starting a browser).
# SERIAL: GoogleTest patterns of the tests that run with no other test beside them (real-time measurements of a
# take, which a machine busy with the rest of the suite would starve of the time they measure).
function(mivo_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;PROPERTIES;ACCESSIBILITY_SWITCH;SERIAL" ${ARGN})
  add_executable(test_${name} ${T_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} mivo_testdoubles mivo_testsupport GTest::gtest GTest::gmock)
  target_include_directories(test_${name} PRIVATE ${MIVO_SOURCE_ROOT} ${MIVO_TESTS_ROOT})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(apart ${T_ACCESSIBILITY_SWITCH} ${T_SERIAL})
  if(apart)
    list(JOIN apart ":" apartFilter)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${apartFilter}"
                         PROPERTIES TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES})
  else()
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES})
  endif()
  if(T_ACCESSIBILITY_SWITCH)
    list(JOIN T_ACCESSIBILITY_SWITCH ":" switching)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${switching}"
                         PROPERTIES TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES} RESOURCE_LOCK accessibility-switch)
  endif()
  if(T_SERIAL)
    list(JOIN T_SERIAL ":" serial)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${serial}"
                         PROPERTIES TIMEOUT ${T_TIMEOUT} ${T_PROPERTIES} RUN_SERIAL TRUE)
  endif()
endfunction()
