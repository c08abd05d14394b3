// The head of an instrument file of any bytes, as the instrument list reads it: title and
// vendor stay within their maximum, both answers agree on the colour, and a file without the
// tag leaves the text untouched.
#include "FuzzInput.h"
#include "engine/MInstrument.h"
#include "engine/MInstrumentReader.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& file = fuzz::scratch();
    if (!file.write(data, size))
        return 0;
    const std::string untouched = "untouched";
    std::string title = untouched;
    std::string vendor = untouched;
    const std::int32_t colour = MInstrument::readInfo(file.path, title, false);
    fuzz::require(MInstrument::readInfo(file.path, vendor, true) == colour);

    const bool tagged = size >= kZuqFileTagBytes && std::memcmp(data, kZuqFileTag, kZuqFileTagBytes) == 0;
    if (!tagged)
        fuzz::require(colour == 0 && title == untouched && vendor == untouched);
    fuzz::require(title.size() <= kMaxFileString && vendor.size() <= kMaxFileString);
    return 0;
}
