# The one object that knows the checkout's path, for the tests and the benchmarks.
include_guard(GLOBAL)
add_library(velm_source_tree STATIC ${CMAKE_CURRENT_LIST_DIR}/SourceTree.cpp ${CMAKE_CURRENT_LIST_DIR}/SourceTree.h)
target_include_directories(velm_source_tree PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(velm_source_tree PUBLIC Qt5::Core)
target_compile_definitions(velm_source_tree PRIVATE VELM_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# Nothing to generate for it.
set_target_properties(velm_source_tree PROPERTIES AUTOMOC OFF)
