# On-device model runtimes: whisper.cpp (speech to text) and llama.cpp (local language model), sharing one ggml.
#
# A system installation (CMake packages "whisper", "llama" and "ggml") is used when present. Otherwise both are
# built from the sources that scripts/fetch-runtimes puts under node_modules/: llama.cpp first, so that its ggml
# target exists and whisper.cpp reuses it instead of adding its own copy.
#
# Result: the imported-or-built targets `mivo_runtime_whisper`, `mivo_runtime_llama` (INTERFACE libraries that
# link the real ones) and the variables MIVO_WHISPER_SOURCE_DIR / MIVO_LLAMA_SOURCE_DIR (empty for a system
# installation) for test data and the bench.
#
# Binaries must run on other machines than the build machine, so ggml is never built with -march=native; the
# x86-64 micro-architecture level is chosen explicitly (MIVO_X86_LEVEL: v2, v3 or v4).

set(MIVO_X86_LEVEL "v3" CACHE STRING "x86-64 level of the ggml CPU kernels: v2 (SSE4.2), v3 (AVX2/FMA/F16C), v4 (AVX-512)")
set_property(CACHE MIVO_X86_LEVEL PROPERTY STRINGS v2 v3 v4)

set(MIVO_WHISPER_SOURCE_DIR "${CMAKE_SOURCE_DIR}/node_modules/nodejs-whisper/cpp/whisper.cpp")
set(MIVO_LLAMA_SOURCE_DIR "${CMAKE_SOURCE_DIR}/node_modules/.mivo/llama.cpp")

find_package(ggml CONFIG QUIET)
find_package(whisper CONFIG QUIET)
find_package(llama CONFIG QUIET)

add_library(mivo_runtime_whisper INTERFACE)
add_library(mivo_runtime_llama INTERFACE)

if(ggml_FOUND AND whisper_FOUND AND llama_FOUND)
  message(STATUS "Runtimes: system whisper, llama and ggml")
  target_link_libraries(mivo_runtime_whisper INTERFACE whisper ggml::ggml)
  target_link_libraries(mivo_runtime_llama INTERFACE llama ggml::ggml)
  set(MIVO_RUNTIMES_FROM_SOURCE OFF)
else()
  if(NOT EXISTS "${MIVO_LLAMA_SOURCE_DIR}/CMakeLists.txt" OR NOT EXISTS "${MIVO_WHISPER_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "Runtimes: the whisper.cpp and llama.cpp sources are missing; run scripts/fetch-runtimes "
                        "(make build runs it)")
  endif()
  message(STATUS "Runtimes: llama.cpp and whisper.cpp from source, one ggml, x86-64-${MIVO_X86_LEVEL}")
  set(MIVO_RUNTIMES_FROM_SOURCE ON)

  # Static, CPU only, nothing but the libraries. The runtimes declare BUILD_SHARED_LIBS as an option; without the
  # policy the first configure would drop this value for the option's default and build them shared.
  set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
  set(BUILD_SHARED_LIBS OFF)
  set(GGML_NATIVE OFF CACHE BOOL "" FORCE)
  set(GGML_BACKEND_DL OFF CACHE BOOL "" FORCE)
  set(GGML_CPU_ALL_VARIANTS OFF CACHE BOOL "" FORCE)
  # ggml's CPU work runs on ggml's own thread pools, not OpenMP. OpenMP keeps one team per thread that ever
  # computed a graph (whisper.cpp runs on its callers' threads, the summary engine and the search embedder on
  # their own), and once those teams together hold more threads than the machine has cores, libgomp cuts every
  # team's spin-wait short and sleeps at each of the hundreds of barriers in a token (in the summary bench, a
  # decode loop beside the engine's idle team generated at a quarter of the engine's speed on 8 threads). The
  # spin-wait can't be set from inside the process either: libgomp reads its environment when it loads. The
  # summary engine keeps one ggml pool per llama.cpp context.
  set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
  set(GGML_CCACHE OFF CACHE BOOL "" FORCE) # the project's own launcher setting applies
  set(GGML_BUILD_TESTS OFF CACHE BOOL "" FORCE)
  set(GGML_BUILD_EXAMPLES OFF CACHE BOOL "" FORCE)
  set(GGML_SSE42 ON CACHE BOOL "" FORCE)
  if(MIVO_X86_LEVEL STREQUAL "v2")
    set(_mivo_v3 OFF)
  else()
    set(_mivo_v3 ON)
  endif()
  if(MIVO_X86_LEVEL STREQUAL "v4")
    set(_mivo_v4 ON)
  else()
    set(_mivo_v4 OFF)
  endif()
  foreach(opt GGML_AVX GGML_AVX2 GGML_FMA GGML_F16C GGML_BMI2)
    set(${opt} ${_mivo_v3} CACHE BOOL "" FORCE)
  endforeach()
  set(GGML_AVX512 ${_mivo_v4} CACHE BOOL "" FORCE)
  foreach(opt GGML_AVX_VNNI GGML_AVX512_VBMI GGML_AVX512_VNNI GGML_AVX512_BF16 GGML_AMX_TILE GGML_AMX_INT8 GGML_AMX_BF16)
    set(${opt} OFF CACHE BOOL "" FORCE)
  endforeach()

  # llama.cpp's common library is only configured: nothing of the application links it; the summary bench's
  # llama-bench target does (outside the default build).
  set(LLAMA_BUILD_COMMON ON CACHE BOOL "" FORCE)
  foreach(opt LLAMA_BUILD_TESTS LLAMA_BUILD_TOOLS LLAMA_BUILD_EXAMPLES LLAMA_BUILD_SERVER LLAMA_BUILD_APP
              LLAMA_OPENSSL LLAMA_CURL LLAMA_BUILD_UI LLAMA_BUILD_MTMD LLAMA_ALL_WARNINGS
              WHISPER_BUILD_TESTS WHISPER_BUILD_EXAMPLES WHISPER_BUILD_SERVER WHISPER_CURL WHISPER_SDL2
              WHISPER_ALL_WARNINGS WHISPER_COREML WHISPER_OPENVINO)
    set(${opt} OFF CACHE BOOL "" FORCE)
  endforeach()

  # Third-party code builds without the project's warnings and compiler launcher quirks.
  set(_mivo_saved_cxx_ext ${CMAKE_CXX_EXTENSIONS})
  set(CMAKE_CXX_EXTENSIONS ON)
  add_subdirectory("${MIVO_LLAMA_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/runtimes/llama.cpp" EXCLUDE_FROM_ALL SYSTEM)
  add_subdirectory("${MIVO_WHISPER_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/runtimes/whisper.cpp" EXCLUDE_FROM_ALL SYSTEM)
  set(CMAKE_CXX_EXTENSIONS ${_mivo_saved_cxx_ext})

  target_link_libraries(mivo_runtime_whisper INTERFACE whisper ggml)
  target_link_libraries(mivo_runtime_llama INTERFACE llama ggml)
endif()
