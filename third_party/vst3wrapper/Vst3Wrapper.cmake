# Builds the framework's VST3 client from a patched copy of the installed file (see README.md
# beside this file). Call from the folder that defines the plug-in, after juce_add_plugin.
# Configure stops when the installed file no longer takes the patch.
function(zuq_use_patched_vst3_wrapper)
    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(installed "${client_dir}/VST3/juce_VST3_Wrapper.cpp")
    set(entry "${client_dir}/juce_audio_plugin_client_VST3.cpp")
    set(patch_file "${PROJECT_SOURCE_DIR}/third_party/vst3wrapper/state-trailer.patch")
    set(patched "${CMAKE_BINARY_DIR}/vst3wrapper/juce_VST3_Wrapper.cpp")

    find_program(ZUQ_PATCH_PROGRAM patch REQUIRED)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${installed}" "${patch_file}")

    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/vst3wrapper")
    execute_process(
        COMMAND "${ZUQ_PATCH_PROGRAM}" --batch --fuzz=0 --quiet --reject-file=-
                -o "${patched}.new" "${installed}" "${patch_file}"
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        file(REMOVE "${patched}.new")
        message(FATAL_ERROR
            "The installed JUCE VST3 client (${installed}) does not take "
            "third_party/vst3wrapper/state-trailer.patch, which was written for Debian's JUCE 7.0.5. "
            "The patch bounds how a restored VST3 state's trailer is read; port it to this JUCE "
            "version (or drop it if the framework now reads the trailer safely) before building.\n"
            "${patch_output}")
    endif()
    # Rewritten only when it changes, so that a reconfigure does not rebuild the client.
    file(COPY_FILE "${patched}.new" "${patched}" ONLY_IF_DIFFERENT)
    file(REMOVE "${patched}.new")

    get_target_property(client_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
    list(FIND client_sources "${entry}" entry_index)
    if(entry_index EQUAL -1)
        message(FATAL_ERROR "The JUCE VST3 client target no longer lists ${entry}: "
                            "third_party/vst3wrapper/Vst3Wrapper.cmake needs updating.")
    endif()
    list(REMOVE_AT client_sources ${entry_index})
    list(APPEND client_sources "${patched}")
    set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${client_sources}")

    # The copy includes its neighbours by relative paths ("../utility/..."): it is compiled as if
    # it stood in its installed folder.
    set_source_files_properties("${patched}" PROPERTIES
        COMPILE_OPTIONS "-iquote;${client_dir}/VST3")
endfunction()
