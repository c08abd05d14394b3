# Compiler launcher, warnings and sanitizer switches shared by every target.

find_program(ZUQ_CCACHE ccache)
if(ZUQ_CCACHE)
    # JUCE stamps __DATE__/__TIME__; the base folder lets work trees share the cache.
    set(ZUQ_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=time_macros,include_file_mtime
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${ZUQ_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${ZUQ_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ZUQ_LAUNCHER})
endif()

if(ZUQ_SANITIZE AND ZUQ_TSAN)
    message(FATAL_ERROR "ZUQ_SANITIZE and ZUQ_TSAN cannot be combined")
endif()

if(ZUQ_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(ZUQ_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(ZUQ_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZUQ_FUZZ needs clang (CC=clang CXX=clang++)")
endif()

if(ZUQ_FUZZ)
    # Coverage feedback for libFuzzer from every library a fuzzer links, and the sanitizers
    # that turn silent faults into crashes. The fuzzers add -fsanitize=fuzzer themselves.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Warnings for our own targets only; JUCE's sources keep their own settings.
add_library(zuq_warnings INTERFACE)
target_compile_options(zuq_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
