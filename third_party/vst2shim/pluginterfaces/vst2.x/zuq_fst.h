/* VST 2.4 declarations from the free fst headers, for JUCE's VST2 plug-in client and host.
 * JUCE includes this inside a namespace of its own, so nothing here may include a system
 * header. */
#ifndef ZUQ_VST2SHIM_FST_H
#define ZUQ_VST2SHIM_FST_H

#ifndef FST2VST
#define FST2VST 1
#endif
#ifndef FST_DONT_DEPRECATE_UNKNOWN
#define FST_DONT_DEPRECATE_UNKNOWN 1
#endif

/* fst declares the speaker arrangement with a flexible array. The classic layout keeps room
 * for 8 speakers inside the struct, and JUCE's host sizes its buffers by that, so the fst
 * type is renamed and the classic one declared in its place. */
#define VstSpeakerArrangement ZuqFstFlexibleSpeakerArrangement
/* fst's pin properties stop after the short label; the classic layout reserves 48 more
 * bytes, into which JUCE's plug-in client writes the short label's terminating NUL. */
#define VstPinProperties ZuqFstShortPinProperties
/* fst gives the pin flags the value 0 because it does not know them; with those, hosts can
 * neither pair our outputs into stereo pins nor see them active. The values every VST 2.4
 * host uses are declared below instead. */
#define kVstPinIsActive kZuqFstUnknownPinIsActive
#define kVstPinUseSpeaker kZuqFstUnknownPinUseSpeaker
#define kVstPinIsStereo kZuqFstUnknownPinIsStereo
#include <pluginterfaces/fst/fst.h>
#undef VstSpeakerArrangement
#undef VstPinProperties
#undef kVstPinIsActive
#undef kVstPinUseSpeaker
#undef kVstPinIsStereo

enum
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2
};

enum
{
    kZuqClassicSpeakerCount = 8,
    kZuqPinPropertiesReservedBytes = 48
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    int flags;
    int arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[kZuqPinPropertiesReservedBytes];
};

struct VstSpeakerArrangement
{
    int type;
    int numChannels;
    VstSpeakerProperties speakers[kZuqClassicSpeakerCount];
};

#endif
