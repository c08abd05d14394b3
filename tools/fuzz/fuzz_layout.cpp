// A player layout of any bytes, read as the editor reads it as far as that runs without a
// display: the text up to its first zero byte, one byte a character; the check that keeps
// what the XML parser must not see away from it; the parser; the root's size, every widget
// attribute through the numeric and colour readers, and every image element's base-64 text
// and image file within the budget. It all runs on a thread with a small stack, as a host's
// GUI thread may have, so that nesting the check misses overflows it. A text the check lets
// through parses no deeper than the check found.
#include "FuzzInput.h"
#include "editor/LayoutDecoding.h"
#include "editor/LayoutTextCheck.h"
#include "support/LayoutFixtures.h"

#include <pthread.h>

#include <string>

namespace
{
// Far more than 64 levels of the parser take, far less than a few hundred.
constexpr std::size_t kStackBytes = 256 * 1024;

void readAttributes(const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto value = element.getAttributeValue(i);
        juce::uint32 argb = 0;
        layout::readColour(value, argb);
        layout::intValue(value);
        layout::startsWithNumber(value);
    }
}

void readImages(const juce::XmlElement& images, layout::ImageBudget& budget)
{
    for (const auto* element : images.getChildIterator())
    {
        layout::intValue(element->getTagName());
        juce::MemoryBlock bytes;
        if (layout::decodeBase64Text(element->getAllSubText(), bytes, budget))
            layout::decodeImageFile(bytes.getData(), bytes.getSize(), budget);
        fuzz::require(budget.bytesLeft >= 0 && budget.pixelsLeft >= 0);
    }
}

void readLayout(const std::string& bytes)
{
    const auto text = layout::latin1Text(bytes);
    const auto check = layout::checkText(text);
    fuzz::require(check.depth <= layout::kMaxNestingDepth + 1 && check.elements <= layout::kMaxElements + 1);
    if (!check.readable())
        return;
    juce::XmlDocument document(text);
    const auto root = document.getDocumentElement();
    if (root == nullptr)
        return;
    fuzz::require(testsupport::treeDepth(*root) <= check.depth);
    readAttributes(*root);
    layout::ImageBudget budget;
    for (const auto* child : root->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase("Images"))
            readImages(*child, budget);
        else
            readAttributes(*child);
    }
}

void* readOnThread(void* bytes)
{
    readLayout(*static_cast<const std::string*>(bytes));
    return nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    pthread_t thread;
    fuzz::require(pthread_create(&thread, &attributes, readOnThread, &bytes) == 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return 0;
}
