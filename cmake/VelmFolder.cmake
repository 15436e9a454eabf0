# One static library per subsystem folder, made of every source in that folder.
# Sources are globbed so that adding a file needs no edit here; CONFIGURE_DEPENDS re-runs
# the glob at build time.

include(${CMAKE_CURRENT_LIST_DIR}/VelmBatches.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VelmSuiteTests.cmake)

# Qt headers precompiled once and reused by every GUI library.
set(VELM_QT_PCH <QtCore> <QtGui> <QtWidgets>)

# velm_folder_library(NAME [EXCLUDE file...] [LINKS target...] [QT_PCH])
function(velm_folder_library name)
    cmake_parse_arguments(ARG "QT_PCH" "" "EXCLUDE;LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(excluded ${ARG_EXCLUDE})
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    set(has_cpp FALSE)
    foreach(s ${sources})
        if(s MATCHES "\\.cpp$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(has_cpp)
        velm_batched_sources(compiled ${name} ${sources})
        add_library(${name} STATIC ${compiled})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_LINKS})
        if(ARG_QT_PCH)
            target_precompile_headers(${name} PRIVATE ${VELM_QT_PCH})
        endif()
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_LINKS})
    endif()
endfunction()

# velm_test_executable(NAME DIR [LINKS target...] [WINDOW] [SERIAL pattern...])
# One GoogleTest executable from every .cpp in DIR, with the shared test main.
# CTest runs each test suite of it as one test (cmake/VelmSuiteTests.cmake).
# WINDOW tests need a real display: CTest runs each alone, under an X server of its own.
# SERIAL names the tests (GoogleTest filter patterns) that measure the machine's time or memory,
# or drive a real program through many screens in a window, and so run while no other test does.
function(velm_test_executable name dir)
    cmake_parse_arguments(ARG "WINDOW" "" "LINKS;SERIAL" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    if(NOT sources)
        return()
    endif()
    velm_batched_sources(compiled ${name} ${sources})
    add_executable(${name} ${compiled})
    target_link_libraries(${name} PRIVATE velm_test_support ${ARG_LINKS})
    target_precompile_headers(${name} REUSE_FROM velm_test_support)
    # Tests read the built-in configuration and themes beside the executables.
    add_dependencies(${name} velm_data_files)
    # The environment goes in through `env` in front of the test: a list-valued ENVIRONMENT
    # property would reach CTest split apart, and only its first variable would be set.
    set(launcher env LC_ALL=C.UTF-8)
    if(ARG_WINDOW)
        # The widgets paint without OpenGL. Loading the X server's GL driver under the address
        # sanitizer can deadlock inside the driver's start-up, so the window tests never load it.
        list(APPEND launcher QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none
             ${CMAKE_SOURCE_DIR}/scripts/with-xvfb)
    else()
        list(APPEND launcher QT_QPA_PLATFORM=offscreen)
    endif()
    if(ARG_WINDOW)
        velm_discover_suites(${name} "${name}." LAUNCHER ${launcher} SERIAL ${ARG_SERIAL} PER_TEST)
    else()
        velm_discover_suites(${name} "${name}." LAUNCHER ${launcher} SERIAL ${ARG_SERIAL})
    endif()
endfunction()

# velm_bench_executable(NAME DIR [LINKS target...])
function(velm_bench_executable name dir)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT sources)
        return()
    endif()
    velm_batched_sources(compiled ${name} ${sources})
    add_executable(${name} ${compiled})
    # Benchmarks find the checkout through sourceTreePath(): a definition naming its path would
    # keep another clone from reusing their objects.
    target_link_libraries(${name} PRIVATE benchmark::benchmark_main velm_source_tree ${ARG_LINKS})
endfunction()
