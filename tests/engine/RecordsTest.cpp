/*
 * Pins the stored byte layout and default values of the instrument and group records, the order of
 * the window fields in group and zone records, the copy from stored settings into their active
 * twins, and the enumeration label tables. expectFields reads each value at a raw byte offset
 * rather than through the member. A moved or resized field therefore fails even when the struct
 * member still holds the right value. Between them, the int and float tables of each record cover
 * every four-byte slot from offset 0 to the last one listed.
 */
#include "engine/MGroupSettings.h"
#include "engine/MInstrument.h"
#include "engine/MInstrumentSettings.h"
#include "engine/MRecordEnums.h"
#include "engine/MZoneSettings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One field of a raw record: its byte offset in the stored layout, its name in the struct, and
// the value a fresh record holds there.
template <typename Value> struct Field
{
    // Byte offset from the start of the record in the stored layout.
    size_t offset;
    const char* name;
    // Value a fresh record must hold at that offset.
    Value value;
};

// Reads each field from its byte offset, so that the table checks the stored layout.
template <typename Record, typename Value, size_t N>
void expectFields(const Record& record, const Field<Value> (&fields)[N])
{
    // Each table entry occupies one four-byte slot, and the copy below reads exactly sizeof(Value)
    // bytes.
    static_assert(sizeof(Value) == 4, "record fields are four bytes");
    for (const auto& f : fields)
    {
        Value v;
        // memcpy copies the bytes out without reading through a pointer of the wrong type or
        // alignment.
        std::memcpy(&v, reinterpret_cast<const char*>(&record) + f.offset, sizeof(v));
        EXPECT_EQ(v, f.value) << f.name << " at offset " << f.offset;
    }
}
} // namespace

TEST(Records, NewEngineHoldsTheInstrumentDefaults)
{
    MInstrument engine;
    const auto& s = engine.settings;

    const Field<std::int32_t> ints[] = {
        {0, "activeStreamBufferFrames", 44100},
        {4, "streamBufferFrames", 44100},
        {8, "active16BitBuffers", 1},
        {12, "use16BitBuffers", 1},
        {16, "activeStreaming", 1},
        {20, "streaming", 1},
        {24, "activePolyphony", 32},
        {28, "polyphony", 32},
        {32, "interpolation", 2},
        {36, "velocityCurve", 0},
        {40, "voiceMode", 0},
        {56, "lfoShape", 0},
        {60, "lfoTarget", 1},
        {64, "lfoDepthSource", 1},
        {80, "velocityFloor", -48},
        {84, "velocityTop", 0},
        {88, "reserved88", 0},
        {92, "filterType", 0},
        {100, "colour", 0},
        {104, "clipOutput", 1},
        {108, "distortionOn", 0},
        {124, "fixedVelocity", 0},
        {128, "cabinetOn", 0},
        {132, "delaySyncRight", 0},
        {136, "delayOn", 0},
        {144, "delaySyncLeft", 0},
        {156, "chorusOn", 0},
        {172, "reverbOn", 0},
    };
    expectFields(s, ints);

    const Field<float> floats[] = {
        {44, "glideTime", 0.0f},      {48, "masterVolume", 0.0f},    {52, "masterPan", 0.0f},
        {68, "lfoRate", 3.0f},        {72, "lfoDepth", 0.0f},        {76, "effectsDepth", 0.0f},
        {96, "filterCutoff", 0.0f},   {112, "distortionTone", 1.0f}, {116, "distortionDrive", 0.7f},
        {120, "distortionMix", 0.5f}, {140, "delayTime", 0.25f},     {148, "delayFeedback", 0.01f},
        {152, "delayMix", 0.5f},      {160, "chorusRate", 0.5f},     {164, "chorusDepth", 0.5f},
        {168, "chorusMix", 0.5f},     {176, "reverbSize", 0.6f},     {180, "reverbDamping", 1.0f},
        {184, "reverbWidth", 0.7f},   {188, "reverbMix", 0.5f},
    };
    expectFields(s, floats);

    // ASSERT stops at the first nonzero byte rather than reporting every byte that follows.
    for (size_t i = 0; i < sizeof(s.reserved); ++i)
        ASSERT_EQ(s.reserved[i], 0) << "reserved byte " << i;

    EXPECT_EQ(engine.title, "Untitled");
    EXPECT_EQ(engine.vendor, "Vennadrix");
    EXPECT_TRUE(engine.image.empty());
    // rfind with a start position of 0 can only match at position 0, so this checks that layoutXml
    // begins with the XML declaration.
    EXPECT_EQ(engine.layoutXml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
}

TEST(Records, NewGroupHoldsTheGroupDefaults)
{
    const MGroupSettings g = defaultGroupSettings();
    const Field<std::int32_t> ints[] = {
        {0, "trigger", 0},         {4, "triggerChannel", 0},
        {8, "triggerNote", 0},     {12, "triggerController", 1},
        {16, "triggerLow", 0},     {20, "triggerHigh", 0},
        {24, "triggerProgram", 0}, {28, "zoneChoice", 0},
        {48, "keyLow", 0},         {52, "keyHigh", 127},
        {56, "velocityHigh", 127}, {60, "velocityLow", 0},
        {64, "releaseTrigger", 0}, {76, "disabled", 0},
        {80, "output", 0},         {88, "active", 0},
    };
    expectFields(g, ints);

    const Field<float> floats[] = {
        {32, "attackScale", 1.0f},  {36, "decayScale", 1.0f},   {40, "sustainScale", 1.0f},
        {44, "releaseScale", 1.0f}, {68, "releaseDecay", 0.0f}, {72, "volume", 0.0f},
        {84, "pan", 0.0f},          {92, "tune", 0.0f},
    };
    expectFields(g, floats);
}

TEST(Records, VelocityHighPrecedesLowAndKeysAreLowThenHigh)
{
    // Both record types keep velocityHigh ahead of velocityLow but keyLow ahead of keyHigh. Code
    // that walks these fields by position depends on that order.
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
    // Each active field must take its stored twin's value: 4096 frames, 16-bit buffers off,
    // streaming off and polyphony 64.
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
    // Each entry gives the expected label count and the texts at index 0 and at index count minus
    // 1.
    const Case cases[] = {
        {interpolationLabels(), 3, "Low", "High"},
        {velocityCurveLabels(), 3, "Normal", "Strong"},
        {voiceModeLabels(), 3, "Poly", "Legato"},
        {lfoShapeLabels(), 5, "Triangle", "Exponent"},
        {lfoTargetLabels(), 4, "None", "Pan"},
        {lfoSourceLabels(), 4, "None", "Velocity"},
        {filterTypeLabels(), 3, "None", "High Pass"},
        {groupTriggerLabels(), 6, "Always", "Manual"},
        {zoneChoiceLabels(), 4, "Stack", "Total Random"},
    };
    for (const auto& c : cases)
    {
        // ASSERT stops before the text at count minus 1 is read when the count is wrong.
        ASSERT_EQ(c.labels.count, c.count);
        EXPECT_STREQ(c.labels.texts[0], c.first);
        EXPECT_STREQ(c.labels.texts[c.count - 1], c.last);
    }
}
