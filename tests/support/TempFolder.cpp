/*
 * Makes a uniquely named folder under the system temporary folder, builds paths inside it, and
 * removes it recursively on destruction.
 */
#include "TempFolder.h"

#include <filesystem>
#include <random>

namespace testsupport
{

TempFolder::TempFolder()
{
    std::random_device device;
    const auto base = std::filesystem::temp_directory_path();
    for (;;)
    {
        // create_directories returns false when the candidate already exists, so the loop draws
        // another random number until it makes a new folder.
        auto candidate = base / ("zuq-test-" + std::to_string(device()));
        if (std::filesystem::create_directories(candidate))
        {
            folder = candidate.string();
            break;
        }
    }
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // Errors go to ignored rather than being thrown from the destructor.
    std::filesystem::remove_all(folder, ignored);
}

std::string TempFolder::file(const std::string& relative) const
{
    const auto full = std::filesystem::path(folder) / relative;
    // For "a/b.wav" this creates folder/a; the file itself is not created.
    std::filesystem::create_directories(full.parent_path());
    return full.string();
}

} // namespace testsupport
