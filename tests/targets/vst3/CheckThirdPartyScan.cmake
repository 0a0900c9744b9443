# Runs another application's VST3 scanner on the bundle and checks what it reports.
get_filename_component(BUNDLE "${BUNDLE}" REALPATH)

execute_process(
    COMMAND "${SCANNER}" -f -v "${BUNDLE}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE errors
    TIMEOUT 120)

set(report "${output}${errors}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "scanner failed (${result}):\n${report}")
endif()

string(REGEX MATCHALL "<VST3Info [^>]*>" infos "${report}")
list(LENGTH infos count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one plug-in, found ${count}:\n${report}")
endif()

foreach(expected
        "name=\"Ostrel Prism Weld\""
        "vendor=\"Ostrel Works\""
        "category=\"Instrument\\|Synth\""
        "version=\"1.0.0\""
        "n_inputs=\"0\""
        "n_outputs=\"2\""
        "n_midi_inputs=\"1\""
        "n_midi_outputs=\"1\"")
    if(NOT infos MATCHES "${expected}")
        message(FATAL_ERROR "missing ${expected} in:\n${infos}")
    endif()
endforeach()
message(STATUS "scanner report: ${infos}")
