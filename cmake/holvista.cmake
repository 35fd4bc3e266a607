# Build helpers shared by every subsystem.

# Every program, shared library, module and test of ours carries its own copy of the C++
# runtime with its names kept inside: at each start the loader then maps, searches and relocates
# no libstdc++, which costs a small program more than the rest of its loading. The
# copies meet only where the ABI holds for any two of them: exception and type information
# match by name, so a throw in one object is caught by base class in another, and memory comes
# from malloc. The unwinder stays the one shared libgcc_s of the process: a copy of it inside
# each object cannot take over a throw of another's (its register table is filled at its own
# first throw, and the catching object aborts). Each copy counts only its own object's throws
# and catches in std::uncaught_exceptions.
# The sanitizer builds keep the shared runtime: an operator new inside a library bypasses
# clang's AddressSanitizer, which then takes a delete elsewhere for a mismatch.
# A vtable's slot for a pure virtual function names __cxa_pure_virtual weakly, which takes no
# member out of an archive: the loader would look the name up in every library at each start,
# for each slot, and find none. Named here, the runtime's own handler binds at link time.
# A program or module that runs beside Qt, which brings the shared runtime into the process
# anyway, links that one (target property HV_SHARED_RUNTIME): a copy of its own would only be
# the same code resident twice.
if(NOT HV_SANITIZE)
    set(hv_own_runtime "$<AND:$<LINK_LANGUAGE:CXX>,$<NOT:$<BOOL:$<TARGET_PROPERTY:HV_SHARED_RUNTIME>>>>")
    add_link_options("$<${hv_own_runtime}:-static-libstdc++;-Wl,--exclude-libs,libstdc++.a>"
        "$<$<LINK_LANGUAGE:CXX>:-Wl,-u,__cxa_pure_virtual>")
endif()

# What nothing refers to stays out of the file: above all the parts of the runtime that each
# object carries, whose tables of pointers the loader relocates, page by page, at every start.
# The sanitizer builds keep everything, as their runtimes expect.
if(NOT HV_SANITIZE)
    add_link_options(-Wl,--gc-sections)
endif()

# The relative relocations (vtables, type information, tables of pointers: some 15000 in a
# server and its libraries) are packed as bitmaps, which the loader reads in a few pages.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" HV_LINKER_PACKS_RELOCS)
if(HV_LINKER_PACKS_RELOCS)
    add_link_options(-Wl,-z,pack-relative-relocs)
endif()

# Warnings that hold for our own code.
function(hv_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# hv_version_note(target): every program and module carries its file version in an ELF note
# that GetFileVersionInfoA reads (platform/win/version_note.h). Set the target properties
# HV_VERSION ("a.b.c.d", default: the project version) and HV_DESCRIPTION to give your own.
function(hv_version_note target)
    set(ver "$<TARGET_PROPERTY:${target},HV_VERSION>")
    set(desc "$<TARGET_PROPERTY:${target},HV_DESCRIPTION>")
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_note.cpp)
    file(GENERATE OUTPUT ${out} CONTENT
"#include \"platform/win/version_note.h\"
HV_VERSION_NOTE(\"$<IF:$<BOOL:${ver}>,${ver},${PROJECT_VERSION}.0>\", \"$<IF:$<BOOL:${desc}>,${desc},${target}>\",
                \"$<TARGET_FILE_NAME:${target}>\", \"${target}\");
")
    target_sources(${target} PRIVATE ${out})
endfunction()

# The link settings of every shared library of ours.
function(hv_shared_settings name)
    # What links the library names it by its path in the program folder, where every program
    # and module of ours lies (tests, benchmarks and fuzz programs lie in folders beside it): the
    # loader opens that one file, instead of trying each of its hardware-capability folders
    # under every search path first. The option goes through a file, as a command line would
    # take the $ for a variable.
    set(soname ${CMAKE_CURRENT_BINARY_DIR}/${name}.soname)
    file(GENERATE OUTPUT ${soname} CONTENT "-soname=$ORIGIN/../bin/$<TARGET_FILE_NAME:${name}>\n")
    set_target_properties(${name} PROPERTIES NO_SONAME ON SKIP_BUILD_RPATH ON)
    target_link_options(${name} PRIVATE "-Wl,@${soname}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${soname})
    # Our shared libraries hold process-wide state (interface registries, the threads of the
    # RPC runtime): loaded with a module, they stay until the process ends, as they do under
    # gcc, whose unique symbols already keep them.
    target_link_options(${name} PRIVATE -Wl,-z,nodelete)
    # Calls inside the library are bound at link time: without it, every first call of one of
    # its own functions goes through the loader's symbol lookup at each start.
    target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
    hv_version_note(${name})
endfunction()

# hv_library(name [SHARED|STATIC|PART_OF whole] [HIDDEN] SOURCES ... [DEPS ...]
#            [PRIVATE_DEPS ...])
# A library of ours. Headers are included from the repository root ("platform/win/types.h").
# HIDDEN (shared): only what its headers mark with the library's export macro leaves it; the
# rest (inline and template code, type information, calls inside it) is bound at link time, so
# the loader does not look it up at every start of a program.
# PART_OF: the library is compiled into the shared library `whole` (made by its first part),
# with the other parts that every program loads together; `name` is still what a target links
# and what the part's DEPS name, and the loader maps and searches one file instead of several.
# The parts join in the order they are defined, which is the order of their initialisers.
function(hv_library name)
    cmake_parse_arguments(A "SHARED;STATIC;HIDDEN" "PART_OF" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    if(A_PART_OF)
        if(NOT TARGET ${A_PART_OF})
            add_library(${A_PART_OF} SHARED)
            target_include_directories(${A_PART_OF} PUBLIC ${PROJECT_SOURCE_DIR})
            hv_shared_settings(${A_PART_OF})
        endif()
        # A part's objects need the other parts' headers and usage, not their objects twice.
        set(deps "")
        set(outer "")
        foreach(dep ${A_DEPS})
            if(TARGET ${dep}_part)
                list(APPEND deps ${dep}_part)
            else()
                list(APPEND deps ${dep})
                list(APPEND outer ${dep})
            endif()
        endforeach()
        add_library(${name}_part OBJECT ${A_SOURCES})
        target_include_directories(${name}_part PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name}_part PUBLIC ${deps} PRIVATE ${A_PRIVATE_DEPS})
        hv_warnings(${name}_part)
        if(A_HIDDEN)
            set_target_properties(${name}_part PROPERTIES CXX_VISIBILITY_PRESET hidden
                VISIBILITY_INLINES_HIDDEN ON)
        endif()
        target_link_libraries(${A_PART_OF} PRIVATE ${name}_part)
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${A_PART_OF} ${outer})
        return()
    endif()
    if(A_SHARED)
        add_library(${name} SHARED ${A_SOURCES})
    else()
        add_library(${name} STATIC ${A_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
    hv_warnings(${name})
    if(A_SHARED)
        hv_shared_settings(${name})
        if(A_HIDDEN)
            set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden
                VISIBILITY_INLINES_HIDDEN ON)
        endif()
    endif()
endfunction()

# hv_runtime_part(target ...): a part of what an installed system holds (a program, a module,
# a resource or data file); the target hv_runtime builds them all, and the benchmarks, which
# run the programs in a staged root, depend on it.
function(hv_runtime_part)
    set_property(GLOBAL APPEND PROPERTY HV_RUNTIME_PARTS ${ARGN})
endfunction()

# hv_module(name SOURCES ... [DEPS ...]): a module loaded at run time by name (dlopen), without
# the "lib" prefix, placed in the program folder ("BSK.so", "profilestore.so").
function(hv_module name)
    cmake_parse_arguments(A "" "OUTPUT_NAME" "SOURCES;DEPS" ${ARGN})
    add_library(${name} MODULE ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    # Our libraries are named by their path (hv_shared_settings); a search path would only send
    # the loader to look for the system's libraries in the program folder first.
    set_target_properties(${name} PROPERTIES PREFIX "" SKIP_BUILD_RPATH ON)
    if(A_OUTPUT_NAME)
        set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
    endif()
    hv_warnings(${name})
    hv_version_note(${name})
    hv_runtime_part(${name})
endfunction()

# hv_program(name SOURCES ... [DEPS ...]): an executable in the program folder.
function(hv_program name)
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${A_DEPS})
    set_target_properties(${name} PROPERTIES SKIP_BUILD_RPATH ON)  # as a module's
    hv_warnings(${name})
    hv_version_note(${name})
    hv_runtime_part(${name})
endfunction()

# hv_test(name LABEL label SOURCES ... [DEPS ...] [NEEDS targets...] [COSTS case=seconds ...]
#         [WHOLE_SUITES suite...])
# A GoogleTest executable; every test case runs in its own process with a fresh system root
# (see testing/root.h), but those of a suite in WHOLE_SUITES, which shares one world among its
# tests: they run in one process, the ctest entry "<suite>.*". NEEDS names targets that must
# be built before the test runs. COSTS gives the cases (and whole suites) that take long their
# time, so that a parallel run starts them first rather than leaving one to run alone at the
# end (a run without earlier timings knows no other).
function(hv_test name)
    cmake_parse_arguments(A "" "LABEL" "SOURCES;DEPS;NEEDS;LABELS;COSTS;WHOLE_SUITES" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE hv_testing_main ${A_DEPS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        BUILD_RPATH "${HV_BIN_DIR}")
    hv_warnings(${name})
    if(A_NEEDS)
        add_dependencies(${name} ${A_NEEDS})
    endif()
    # A suite that shares one world among its tests runs in one process: one ctest entry
    # "<suite>.*", whose output names each test; the other cases are discovered one by one.
    set(filter "")
    foreach(suite ${A_WHOLE_SUITES})
        string(APPEND filter ":${suite}.*")
    endforeach()
    if(filter)
        string(SUBSTRING "${filter}" 1 -1 filter)
        set(filter TEST_FILTER "-${filter}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        ${filter}
        # A case's name is its generator's, without its value printed beside it: the value may
        # hold addresses, which differ at every discovery, and the name must serve as a filter.
        NO_PRETTY_VALUES
        # One variable per property: gtest_discover_tests flattens a list value.
        PROPERTIES ENVIRONMENT "HV_BUILD_DIR=${CMAKE_BINARY_DIR}"
        ENVIRONMENT_MODIFICATION "HV_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
    # The labels, a list, are set on the discovered tests after their own include file ran.
    set(labels ${A_LABEL} ${A_LABELS})
    foreach(suite ${A_WHOLE_SUITES})
        add_test(NAME "${suite}.*" COMMAND ${name} "--gtest_filter=${suite}.*")
        set_tests_properties("${suite}.*" PROPERTIES LABELS "${labels}"
            ENVIRONMENT "HV_BUILD_DIR=${CMAKE_BINARY_DIR}"
            ENVIRONMENT_MODIFICATION "HV_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
    endforeach()
    set(costs "")
    foreach(cost ${A_COSTS})
        if(NOT cost MATCHES "^([^=]+)=([0-9]+)$")
            message(FATAL_ERROR "hv_test(${name}): COSTS takes case=seconds, not ${cost}")
        endif()
        set(case "${CMAKE_MATCH_1}")
        set(seconds "${CMAKE_MATCH_2}")
        string(REGEX REPLACE "\\.\\*$" "" suite "${case}")
        if(NOT suite STREQUAL case AND suite IN_LIST A_WHOLE_SUITES)
            set_tests_properties("${case}" PROPERTIES COST ${seconds})
            continue()
        endif()
        string(APPEND costs
            "    list(FIND ${name}_TESTS \"${case}\" found)\n"
            "    if(found GREATER -1)\n"
            "        set_tests_properties(\"${case}\" PROPERTIES COST ${seconds})\n"
            "    else()\n"
            "        message(WARNING \"${name}: no case ${case} to give a cost\")\n"
            "    endif()\n")
    endforeach()
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake
        "if(${name}_TESTS)\n"
        "    set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
        "${costs}"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
        ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
endfunction()

# hv_benchmark(name SOURCES ... [DEPS ...]): a Google Benchmark program (not run by ctest).
function(hv_benchmark name)
    if(NOT HV_BENCHMARKS)
        return()
    endif()
    cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_DEPS})
    # Run by hand, a benchmark finds the source tree's scripts and files without the
    # environment ctest gives the tests.
    target_compile_definitions(${name} PRIVATE HV_BENCH_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks
        BUILD_RPATH "${HV_BIN_DIR}")
    hv_warnings(${name})
    # scripts/bench.sh builds them all through this one target.
    if(NOT TARGET hv_benchmarks)
        add_custom_target(hv_benchmarks)
    endif()
    add_dependencies(hv_benchmarks ${name})
endfunction()

# hv_fuzz(name SOURCES ... [DEPS ...] [LABEL label] [CORPUS folder]): the fuzz target of one
# decoder of outside input, in the module's fuzz/ folder with its seed corpus in
# fuzz/corpus/<name> (or the CORPUS folder, relative to the fuzz/ folder). SOURCES
# define LLVMFuzzerTestOneInput. Every build replays the corpus in ctest (<name>_replay, label
# fuzz); with HV_FUZZ (clang) the libFuzzer program fuzz/<name> is built as well, and
# fuzz/targets.txt lists each program with its corpus (scripts/fuzz.sh runs them).
function(hv_fuzz name)
    cmake_parse_arguments(A "" "LABEL;CORPUS" "SOURCES;DEPS" ${ARGN})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    if(A_CORPUS)
        set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${A_CORPUS})
    endif()
    hv_test(${name}_replay LABEL fuzz LABELS ${A_LABEL}
        SOURCES ${PROJECT_SOURCE_DIR}/testing/fuzz_replay.cpp ${A_SOURCES}
        DEPS ${A_DEPS})
    target_compile_definitions(${name}_replay PRIVATE HV_FUZZ_CORPUS="${corpus}" HV_FUZZ_SUITE=${name})
    if(HV_FUZZ)
        add_executable(${name} ${A_SOURCES})
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PRIVATE ${A_DEPS})
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz
            BUILD_RPATH "${HV_BIN_DIR}")
        hv_warnings(${name})
        hv_fuzz_list(${CMAKE_BINARY_DIR}/fuzz/${name} ${corpus})
    endif()
endfunction()

# Adds a libFuzzer program and its seed corpus to fuzz/targets.txt.
function(hv_fuzz_list program corpus)
    file(APPEND ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${program} ${corpus}\n")
endfunction()

# zlib and minizip, from their archives: whatever uses them (the resource files, the log and
# device archives) carries its own copy, its names kept inside, instead of two more shared
# libraries that every server maps and searches at each start to pack its logs, if ever, later.
# Neither keeps state beyond a call, so copies in one process do not meet.
find_package(ZLIB REQUIRED)
find_library(HV_ZLIB_ARCHIVE libz.a REQUIRED)
find_library(HV_MINIZIP_ARCHIVE libminizip.a REQUIRED)
find_path(HV_MINIZIP_INCLUDE_DIR zip.h PATH_SUFFIXES minizip REQUIRED)
add_library(hv_zlib INTERFACE)
target_include_directories(hv_zlib INTERFACE ${ZLIB_INCLUDE_DIRS})
target_link_libraries(hv_zlib INTERFACE ${HV_ZLIB_ARCHIVE})
target_link_options(hv_zlib INTERFACE -Wl,--exclude-libs,libz.a)
add_library(hv_minizip INTERFACE)
target_include_directories(hv_minizip INTERFACE ${HV_MINIZIP_INCLUDE_DIR})
target_link_libraries(hv_minizip INTERFACE ${HV_MINIZIP_ARCHIVE} hv_zlib)
target_link_options(hv_minizip INTERFACE -Wl,--exclude-libs,libminizip.a)
