/*
 * Fills the instrument and group records with their starting values. resetInstrumentSettings
 * zeroes the whole instrument record and sets the engine fields, each pair of twins together.
 * setInstrumentSettingsDefaults then sets the sound fields and leaves those engine fields as they
 * are, so a new record needs both calls, reset first.
 */
#include "MGroupSettings.h"
#include "MInstrumentSettings.h"
#include "MRecordEnums.h"

#include <cstring>

void resetInstrumentSettings(MInstrumentSettings& s) noexcept
{
    // Zeroing the whole record clears padding and reserved bytes too, before the named fields are
    // set.
    std::memset(&s, 0, sizeof(s));
    s.activeStreamBufferFrames = s.streamBufferFrames = kDefaultStreamBufferFrames;
    s.active16BitBuffers = s.use16BitBuffers = 1;
    s.activeStreaming = s.streaming = 1;
    s.activePolyphony = s.polyphony = kDefaultPolyphony;
}

void setInstrumentSettingsDefaults(MInstrumentSettings& s) noexcept
{
    s.interpolation = toInt(MInterpolation::high);
    s.velocityCurve = toInt(MVelocityCurve::normal);
    s.voiceMode = toInt(MVoiceMode::poly);
    s.glideTime = 0.0f;
    s.masterVolume = 0.0f;
    s.masterPan = 0.0f;
    s.lfoShape = toInt(MLFOShape::triangle);
    s.lfoTarget = toInt(MLFOTarget::pitch);
    s.lfoDepthSource = toInt(MLFOSource::modWheel);
    s.lfoRate = 3.0f;
    s.lfoDepth = 0.0f;
    s.effectsDepth = 0.0f;
    s.velocityFloor = -48;
    s.velocityTop = 0;
    s.reserved88 = 0;
    s.filterType = toInt(MFilterType::none);
    s.filterCutoff = 0.0f;
    s.colour = 0;
    s.clipOutput = 1;
    s.distortionOn = 0;
    s.distortionTone = 1.0f;
    s.distortionDrive = 0.7f;
    s.distortionMix = 0.5f;
    s.fixedVelocity = 0;
    s.cabinetOn = 0;
    s.delaySyncRight = 0;
    s.delayOn = 0;
    s.delayTime = 0.25f;
    s.delaySyncLeft = 0;
    s.delayFeedback = 0.01f;
    s.delayMix = 0.5f;
    s.chorusOn = 0;
    s.chorusRate = 0.5f;
    s.chorusDepth = 0.5f;
    s.chorusMix = 0.5f;
    s.reverbOn = 0;
    s.reverbSize = 0.6f;
    s.reverbDamping = 1.0f;
    s.reverbWidth = 0.7f;
    s.reverbMix = 0.5f;
    std::memset(s.reserved, 0, sizeof(s.reserved));
}

MGroupSettings defaultGroupSettings() noexcept
{
    MGroupSettings g;
    // After zeroing, the group answers every key and velocity from 0 to 127, has triggerChannel 0
    // and triggerController 1, and its envelope scales of 1 leave zone times unchanged.
    std::memset(&g, 0, sizeof(g));
    g.triggerController = 1;
    g.attackScale = g.decayScale = g.sustainScale = g.releaseScale = 1.0f;
    g.keyHigh = 127;
    g.velocityHigh = 127;
    return g;
}
