# Unity builds that the compiler cache can share between clones.
#
# mivo_unity_build_tree(<dir> ...)
#   For every C++ target defined in the folders below each <dir>, compiles its C++ sources (its own and the ones
#   the Qt tools generate, such as the QML compiler's) a batch at a time: each batch is one file that includes its
#   sources, and the sources themselves are kept in the target as HEADER_FILE_ONLY (still moc'ed, still listed).
#   A header parsed once serves the whole batch, which is most of a cold build's time.
# mivo_unity_build(<target> ...)
#   The same for the named targets (the runtimes' libraries, whose folders are not ours).
#
# CMake's own UNITY_BUILD writes each source's absolute path into its batch files, so a clone at another path
# misses every cache entry. These batch files name their sources relative to themselves: with the compiler cache's
# base folder set to the source tree (see the top-level CMakeLists.txt), the same commit hits the cache wherever it
# is cloned, as long as the build folder sits at the same place in it (make's build/).
#
# Left out of a batch: sources with compile settings of their own (definitions, options, include folders), sources
# marked SKIP_UNITY_BUILD_INCLUSION, C files, and targets with fewer than two such sources. A source file's helpers
# at namespace scope must not clash with another file's of the same target; a clash is a compile error, mended by
# naming the helper for what it does or sharing it. MIVO_UNITY_BUILD=OFF compiles every source on its own.

option(MIVO_UNITY_BUILD "Compile each target's sources in batches (a cold build takes half the time)" ON)
set(MIVO_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")

function(_mivo_unity_eligible target source out)
  set(${out} OFF PARENT_SCOPE)
  if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(cpp|cxx|cc)$")
    return()
  endif()
  get_source_file_property(included ${source} TARGET_DIRECTORY ${target} MIVO_UNITY_INCLUDED)
  if(included)
    set(${out} ON PARENT_SCOPE)
    return()
  endif()
  foreach(property HEADER_FILE_ONLY SKIP_UNITY_BUILD_INCLUSION EXTERNAL_OBJECT COMPILE_DEFINITIONS COMPILE_OPTIONS
                   COMPILE_FLAGS INCLUDE_DIRECTORIES)
    get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
    if(value)
      return()
    endif()
  endforeach()
  set(${out} ON PARENT_SCOPE)
endfunction()

function(mivo_unity_build)
  if(NOT MIVO_UNITY_BUILD)
    return()
  endif()
  foreach(target ${ARGN})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    # Own sources first, then the generated ones, each in the order the target lists them.
    set(own)
    set(generated)
    set(shared OFF)
    foreach(source ${sources})
      if(source MATCHES "^\\$<")
        continue()
      endif()
      # A relative name is the target folder's source, or a file generated into its build folder.
      set(path "${source}")
      if(NOT IS_ABSOLUTE "${path}")
        if(EXISTS "${source_dir}/${source}")
          set(path "${source_dir}/${source}")
        else()
          set(path "${binary_dir}/${source}")
        endif()
      endif()
      _mivo_unity_eligible(${target} "${path}" eligible)
      if(NOT eligible)
        continue()
      endif()
      get_source_file_property(is_generated "${path}" TARGET_DIRECTORY ${target} GENERATED)
      get_source_file_property(included "${path}" TARGET_DIRECTORY ${target} MIVO_UNITY_INCLUDED)
      if(included)
        set(shared ON)
      endif()
      if(is_generated)
        list(APPEND generated "${path}")
      else()
        list(APPEND own "${path}")
      endif()
    endforeach()
    list(REMOVE_DUPLICATES own)
    list(REMOVE_DUPLICATES generated)
    list(LENGTH own own_count)
    list(LENGTH generated generated_count)
    math(EXPR count "${own_count} + ${generated_count}")
    # One source gains nothing from a batch, unless another target of the folder already took it into its own.
    if(count LESS 2 AND NOT shared)
      continue()
    endif()

    set(unity_dir "${binary_dir}/${target}_unity")
    set(batches)
    set(index 0)
    foreach(group own generated)
      set(content "")
      set(in_batch 0)
      list(LENGTH ${group} group_count)
      set(position 0)
      foreach(path ${${group}})
        file(RELATIVE_PATH relative "${unity_dir}" "${path}")
        string(APPEND content "#include \"${relative}\"\n")
        math(EXPR in_batch "${in_batch} + 1")
        math(EXPR position "${position} + 1")
        if(in_batch EQUAL MIVO_UNITY_BATCH_SIZE OR position EQUAL group_count)
          set(batch "${unity_dir}/${group}_${index}.cpp")
          file(CONFIGURE OUTPUT "${batch}" CONTENT "// Sources of ${target} compiled together (generated).\n${content}")
          list(APPEND batches "${batch}")
          math(EXPR index "${index} + 1")
          set(content "")
          set(in_batch 0)
        endif()
      endforeach()
      set_source_files_properties(${${group}} TARGET_DIRECTORY ${target}
                                  PROPERTIES HEADER_FILE_ONLY ON MIVO_UNITY_INCLUDED ON)
    endforeach()
    target_sources(${target} PRIVATE ${batches})
    # The batch files include sources, not headers: the warning about a header's class using an anonymous
    # namespace would name every source's own classes.
    set_source_files_properties(${batches} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_AUTOGEN ON COMPILE_OPTIONS "-Wno-subobject-linkage")
  endforeach()
endfunction()

function(mivo_unity_build_tree)
  foreach(dir ${ARGN})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    mivo_unity_build(${targets})
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    if(subdirs)
      mivo_unity_build_tree(${subdirs})
    endif()
  endforeach()
endfunction()
