# The effects benchmark compares the engine's FFT and cabinet with JUCE's dsp module and with
# FFTW, so it brings a JUCE library that holds juce_dsp (without the compressed audio formats,
# which Debian's JUCE takes from system libraries) and links FFTW's float library.
if(NOT TARGET zuq_bench_juce_dsp)
    add_library(zuq_bench_juce_dsp STATIC)
    target_link_libraries(zuq_bench_juce_dsp PRIVATE juce::juce_dsp juce::juce_audio_formats juce::juce_audio_basics)
    target_compile_definitions(zuq_bench_juce_dsp
        PUBLIC ${ZUQ_JUCE_DEFINITIONS} JUCE_USE_OGGVORBIS=0 JUCE_USE_FLAC=0
        INTERFACE $<TARGET_PROPERTY:zuq_bench_juce_dsp,COMPILE_DEFINITIONS>)
    target_include_directories(zuq_bench_juce_dsp
        INTERFACE $<TARGET_PROPERTY:zuq_bench_juce_dsp,INCLUDE_DIRECTORIES>)
endif()
set(ZUQ_BENCH_JUCE zuq_bench_juce_dsp)

find_library(ZUQ_FFTW3F fftw3f REQUIRED)
target_link_libraries(${ZUQ_BENCH_TARGET} PRIVATE ${ZUQ_FFTW3F})
