// The built binaries as shared objects: what they export, and the module path the plug-in
// derives its instrument folder from.

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#include <cstring>
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string>

namespace
{

// Returns the canonical form of a path through POSIX realpath. When the path cannot be resolved it
// returns an empty string, so the comparison below fails instead of reading an unfilled buffer.
std::string realPath(const char* path)
{
    char resolved[PATH_MAX];
    return realpath(path, resolved) != nullptr ? resolved : "";
}

// Owns one dlopen handle for a test's scope. RTLD_NOW resolves every undefined symbol at load
// time, so a missing dependency makes dlopen fail and dlerror report it. RTLD_LOCAL keeps the
// module's symbols out of the test process's global scope. Copying is deleted because two copies
// would dlclose the same handle.
class LoadedModule
{
public:
    explicit LoadedModule(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedModule()
    {
        if (handle != nullptr)
            dlclose(handle);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    // Returns null when the load failed, instead of calling dlsym with a null handle, which glibc
    // treats as RTLD_DEFAULT and would search the whole process.
    void* symbol(const char* name) const { return handle != nullptr ? dlsym(handle, name) : nullptr; }
    void* get() const noexcept { return handle; }

private:
    void* handle;
};

// For each format, the address of its entry point must lead platform::moduleFilePath back to the
// file it was loaded from. The expected value is the canonical path, so a relative or symlinked
// form of the same file would not match.
TEST(PluginModule, ModulePathOfAnEntryPointNamesTheLoadedFile)
{
    struct Case
    {
        const char* module;
        const char* entryPoint;
    };
    const Case cases[] = {{ZUQ_TEST_VST2_MODULE, "VSTPluginMain"},
                          {ZUQ_TEST_VST3_MODULE, "GetPluginFactory"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.module);
        const LoadedModule module(c.module);
        ASSERT_NE(module.get(), nullptr) << dlerror();
        // The entry point is looked up, not the helper itself, because the helper is not exported,
        // as the next test requires.
        const void* entry = module.symbol(c.entryPoint);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(platform::moduleFilePath(entry), realPath(c.module));
    }
}

// Only the hosts' entry points may be visible. A constructor of the engine, a JUCE-style factory
// function and a helper's mangled name must all be absent from the symbols dlsym can reach.
TEST(PluginModule, ExportsItsEntryPointsButNotItsEngine)
{
    for (const char* path : {ZUQ_TEST_VST2_MODULE, ZUQ_TEST_VST3_MODULE})
    {
        SCOPED_TRACE(path);
        const LoadedModule module(path);
        ASSERT_NE(module.get(), nullptr) << dlerror();
        EXPECT_EQ(module.symbol("_ZN11MInstrumentC1Ev"), nullptr); // MInstrument::MInstrument()
        EXPECT_EQ(module.symbol("createPluginFilter"), nullptr);
        EXPECT_EQ(module.symbol("_ZN8platform14moduleFilePathB5cxx11EPKv"), nullptr);
    }
}

// Category of the processor class in a VST3 factory.
constexpr const char* kProcessorCategory = "Audio Module Class";

// The VST3 factory, read as a host reads it before creating anything.
TEST(PluginModule, Vst3FactoryNamesTheVendorItsAddressAndAFixedClassId)
{
    const LoadedModule module(ZUQ_TEST_VST3_MODULE);
    ASSERT_NE(module.get(), nullptr) << dlerror();
    using ModuleEntryFunction = bool (*)(void*);
    using ModuleExitFunction = bool (*)();
    using FactoryFunction = Steinberg::IPluginFactory* (*)();
    // The three exports a VST3 host uses on Linux. ModuleEntry gets the library handle before any
    // factory call, and ModuleExit runs only after the factory is released, the order kept below.
    auto entry = reinterpret_cast<ModuleEntryFunction>(module.symbol("ModuleEntry"));
    auto exit = reinterpret_cast<ModuleExitFunction>(module.symbol("ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFunction>(module.symbol("GetPluginFactory"));
    ASSERT_TRUE(entry != nullptr && exit != nullptr && getFactory != nullptr);
    ASSERT_TRUE(entry(module.get()));

    Steinberg::IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    // Zero-initialised, so any field the factory leaves alone reads as an empty string; the email
    // must be exactly empty.
    Steinberg::PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), Steinberg::kResultOk);
    EXPECT_STREQ(info.vendor, ZUQ_TEST_PLUGIN_VENDOR);
    EXPECT_STREQ(info.url, ZUQ_TEST_PLUGIN_WEBSITE);
    EXPECT_STREQ(info.email, "");

    // The processor's class id: fixed words with the manufacturer code 'Trvo' and the plug-in
    // code 'Pzhk'. Hosts store projects under it, so it must never change.
    const unsigned char expectedId[16] = {0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                          'T',  'r',  'v',  'o',  'P',  'z',  'h',  'k'};
    bool found = false;
    // Every class is read, but only those whose category is the processor's are checked. The flag
    // proves that at least one exists; several would each be held to the same id.
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo classInfo{};
        ASSERT_EQ(factory->getClassInfo(i, &classInfo), Steinberg::kResultOk);
        if (std::strcmp(classInfo.category, kProcessorCategory) == 0)
        {
            found = true;
            // All 16 bytes must match, not only the printable tail.
            EXPECT_EQ(std::memcmp(classInfo.cid, expectedId, sizeof(expectedId)), 0);
            EXPECT_STREQ(classInfo.name, ZUQ_TEST_PLUGIN_NAME);
        }
    }
    EXPECT_TRUE(found);
    // The factory is released before ModuleExit, so the module is not shut down while a reference
    // is still held.
    factory->release();
    EXPECT_TRUE(exit());
}

// A VST 2.4 host that answers only the version question.
VstIntPtr minimalHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    // Any opcode other than the version question returns 0, so the plug-in must cope with a host
    // that supports nothing else during effOpen and the pin queries.
    constexpr VstIntPtr kVst24 = 2400;
    return opcode == audioMasterVersion ? kVst24 : 0;
}

// The output pins as a VST2 host reads them: 32 active pins, paired into stereo by the flag
// on each left pin, in the classic 128-byte record.
TEST(PluginModule, Vst2OutputPinsPairIntoSixteenStereoOutputs)
{
    // Fails the build if the SDK header's record is not the 128-byte layout this test reads.
    static_assert(sizeof(VstPinProperties) == 128, "classic pin record");
    const LoadedModule module(ZUQ_TEST_VST2_MODULE);
    ASSERT_NE(module.get(), nullptr) << dlerror();
    using MainFunction = AEffect* (*)(audioMasterCallback);
    auto vstMain = reinterpret_cast<MainFunction>(module.symbol("VSTPluginMain"));
    ASSERT_NE(vstMain, nullptr);
    AEffect* effect = vstMain(minimalHost);
    ASSERT_NE(effect, nullptr);
    // effOpen is sent before numOutputs and the pins are read, so they reflect an opened plug-in.
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(effect->numInputs, 0);
    // ASSERT rather than EXPECT, because the loop below walks numOutputs pins and 32 is the count
    // the labels assume.
    ASSERT_EQ(effect->numOutputs, 32);

    for (int pin = 0; pin < effect->numOutputs; ++pin)
    {
        SCOPED_TRACE(pin);
        // Even pins are left channels. For example, pin 4 must read "Output 3 L" with the stereo
        // flag, and pin 5 "Output 3 R" without it.
        const bool left = pin % 2 == 0;
        VstPinProperties properties{};
        // A return of 1 means the plug-in filled the record; anything else fails this pin before
        // its fields are compared.
        ASSERT_EQ(effect->dispatcher(effect, effGetOutputProperties, pin, 0, &properties, 0.0f), 1);
        const std::string expected = "Output " + std::to_string(pin / 2 + 1) + (left ? " L" : " R");
        EXPECT_STREQ(properties.label, expected.c_str());
        const int expectedFlags = kVstPinIsActive | kVstPinUseSpeaker | (left ? kVstPinIsStereo : 0);
        EXPECT_EQ(properties.flags, expectedFlags);
        EXPECT_EQ(properties.arrangementType, kSpeakerArrStereo);
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

} // namespace
