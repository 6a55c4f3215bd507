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
  endif()
endfunction()
