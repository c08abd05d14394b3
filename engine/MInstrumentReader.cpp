#include "MInstrument.h"

bool MInstrument::load(const std::string& path)
{
    (void)path;
    return false;
}

std::int32_t MInstrument::readInfo(const std::string& path, std::string& text, bool wantVendor)
{
    (void)path;
    (void)text;
    (void)wantVendor;
    return 0;
}
