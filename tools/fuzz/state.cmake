# The state fuzzer and its seed writer read and write states with the processor's state code and
# the VST3 client's trailer reader, which need juce_core only (zuq_juce_min). The engine comes
# first, so that its few JUCE calls resolve against that library.
target_sources(${ZUQ_FUZZ_TARGET} PRIVATE
    ${PROJECT_SOURCE_DIR}/plugin/CKJXState.cpp
    ${PROJECT_SOURCE_DIR}/plugin/Vst3StateTrailer.cpp)
target_link_libraries(${ZUQ_FUZZ_TARGET} PRIVATE zuq_engine)
