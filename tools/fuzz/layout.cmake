# The layout fuzzer reads layouts with the editor's own readers, the framework's XML parser and
# its image formats: juce_graphics (with juce_events and juce_core) in place of zuq_juce_min.
if(NOT TARGET zuq_fuzz_juce_graphics)
    add_library(zuq_fuzz_juce_graphics STATIC)
    # Debian's JUCE decodes images with the system's libpng and libjpeg.
    target_link_libraries(zuq_fuzz_juce_graphics PRIVATE juce::juce_graphics juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    # The framework's GIF reader indexes before its buffer on every image (the bytes of the
    # object in front of it): undefined behaviour of the framework's, not a fault of the layout
    # readers. AddressSanitizer still watches the framework's memory.
    target_compile_options(zuq_fuzz_juce_graphics PRIVATE -fno-sanitize=undefined)
    target_compile_definitions(zuq_fuzz_juce_graphics
        PUBLIC ${ZUQ_JUCE_DEFINITIONS}
        INTERFACE $<TARGET_PROPERTY:zuq_fuzz_juce_graphics,COMPILE_DEFINITIONS>)
    target_include_directories(zuq_fuzz_juce_graphics
        INTERFACE $<TARGET_PROPERTY:zuq_fuzz_juce_graphics,INCLUDE_DIRECTORIES>)
endif()
set(ZUQ_FUZZ_JUCE zuq_fuzz_juce_graphics)
if(ZUQ_FUZZ_TARGET MATCHES "^zuq_fuzz_")
    target_sources(${ZUQ_FUZZ_TARGET} PRIVATE
        ${PROJECT_SOURCE_DIR}/editor/GifReader.cpp
        ${PROJECT_SOURCE_DIR}/editor/ImageFileCheck.cpp
        ${PROJECT_SOURCE_DIR}/editor/LayoutDecoding.cpp
        ${PROJECT_SOURCE_DIR}/editor/LayoutTextCheck.cpp)
endif()
