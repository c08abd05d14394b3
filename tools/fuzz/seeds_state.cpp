// Seed corpus of fuzz_state: saved states as the VST3 client hands them back, written by the
// processor's own state writer from an engine of two groups, with the client's trailer holding
// either bypass flag; the same without a trailer; and a state saved before any instrument loaded.
#include "Seeds.h"
#include "engine/MInstrument.h"
#include "plugin/CKJXState.h"
#include "support/Vst3TrailerWriter.h"

namespace
{
std::vector<std::uint8_t> bytesOf(const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*>(block.getData());
    return {data, data + block.getSize()};
}
} // namespace

int main(int argc, char** argv)
{
    MInstrument engine;
    engine.deleteAllGroups();
    engine.addGroup("Soft");
    engine.addGroup("Bright");
    engine.activateGroup(engine.groups.front());
    engine.setCurrentGroup(0);
    const auto state = CKJXState::write("/home/user/.vst3/Tarvo Sampler Player.instruments/Keys.zuq", engine);
    const auto empty = CKJXState::write("", engine);
    namespace writer = testsupport::vst3trailer;
    return fuzz::writeSeeds(argc, argv,
                            {bytesOf(writer::withTrailer(state, writer::bypassTree(false))),
                             bytesOf(writer::withTrailer(state, writer::bypassTree(true))), bytesOf(state),
                             bytesOf(writer::withTrailer(empty, writer::bypassTree(false)))});
}
