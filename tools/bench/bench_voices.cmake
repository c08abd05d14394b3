# The reference needs juce::SamplerSound, which reads its sample through juce_audio_formats.
# Only WAV is used: the codecs that Debian's JUCE takes from system libraries stay out.
if(NOT TARGET zuq_bench_juce_formats)
    add_library(zuq_bench_juce_formats STATIC)
    target_link_libraries(zuq_bench_juce_formats PRIVATE juce::juce_audio_basics juce::juce_audio_formats)
    target_compile_definitions(zuq_bench_juce_formats
        PUBLIC ${ZUQ_JUCE_DEFINITIONS} JUCE_USE_OGGVORBIS=0 JUCE_USE_FLAC=0 JUCE_USE_MP3AUDIOFORMAT=0
        INTERFACE $<TARGET_PROPERTY:zuq_bench_juce_formats,COMPILE_DEFINITIONS>)
    target_include_directories(zuq_bench_juce_formats
        INTERFACE $<TARGET_PROPERTY:zuq_bench_juce_formats,INCLUDE_DIRECTORIES>)
endif()
set(ZUQ_BENCH_JUCE zuq_bench_juce_formats)
