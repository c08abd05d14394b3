#include "CSpinner.h"

namespace
{
// Positions are fractions of a turn, 0.0833 apart: thirteen entries up to 0.9996, of which the
// last stands (almost) where the first does.
constexpr float kAngleStep = 0.0833f;
constexpr float kTurn = 6.2831855f;
// Petal geometry as fractions of the spinner's size.
constexpr float kWidthDivisor = 11.0f;
constexpr float kLengthDivisor = 3.8f;
constexpr float kCornerDivisor = 40.0f;
// The pivot lies this fraction of a petal's length above the petal's top.
constexpr float kPivotDivisor = 1.1f;

std::vector<float> makePetalAngles()
{
    std::vector<float> angles;
    for (float angle = 0.0f; angle <= 1.0f; angle += kAngleStep)
        angles.push_back(angle);
    return angles;
}
} // namespace

CSpinner::CSpinner() : petalAngles(makePetalAngles())
{
    setBufferedToImage(true);
}

CSpinner::~CSpinner()
{
    stopTimer();
}

void CSpinner::paint(juce::Graphics& g)
{
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    petalWidth = w / kWidthDivisor;
    petalLength = h / kLengthDivisor;
    petalX = w * 0.5f - petalWidth * 0.5f;
    petalY = h - petalLength;
    petalPath.clear();
    const float corner = h / kCornerDivisor;
    petalPath.addRoundedRectangle(petalX, petalY, petalWidth, petalLength, corner, corner, true, true, true,
                                  true);

    g.setColour(juce::Colour(kPetalColour));
    for (size_t i = 0; i + 1 < petalAngles.size(); ++i)
        g.fillPath(petalPath, getPetalTransform(static_cast<int>(i)));
}

juce::AffineTransform CSpinner::getPetalTransform(int index) const
{
    return juce::AffineTransform::rotation(petalAngles[static_cast<size_t>(index)] * kTurn,
                                           petalWidth * 0.5f + petalX, petalY - petalLength / kPivotDivisor);
}

void CSpinner::visibilityChanged()
{
    if (isVisible())
        startTimer(kTickMs);
    else
        stopTimer();
}

void CSpinner::timerCallback()
{
    const int last = static_cast<int>(petalAngles.size()) - 1;
    flashIndex = flashIndex < last ? flashIndex + 1 : 1;
    addPetal();
}

// The petal goes at once; while the spinner shows, the animator keeps a fading image of it.
void CSpinner::addPetal()
{
    ProgressPetal petal(getPetalTransform(flashIndex), petalPath);
    addAndMakeVisible(petal);
    petal.setBounds(getLocalBounds());
}

CSpinner::ProgressPetal::ProgressPetal(juce::AffineTransform petalTransform, juce::Path petalPath)
    : transform(petalTransform), path(std::move(petalPath))
{
}

CSpinner::ProgressPetal::~ProgressPetal()
{
    if (isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut(this, kFadeMs);
    setVisible(false);
}

void CSpinner::ProgressPetal::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(kFlashColour));
    g.fillPath(path, transform);
}
