#include "engine/MGroupSettings.h"
#include "engine/MInstrument.h"
#include "engine/MInstrumentSettings.h"
#include "engine/MRecordEnums.h"
#include "engine/MZoneSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
template <typename T>
std::int32_t intAt(const T& record, size_t offset)
{
    std::int32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&record) + offset, 4);
    return v;
}

template <typename T>
float floatAt(const T& record, size_t offset)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const char*>(&record) + offset, 4);
    return v;
}
} // namespace

TEST(Records, NewEngineHoldsTheInstrumentDefaults)
{
    MInstrument engine;
    const auto& s = engine.settings;

    struct IntField
    {
        size_t offset;
        std::int32_t value;
    };
    const IntField ints[] = {
        {0, 44100}, {4, 44100}, {8, 1},   {12, 1},  {16, 1},  {20, 1},   {24, 32}, {28, 32}, {32, 2},  {36, 0},
        {40, 0},    {56, 0},    {60, 1},  {64, 1},  {80, -48}, {84, 0},  {88, 0},  {92, 0},  {100, 0}, {104, 1},
        {108, 0},   {124, 0},   {128, 0}, {132, 0}, {136, 0}, {144, 0},  {156, 0}, {172, 0},
    };
    for (const auto& f : ints)
        EXPECT_EQ(intAt(s, f.offset), f.value) << "offset " << f.offset;

    struct FloatField
    {
        size_t offset;
        float value;
    };
    const FloatField floats[] = {
        {44, 0.0f},   {48, 0.0f},   {52, 0.0f},   {68, 3.0f},   {72, 0.0f},   {76, 0.0f},   {96, 0.0f},
        {112, 1.0f},  {116, 0.7f},  {120, 0.5f},  {140, 0.25f}, {148, 0.01f}, {152, 0.5f},  {160, 0.5f},
        {164, 0.5f},  {168, 0.5f},  {176, 0.6f},  {180, 1.0f},  {184, 0.7f},  {188, 0.5f},
    };
    for (const auto& f : floats)
        EXPECT_EQ(floatAt(s, f.offset), f.value) << "offset " << f.offset;

    for (size_t i = 0; i < sizeof(s.reserved); ++i)
        ASSERT_EQ(s.reserved[i], 0) << "reserved byte " << i;

    EXPECT_EQ(engine.title, "Untitled");
    EXPECT_EQ(engine.vendor, "Vennadrix");
    EXPECT_TRUE(engine.image.empty());
    EXPECT_EQ(engine.layoutXml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
}

TEST(Records, NewGroupHoldsTheGroupDefaults)
{
    const MGroupSettings g = defaultGroupSettings();
    const std::int32_t expectedInts[][2] = {{0, 0},   {4, 0},   {8, 0},   {12, 1},  {16, 0},  {20, 0},
                                            {24, 0},  {28, 0},  {48, 0},  {52, 127}, {56, 127}, {60, 0},
                                            {64, 0},  {76, 0},  {80, 0},  {88, 0}};
    for (const auto& f : expectedInts)
        EXPECT_EQ(intAt(g, static_cast<size_t>(f[0])), f[1]) << "offset " << f[0];
    for (size_t offset : {32u, 36u, 40u, 44u})
        EXPECT_EQ(floatAt(g, offset), 1.0f) << "offset " << offset;
    for (size_t offset : {68u, 72u, 84u, 92u})
        EXPECT_EQ(floatAt(g, offset), 0.0f) << "offset " << offset;
}

TEST(Records, VelocityHighPrecedesLowAndKeysAreLowThenHigh)
{
    EXPECT_LT(offsetof(MGroupSettings, velocityHigh), offsetof(MGroupSettings, velocityLow));
    EXPECT_LT(offsetof(MZoneSettings, velocityHigh), offsetof(MZoneSettings, velocityLow));
    EXPECT_LT(offsetof(MGroupSettings, keyLow), offsetof(MGroupSettings, keyHigh));
    EXPECT_LT(offsetof(MZoneSettings, keyLow), offsetof(MZoneSettings, keyHigh));
}

TEST(Records, ApplyEngineSettingsCopiesTheStoredTwins)
{
    MInstrument engine;
    auto& s = engine.settings;
    s.activeStreamBufferFrames = 1;
    s.streamBufferFrames = 4096;
    s.active16BitBuffers = 1;
    s.use16BitBuffers = 0;
    s.activeStreaming = 1;
    s.streaming = 0;
    s.activePolyphony = 7;
    s.polyphony = 64;
    engine.applyEngineSettings();
    EXPECT_EQ(s.activeStreamBufferFrames, 4096);
    EXPECT_EQ(s.active16BitBuffers, 0);
    EXPECT_EQ(s.activeStreaming, 0);
    EXPECT_EQ(s.activePolyphony, 64);
}

TEST(Records, EnumerationLabelsListEveryChoiceInValueOrder)
{
    struct Case
    {
        MEnumLabels labels;
        int count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {interpolationLabels(), 3, "Low", "High"},     {velocityCurveLabels(), 3, "Normal", "Strong"},
        {voiceModeLabels(), 3, "Poly", "Legato"},      {lfoShapeLabels(), 5, "Triangle", "Exponent"},
        {lfoTargetLabels(), 4, "None", "Pan"},         {lfoSourceLabels(), 4, "None", "Velocity"},
        {filterTypeLabels(), 3, "None", "High Pass"},  {groupTriggerLabels(), 6, "Always", "Manual"},
        {zoneChoiceLabels(), 4, "Stack", "Total Random"},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(c.labels.count, c.count);
        EXPECT_STREQ(c.labels.texts[0], c.first);
        EXPECT_STREQ(c.labels.texts[c.count - 1], c.last);
    }
}
