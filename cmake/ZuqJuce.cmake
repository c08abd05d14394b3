# The sound engine uses exactly two things of JUCE: juce::Reverb and the vector multiply
# of FloatVectorOperations. zuq_juce_min compiles just juce_core and juce_audio_basics so
# that the engine, its tests, fuzzers and benchmarks link without the whole framework.
# Inside the plug-in the same symbols come from the plug-in's own JUCE build instead.

set(ZUQ_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    # Debian's JUCE leaves these codecs to system libraries that nothing here needs.
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0)

add_library(zuq_juce_min STATIC)
target_link_libraries(zuq_juce_min PRIVATE juce::juce_audio_basics)
target_compile_definitions(zuq_juce_min
    PUBLIC ${ZUQ_JUCE_DEFINITIONS}
    INTERFACE $<TARGET_PROPERTY:zuq_juce_min,COMPILE_DEFINITIONS>)
target_include_directories(zuq_juce_min
    INTERFACE $<TARGET_PROPERTY:zuq_juce_min,INCLUDE_DIRECTORIES>)

# Headers and definitions only, for code that is linked into the plug-in as well.
add_library(zuq_juce_headers INTERFACE)
target_include_directories(zuq_juce_headers INTERFACE $<TARGET_PROPERTY:zuq_juce_min,INCLUDE_DIRECTORIES>)
target_compile_definitions(zuq_juce_headers INTERFACE $<TARGET_PROPERTY:zuq_juce_min,COMPILE_DEFINITIONS>)
