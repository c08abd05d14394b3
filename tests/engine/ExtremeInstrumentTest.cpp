// Instruments from elsewhere: every number field of the three records set in turn to each end of
// its type. Every such instrument loads and plays finite samples straight out of the engine, with
// no guard of the processor behind it: the chord, the controllers, the release group and the tails
// of the filter and the effects.
#include "engine/MInstrument.h"
#include "support/ExtremeFields.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

using namespace testsupport;

namespace
{
constexpr float kHostRate = 48000.0f;

class ExtremeInstrument : public ::testing::TestWithParam<ExtremeBase>
{
protected:
    ExtremeInstrument() { engine.setSampleRate(kHostRate); }

    // Loads the instrument and plays it; the failure names the field and the value.
    void expectFinite(const ZuqInstrument& instrument, const std::string& what)
    {
        SCOPED_TRACE(what);
        ASSERT_TRUE(writeZuq(path, instrument));
        ASSERT_TRUE(engine.load(path));
        EXPECT_EQ(playExtremes(engine).nonFinite, "");
    }

    template <typename Pick>
    void expectEveryFieldFinite(const std::vector<RecordField>& fields, const char* record, Pick&& recordOf)
    {
        for (const RecordField& field : fields)
            for (const FieldValue& value : extremeValues(field.type))
            {
                ZuqInstrument instrument = extremeTestInstrument(GetParam());
                setField(recordOf(instrument), field, value);
                expectFinite(instrument, std::string(record) + "::" + field.name + " = " + value.text);
            }
    }

    TempFolder folder;
    std::string path = folder.file("Extreme.zuq");
    MInstrument engine;
};

TEST_P(ExtremeInstrument, EveryNumberFieldAtTheEndsOfItsTypePlaysFiniteSamples)
{
    ASSERT_TRUE(writeZuq(path, extremeTestInstrument(GetParam())));
    ASSERT_TRUE(engine.load(path));
    EXPECT_GT(playExtremes(engine).peak, 0.0f) << "the instrument as written plays";

    expectEveryFieldFinite(instrumentFields(), "MInstrumentSettings",
                           [](ZuqInstrument& in) -> MInstrumentSettings& { return in.settings; });
    expectEveryFieldFinite(groupFields(), "MGroupSettings",
                           [](ZuqInstrument& in) -> MGroupSettings& { return in.groups[0].settings; });
    expectEveryFieldFinite(zoneFields(), "MZoneSettings",
                           [](ZuqInstrument& in) -> MZoneSettings&
                           { return in.groups[0].zones[0].settings; });
}

INSTANTIATE_TEST_SUITE_P(Bases, ExtremeInstrument,
                         ::testing::Values(ExtremeBase::poly, ExtremeBase::mono, ExtremeBase::legato,
                                           ExtremeBase::dry),
                         [](const ::testing::TestParamInfo<ExtremeBase>& info)
                         { return nameOf(info.param); });
} // namespace
