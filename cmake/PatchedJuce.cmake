# The JUCE modules this build compiles: a private copy of the distribution's module tree with
# our fixes in cmake/juce-fixes/*.patch applied. Those fixes close memory-safety faults on the
# paths that read what a user hands us (saved state, samples). The system's files are never
# touched and nothing of JUCE is kept in the repository.
#
# Include this right after find_package(JUCE): it copies and patches the tree when the fixes or
# the system's sources changed, then points every JUCE target of the calling directory at the
# copy. A fix that no longer applies stops the configure.

find_program(PRISM_PATCH_PROGRAM patch REQUIRED)

set(prism_juce_system_modules "${JUCE_MODULES_DIR}")
set(prism_juce_root "${CMAKE_BINARY_DIR}/juce-patched")
set(PRISM_JUCE_MODULES "${prism_juce_root}/modules")

file(GLOB prism_juce_fixes "${CMAKE_CURRENT_LIST_DIR}/juce-fixes/*.patch")
list(SORT prism_juce_fixes)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${prism_juce_fixes})

# The stamp names everything the copy depends on: the system tree, JUCE's version, each fix,
# and the system's version of every file a fix touches (listed in prism_juce_patched_files).
function(prism_juce_stamp out)
    set(text "${prism_juce_system_modules} ${JUCE_VERSION}")
    set(patched_files "")
    foreach(fix IN LISTS prism_juce_fixes)
        file(SHA256 "${fix}" fix_hash)
        file(STRINGS "${fix}" targets REGEX "^\\+\\+\\+ b/")
        string(APPEND text " ${fix_hash}")
        foreach(line IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*$" "\\1" path "${line}")
            file(SHA256 "${prism_juce_system_modules}/${path}" source_hash)
            string(APPEND text " ${path}=${source_hash}")
            list(APPEND patched_files "${path}")
        endforeach()
    endforeach()
    string(SHA256 stamp "${text}")
    set(${out} "${stamp}" PARENT_SCOPE)
    list(REMOVE_DUPLICATES patched_files)
    set(prism_juce_patched_files "${patched_files}" PARENT_SCOPE)
endfunction()

function(prism_juce_copy_and_patch stamp)
    set(work "${prism_juce_root}.new")
    file(REMOVE_RECURSE "${work}")
    file(MAKE_DIRECTORY "${work}")
    # Copying keeps the system's timestamps, so a fresh copy only rebuilds what a fix changed.
    file(COPY "${prism_juce_system_modules}/" DESTINATION "${work}/modules")

    foreach(fix IN LISTS prism_juce_fixes)
        execute_process(
            COMMAND "${PRISM_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
                    -r - -d "${work}/modules" -i "${fix}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${work}")
            message(FATAL_ERROR "The JUCE fix ${fix} no longer applies to ${prism_juce_system_modules}:\n${output}")
        endif()
    endforeach()

    # A file that comes out as it was in the previous copy keeps that copy's time, so changing
    # one fix rebuilds only what that fix touches.
    foreach(path IN LISTS prism_juce_patched_files)
        set(old "${PRISM_JUCE_MODULES}/${path}")
        set(new "${work}/modules/${path}")
        if(EXISTS "${old}")
            file(SHA256 "${old}" old_hash)
            file(SHA256 "${new}" new_hash)
            if(old_hash STREQUAL new_hash)
                execute_process(COMMAND touch -r "${old}" "${new}")
            endif()
        endif()
    endforeach()

    file(REMOVE_RECURSE "${prism_juce_root}")
    file(RENAME "${work}" "${prism_juce_root}")
    file(WRITE "${prism_juce_root}/stamp" "${stamp}")
endfunction()

# Every property that may hold the module path: each interface property this CMake knows, and
# the ones JUCE's module support adds.
execute_process(COMMAND "${CMAKE_COMMAND}" --help-property-list OUTPUT_VARIABLE prism_cmake_properties)
string(REGEX MATCHALL "INTERFACE_[A-Z_]+\n" prism_juce_path_properties "${prism_cmake_properties}")
string(STRIP "${prism_juce_path_properties}" prism_juce_path_properties)
string(REPLACE "\n" "" prism_juce_path_properties "${prism_juce_path_properties}")
list(APPEND prism_juce_path_properties
    INTERFACE_JUCE_MODULE_PATH INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS)

function(prism_juce_point_targets_at_copy)
    get_property(targets DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        foreach(property IN LISTS prism_juce_path_properties)
            get_target_property(value ${target} ${property})
            if(NOT value)
                continue()
            endif()
            string(REPLACE "${prism_juce_system_modules}" "${PRISM_JUCE_MODULES}" patched "${value}")
            if(NOT patched STREQUAL value)
                set_target_properties(${target} PROPERTIES ${property} "${patched}")
            endif()
        endforeach()
    endforeach()
endfunction()

prism_juce_stamp(prism_juce_wanted_stamp)
set(prism_juce_current_stamp "")
if(EXISTS "${prism_juce_root}/stamp")
    file(READ "${prism_juce_root}/stamp" prism_juce_current_stamp)
endif()
if(NOT prism_juce_current_stamp STREQUAL prism_juce_wanted_stamp)
    message(STATUS "Copying JUCE's modules and applying ${CMAKE_CURRENT_LIST_DIR}/juce-fixes")
    prism_juce_copy_and_patch("${prism_juce_wanted_stamp}")
endif()

prism_juce_point_targets_at_copy()
set(JUCE_MODULES_DIR "${PRISM_JUCE_MODULES}" CACHE INTERNAL "The path to JUCE modules (our patched copy)")
