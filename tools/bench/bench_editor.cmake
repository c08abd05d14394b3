# The editor benchmark hosts the built VST3 through the test host's session, as the whole-plug-in
# benchmark does. Without the plug-in (an engine-only tree) it is left out of the build.
if(NOT TARGET zuq_host_session)
    set_target_properties(${ZUQ_BENCH_TARGET} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
endif()
set(ZUQ_BENCH_JUCE zuq_host_session)
target_compile_definitions(${ZUQ_BENCH_TARGET} PRIVATE ZUQ_BENCH_VST3_MODULE="$<TARGET_FILE:ZuqPlugin_VST3>")
add_dependencies(${ZUQ_BENCH_TARGET} ZuqPlugin_VST3)
