#pragma once

#include <string>

namespace testsupport
{

// A fresh folder under the system's temporary folder, removed with everything in it when
// the object goes.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const noexcept { return folder; }
    // path() + "/" + relative, creating the parent folders of the result.
    std::string file(const std::string& relative) const;

private:
    std::string folder;
};

} // namespace testsupport
