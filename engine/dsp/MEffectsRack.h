#pragma once

#include "../MInstrumentSettings.h"
#include "MChorus.h"
#include "MDelay.h"
#include "MDistortion.h"

#include <cstdint>
#include <memory>

// Note divisions of the tempo-synced delay, indexed by a sync setting value minus 1 ("1/1",
// "1/2", "1/4", "1/8", "1/16", "1/32", "1/3", "1/6", "1/12", "1/24"); 0 means the free time.
constexpr int kDelayDivisions[] = {1, 2, 4, 8, 16, 32, 3, 6, 12, 24};

// Effects of the first output pair: amp or cabinet, delay, chorus and reverb, in that order,
// each with its own switch.
class MEffectsRack
{
public:
    // Rates outside this range are held at its ends: the delay and chorus lines stay bounded
    // and every filter stays designable.
    static constexpr double kMinSampleRate = 1000.0;
    static constexpr double kMaxSampleRate = 768000.0;
    static constexpr double kDefaultSampleRate = 48000.0;

    MEffectsRack();
    ~MEffectsRack();
    MEffectsRack(const MEffectsRack&) = delete;
    MEffectsRack& operator=(const MEffectsRack&) = delete;

    // Audio thread: one stereo frame, in place. With every stage off the frame is untouched;
    // otherwise a sample that is not finite enters as silence.
    void process(float& left, float& right) noexcept;
    // Audio thread: frames in place, each as process(left[k], right[k]).
    void process(float* left, float* right, int frames) noexcept;
    // Audio thread at a block boundary (or any thread while no block renders): takes the
    // switches and the settings of the stages that are on. Allocates nothing.
    void setParameters(const MInstrumentSettings& settings) noexcept;
    // Host's prepare, never while a block renders: prepares every stage for the rate (held
    // within kMinSampleRate..kMaxSampleRate), clears the delay lines and the reverb, and takes
    // the last settings again at the new rate. Allocates.
    void setSampleRate(double sampleRate);
    // Audio thread at a block boundary: the host's tempo and time-signature denominator; the
    // synced delay times follow at once when the delay is on.
    void setTempo(float beatsPerMinute, int denominator) noexcept;
    // Audio thread: every stage forgets what it was given so far (the amp's and the cabinet's
    // memory, the delay lines, the chorus lines, the reverb), so that nothing of the frames before
    // sounds in the frames after; the settings and the switches stay. Allocates nothing.
    void clearMemory() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    const MDelay& getDelay() const noexcept { return delay; }
    const MChorus& getChorus() const noexcept { return chorus; }

    // The tempo and denominator the synced delay times are computed from; setTempo writes
    // them and recomputes the times, a plain write takes effect at the next setParameters.
    float hostTempo = 120.0f;
    std::int32_t timeSignatureDenominator = 4;

private:
    void applyAmp(const MInstrumentSettings& s) noexcept;
    void applyDelay(const MInstrumentSettings& s) noexcept;
    void applyChorus(const MInstrumentSettings& s) noexcept;
    void applyReverb(const MInstrumentSettings& s) noexcept;
    // The delay time of one line in seconds, from its sync value and the free time.
    double delaySeconds(std::int32_t sync, float freeTime) const noexcept;

    // The reverb stage; its implementation stays inside MEffectsRack.cpp.
    struct Reverb;
    std::unique_ptr<Reverb> reverb;
    MDelay delay;
    MDistortion amp[2];
    MChorus chorus;
    double sampleRate = kDefaultSampleRate;
    bool ampOn = false;
    bool delayOn = false;
    bool chorusOn = false;
    bool reverbOn = false;
    bool cabinet = false;
    MInstrumentSettings lastSettings{}; // the settings of the last application, all stages off at first
};
