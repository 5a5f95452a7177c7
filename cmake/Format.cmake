# clang-format over the project's C++ files, each folder by its own .clang-format:
#   cmake --build build --target format   rewrites them in place
#   ctest -R format_check                 fails on a file that is not formatted
find_program(KESTREL_CLANG_FORMAT NAMES clang-format clang-format-14)
file(GLOB_RECURSE KESTREL_FORMAT_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/app/*.cpp ${CMAKE_SOURCE_DIR}/app/*.h
  ${CMAKE_SOURCE_DIR}/bench/*.cpp ${CMAKE_SOURCE_DIR}/bench/*.h
  ${CMAKE_SOURCE_DIR}/http/*.cpp ${CMAKE_SOURCE_DIR}/http/*.h
  ${CMAKE_SOURCE_DIR}/pages/*.cpp ${CMAKE_SOURCE_DIR}/pages/*.h
  ${CMAKE_SOURCE_DIR}/run/*.cpp ${CMAKE_SOURCE_DIR}/run/*.h
  ${CMAKE_SOURCE_DIR}/text/*.cpp ${CMAKE_SOURCE_DIR}/text/*.h
  ${CMAKE_SOURCE_DIR}/os/*.cpp ${CMAKE_SOURCE_DIR}/os/*.h
  ${CMAKE_SOURCE_DIR}/export/*.cpp ${CMAKE_SOURCE_DIR}/export/*.h
  ${CMAKE_SOURCE_DIR}/store/*.cpp ${CMAKE_SOURCE_DIR}/store/*.h
  ${CMAKE_SOURCE_DIR}/collect/*.cpp ${CMAKE_SOURCE_DIR}/collect/*.h
  ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/*.h
  ${CMAKE_SOURCE_DIR}/tools/*.cpp ${CMAKE_SOURCE_DIR}/tools/*.h)
if(KESTREL_CLANG_FORMAT)
  add_custom_target(format
    COMMAND ${KESTREL_CLANG_FORMAT} -i ${KESTREL_FORMAT_FILES}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "clang-format -i over the C++ files"
    VERBATIM)
else()
  message(STATUS "clang-format not found: no format target, no format_check test")
endif()
