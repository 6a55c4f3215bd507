# Helpers shared by the CMake files of the tree.

# zel_engine_library(NAME DIR): a static library from the .cpp files of src/DIR
# (and of src/DIR/win32 or src/DIR/posix when those folders exist).
function(zel_engine_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp)
  if(WIN32)
    file(GLOB plat CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/win32/*.cpp)
  else()
    file(GLOB plat CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${dir}/posix/*.cpp)
  endif()
  list(APPEND srcs ${plat})
  if(NOT srcs)
    set(srcs ${PROJECT_SOURCE_DIR}/src/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  zel_our_code(${name})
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
      target_compile_options(${target} PRIVATE -fno-asynchronous-unwind-tables -fno-unwind-tables)
    endif()
  endif()
endfunction()

# The decoders every installer runs (LZ, PPM, filters, CRC-32, AES) are built
# for speed even where the rest is built for size (-Os makes LZ decoding
# 30-40 % slower and PPM about 10 %, for a few KB of module).
set(ZEL_HOT_SOURCES
  unpack/bit_reader.cpp unpack/huffman.cpp unpack/lz_decoder.cpp unpack/lz_tables.cpp
  unpack/ppm_model.cpp unpack/ppm_allocator.cpp
  unpack/filter_vm.cpp unpack/standard_filters.cpp unpack/crc32.cpp
  crypt/aes128.cpp crypt/aes128_x86.cpp)
# Called from src/CMakeLists.txt, where the engine libraries are made.
function(zel_hot_sources)
  foreach(f ${ZEL_HOT_SOURCES})
    if(EXISTS ${PROJECT_SOURCE_DIR}/src/${f})
      set_property(SOURCE ${PROJECT_SOURCE_DIR}/src/${f} APPEND PROPERTY COMPILE_OPTIONS -O2)
    endif()
  endforeach()
endfunction()
