# Helpers shared by the CMake files of the tree.

# zel_engine_library(NAME DIR): a static library from the .cpp files of src/DIR
# (and of src/DIR/win32 or src/DIR/posix when those folders exist).
function(zel_engine_library name dir)
  zel_engine_sources(srcs ${dir})
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/src/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  zel_our_code(${name})
endfunction()

# zel_engine_sources(VAR DIR): the .cpp files of src/DIR and of its folder
# for this system (src/DIR/win32 or src/DIR/posix).
function(zel_engine_sources var dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
  if(WIN32)
    file(GLOB plat CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/win32/*.cpp)
  else()
    file(GLOB plat CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/posix/*.cpp)
  endif()
  list(APPEND srcs ${plat})
  set(${var} ${srcs} PARENT_SCOPE)
endfunction()

# Flags every target of ours gets.
function(zel_our_code target)
  target_compile_options(${target} PRIVATE ${ZEL_WARNINGS})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "EXECUTABLE" OR NOT target MATCHES "^test_")
    # The engine and the programs run without exceptions and RTTI.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
    if(WIN32)
      # No unwind tables either: nothing unwinds through this code, and on
      # i686 they cost the module over 20 KB.
      # Nor the compiler's name and version in every object (1.4 KB).
      target_compile_options(${target} PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-ident)
      # Smaller i686 code: -Oz and no jump tables (each entry is 4 bytes of
      # data and a relocation) where the build is for size, no frame
      # pointer, and arguments pushed instead of stored, about 13 KB of the
      # module. Pushed arguments rule out the Windows stack probes
      # (__chkstk), so a frame larger than the stack's 4 KB guard page is
      # touched page by page by -fstack-clash-protection instead. The stack
      # keeps the 4-byte alignment Windows itself gives: a function that
      # needs 16 bytes (SSE) aligns its own frame.
      target_compile_options(${target} PRIVATE "$<$<CONFIG:MinSizeRel>:-Oz;-fno-jump-tables>" -fomit-frame-pointer
        -mno-accumulate-outgoing-args -mno-stack-arg-probe -fstack-clash-protection
        -mpreferred-stack-boundary=2)
    endif()
  endif()
endfunction()

# The decoders every installer runs (LZ, PPM, filters, CRC-32, AES) are built
# for speed even where the rest is built for size (-Os makes LZ decoding
# 30-40 % slower and PPM about 10 %, for a few KB of module).
# Their functions that run once per decoder, key or model restart (the
# constructors, setting a key, starting a PPM block) are marked
# [[gnu::cold]], which builds them for size: 2 KB of the Windows module.
# Only functions that hot code calls on a branch of its own can be: a call
# on every path makes the caller cold as well. The LZ decoder's steps per
# file, refill or flush are in lz_decoder_io.cpp, built for size.
# The filters archives carry are the standard ones, which run natively
# (standard_filters.cpp); the interpreter of other filter programs
# (filter_vm.cpp) is built for size: at -O2 it costs 3.6 KB.
set(ZEL_HOT_SOURCES
  unpack/bit_reader.cpp unpack/huffman.cpp unpack/lz_decoder.cpp unpack/lz_tables.cpp
  unpack/ppm_model.cpp unpack/ppm_allocator.cpp
  unpack/standard_filters.cpp unpack/crc32.cpp
  crypt/aes128.cpp crypt/aes128_x86.cpp)
# Off builds them like the rest, to measure what -O2 brings.
option(ZEL_FAST_DECODERS "Build the hot decoders at -O2 in every configuration" ON)
# Called from src/CMakeLists.txt, where the engine libraries are made.
function(zel_hot_sources)
  if(NOT ZEL_FAST_DECODERS)
    return()
  endif()
  set(opts -O2)
  if(WIN32)
    # Nothing aligned (functions, jumps, labels and loops: 1.1 KB), no
    # vectorised loops (the loops that matter use their own vector code) and
    # no jump tables (each entry 4 bytes of data and a relocation; the
    # switches here are not per byte).
    list(APPEND opts -fno-align-functions -fno-align-jumps -fno-align-labels -fno-align-loops -fno-tree-vectorize)
  endif()
  foreach(f ${ZEL_HOT_SOURCES})
    if(EXISTS ${PROJECT_SOURCE_DIR}/src/${f})
      set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/${f} APPEND PROPERTY COMPILE_OPTIONS ${opts})
    endif()
  endforeach()
endfunction()

# The Linux module is linked statically against musl, a C library made for
# small static programs, so that an installer built here starts on any
# Linux of the same processor family, whatever its C library (glibc of any
# age, musl) and even in an empty root. The module's C++ needs nothing of
# libstdc++ beyond its headers (no exceptions, no RTTI, its own operator
# new), so the engine is compiled a second time against musl's headers and
# linked with the driver settings that Debian's musl-tools ship for musl-gcc.
option(ZEL_STATIC_MODULE "Link the Linux module statically against musl" ON)
set(ZEL_MUSL_MODULE OFF)
if(ZEL_STATIC_MODULE AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  find_file(ZEL_MUSL_SPECS musl-gcc.specs
            PATHS /usr/lib/${CMAKE_SYSTEM_PROCESSOR}-linux-musl /usr/lib/musl/lib /usr/local/musl/lib
            NO_DEFAULT_PATH)
  find_path(ZEL_MUSL_INCLUDE stdlib.h
            PATHS /usr/include/${CMAKE_SYSTEM_PROCESSOR}-linux-musl /usr/lib/musl/include /usr/local/musl/include
            NO_DEFAULT_PATH)
  if(ZEL_MUSL_SPECS AND ZEL_MUSL_INCLUDE)
    set(ZEL_MUSL_MODULE ON)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
                    OUTPUT_VARIABLE zel_gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)
    # libstdc++'s header folders, in the compiler's order, then musl's C
    # headers, then the compiler's own (stddef.h, stdarg.h).
    set(ZEL_MUSL_FLAGS -nostdinc)
    foreach(d ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})
      if(d MATCHES "c\\+\\+")
        list(APPEND ZEL_MUSL_FLAGS "SHELL:-isystem ${d}")
      endif()
    endforeach()
    # libstdc++'s configuration header asks for glibc's version macro.
    list(APPEND ZEL_MUSL_FLAGS "SHELL:-isystem ${ZEL_MUSL_INCLUDE}" "SHELL:-isystem ${zel_gcc_include}"
                               "-D__GLIBC_PREREQ(a,b)=0")
  else()
    message(WARNING "musl (Debian package musl-tools) not found: the Linux module is linked against "
                    "this system's shared C library and needs it at run time")
  endif()
endif()

# zel_musl_code(TARGET): TARGET is compiled against musl's headers, for
# size like the Windows module (the hot decoders keep -O2) and without
# unwind tables, which a program without exceptions never reads.
function(zel_musl_code target)
  target_compile_options(${target} PRIVATE ${ZEL_MUSL_FLAGS} -Os -fno-asynchronous-unwind-tables -fno-unwind-tables)
  zel_unsanitized(${target})
endfunction()

# zel_unsanitized(TARGET): TARGET is built without the sanitizers of
# ZEL_SANITIZE. The static module is the one installers carry: instrumented
# it would be several times its size (the archive must start within the
# first 512 KB) and could not be linked statically. The engine it is made
# of runs instrumented in every test program and in zelpak.
function(zel_unsanitized target)
  foreach(prop COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(opts ${target} ${prop})
    if(opts)
      list(FILTER opts EXCLUDE REGEX "^-f(no-)?sanitize")
      set_target_properties(${target} PROPERTIES ${prop} "${opts}")
    endif()
  endforeach()
endfunction()

# zel_module_resources(TARGET LEVEL): the module's resources (icon, banner,
# dialogs, strings, version) and its manifest with the execution level LEVEL
# ("asInvoker", "requireAdministrator") for a Windows module target.
function(zel_module_resources target level)
  set(ZEL_EXEC_LEVEL ${level})
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  # Stored without the layout's line breaks and indentation (170 bytes).
  file(READ ${PROJECT_SOURCE_DIR}/src/resources/zelsfx.manifest.in text)
  string(REGEX REPLACE ">[ \t\r\n]+<" "><" text "${text}")
  string(REGEX REPLACE "[ \t]*[\r\n]+[ \t]*" " " text "${text}")
  string(STRIP "${text}" text)
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/resources/zelsfx.manifest.in)
  set(manifest_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
  file(CONFIGURE OUTPUT ${manifest_rc} CONTENT "1 24 \"${manifest}\"\n")
  set_source_files_properties(${manifest_rc} PROPERTIES OBJECT_DEPENDS ${manifest})
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/resources/zelsfx.rc PROPERTIES OBJECT_DEPENDS
    "${PROJECT_SOURCE_DIR}/src/resources/banner.bmp;${PROJECT_SOURCE_DIR}/src/resources/setup.ico;${PROJECT_SOURCE_DIR}/src/resources/string_texts.inc;${PROJECT_SOURCE_DIR}/src/resources/dialog_ids.h")
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/resources/zelsfx.rc ${manifest_rc})
endfunction()
