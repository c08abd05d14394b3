#pragma once

#include <juce_core/juce_core.h>

// The framework's XML parser recurses once per level of element nesting, expands entities
// declared in a document type recursively, loops forever on text that follows a processing
// instruction inside an element, and takes time that grows with the square of some counts (the
// entity references of one attribute value, each of which copies the value so far; the words
// of a document type, which every entity reference searches; new attribute names, each of
// which the process-wide name pool inserts in order). A crafted layout can so exhaust the
// stack of the host's thread that opens the editor, or hold that thread for good; so can a
// panel of very many widgets. checkText walks a layout text once, without recursion, the way
// that parser reads it, and says whether the parser may see it and the panel build it. Every
// bound lies far above what a real layout holds.
namespace layout
{

// Real layouts are two or three levels deep (root, "Images", image). 64 levels keep the
// parser's recursion to a few tens of kilobytes of stack on any host thread.
constexpr int kMaxNestingDepth = 64;

// Real layouts hold tens of widgets and images. A panel of this many widgets still builds in
// a moment; beyond it a layout text of a few megabytes could hold millions of them.
constexpr int kMaxElements = 65536;

// Real widgets carry about ten attributes, named by a few tens of names in all.
constexpr int kMaxAttributesPerElement = 1024;
constexpr int kMaxAttributeNames = 4096;

// A label text with a few escaped characters holds a few entity references.
constexpr int kMaxReferencesPerValue = 1024;

// Real layouts have no document type, or one of a few words.
constexpr int kMaxDocumentTypeLength = 1024;

// Widgets: the elements of the root that build one ("fader" counts even without an image).
// Real layouts hold tens of them, one keyboard and a few meters. Each widget costs the host's
// message thread when the editor opens, closes and paints, and everything beneath a moving
// meter or key paints again with it, 20 times a second while notes play. At all of the bounds
// below at once the editor opens in about a tenth of a second, idles at what the built-in
// layout costs and takes about a fifth of a core while notes play (zuq_bench_editor); ten
// times as many widgets hold the host's message thread for a second or more.
constexpr int kMaxWidgets = 1024;
// A keyboard paints a hundred keys, repaints those the notes move and is told of every note
// on the audio thread.
constexpr int kMaxKeyboards = 16;
// Meters ("meter" and "vu") repaint whenever their level moves, 20 times a second.
constexpr int kMaxMeters = 256;
// A combo box is built of several components and paints gradients.
constexpr int kMaxComboBoxes = 128;

struct TextCheck
{
    // Empty when the parser may read the text; otherwise why not, for the format error box.
    juce::String refusal;
    // The deepest element level reached (the root is level 1); the scan stops one beyond
    // kMaxNestingDepth.
    int depth = 0;
    // Elements read up to where the scan ended.
    int elements = 0;

    bool readable() const noexcept { return refusal.isEmpty(); }
};

// Finds element nesting, entity declarations, the markup the parser would read from inside an
// entity reference, and the widgets of each kind. Comments, CDATA sections, processing
// instructions, the document type and quoted attribute values do not count, where the parser
// skips them too. A text that the parser would fail on before the scan's findings counts only
// up to that point.
TextCheck checkText(const juce::String& text);

} // namespace layout
