#pragma once

#include "support/TempFolder.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <string>

// Files and folders below a test's scratch folder, named as JUCE names them.
namespace testsupport
{

inline juce::String toJuce(const std::string& path)
{
    return juce::String::fromUTF8(path.c_str());
}

// An empty file at folder/relative, with its folders; returns its full path.
inline juce::String touch(const TempFolder& folder, const std::string& relative)
{
    const juce::File file(toJuce(folder.file(relative)));
    EXPECT_TRUE(file.create().wasOk()) << relative;
    return file.getFullPathName();
}

inline juce::String makeFolder(const TempFolder& folder, const std::string& relative)
{
    const juce::File made(toJuce(folder.path() + "/" + relative));
    EXPECT_TRUE(made.createDirectory().wasOk()) << relative;
    return made.getFullPathName();
}

} // namespace testsupport
