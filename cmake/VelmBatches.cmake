# Most source files are small beside the Qt, standard and GoogleTest headers each of them parses
# and the templates each of them instantiates, so libraries and test programs compile their files
# in batches: one generated file per batch includes several of them, and the headers are read and
# the templates compiled once per batch. The batch files name the sources relative to the
# checkout, so they read the same in every clone. Files of one library or program therefore share
# one unit: their file-local names must differ.

# How many source files compile as one unit; 1 compiles each file alone.
set(VELM_BATCH 8 CACHE STRING "How many source files compile together as one unit")

# velm_batched_sources(OUT NAME source...): sets OUT to the files NAME compiles: the batch files,
# the headers, and the sources that cannot share a unit (those including their own moc output,
# which the code generator must see as sources of the target). The global property
# VELM_BATCH_OF:<source> names the batch that compiles a batched source.
function(velm_batched_sources out name)
    set(result "")
    set(batched "")
    foreach(source ${ARGN})
        if(NOT source MATCHES "\\.cpp$" OR VELM_BATCH LESS_EQUAL 1)
            list(APPEND result ${source})
            continue()
        endif()
        file(STRINGS ${source} moc_includes REGEX "^#include \".*\\.moc\"")
        if(moc_includes)
            list(APPEND result ${source})
        else()
            list(APPEND batched ${source})
        endif()
    endforeach()
    list(SORT batched)
    set(text "")
    set(count 0)
    set(index 0)
    list(LENGTH batched total)
    foreach(source ${batched})
        file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
        string(APPEND text "#include \"${relative}\"\n")
        set_property(GLOBAL PROPERTY VELM_BATCH_OF:${source}
                     ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/batch${index}.cpp)
        math(EXPR count "${count} + 1")
        math(EXPR total "${total} - 1")
        if(count EQUAL VELM_BATCH OR total EQUAL 0)
            set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/batch${index}.cpp)
            # Written only when the text changes, so a configure run rebuilds nothing.
            file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
            list(APPEND result ${batch})
            set(text "")
            set(count 0)
            math(EXPR index "${index} + 1")
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()
