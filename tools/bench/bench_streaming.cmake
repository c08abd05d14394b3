# The streaming benchmark counts refills, late refills and the engine thread's busy time, which
# only a copy of the engine built with ZUQ_STREAM_STATS records; product builds carry none of it.
# The copy is linked ahead of zuq_engine, so the benchmark takes every engine object from it.
if(NOT TARGET zuq_engine_stream_stats)
    get_target_property(ZUQ_ENGINE_SOURCE_LIST zuq_engine SOURCES)
    add_library(zuq_engine_stream_stats STATIC ${ZUQ_ENGINE_SOURCE_LIST})
    target_compile_definitions(zuq_engine_stream_stats PUBLIC ZUQ_STREAM_STATS)
    target_include_directories(zuq_engine_stream_stats PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/engine)
    target_link_libraries(zuq_engine_stream_stats
        PUBLIC zuq_platform zuq_resources zuq_juce_headers
        PRIVATE zuq_warnings)
endif()
target_link_libraries(${ZUQ_BENCH_TARGET} PRIVATE zuq_engine_stream_stats)
