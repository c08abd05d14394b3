# The editor benchmark links the plug-in's own code (and the JUCE build it runs on) in place of
# zuq_juce_min, and Xlib for its X error handler. Without the plug-in (an engine-only tree) it is
# left out of the build.
if(NOT TARGET zuq_plugin_code)
    set_target_properties(${ZUQ_BENCH_TARGET} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
endif()
set(ZUQ_BENCH_JUCE zuq_plugin_code)
find_package(X11 REQUIRED)
target_link_libraries(${ZUQ_BENCH_TARGET} PRIVATE X11::X11)
target_include_directories(${ZUQ_BENCH_TARGET} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
