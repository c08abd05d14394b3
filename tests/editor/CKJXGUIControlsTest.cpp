// The control map and the control actions of the editor, on a processor that loaded an
// instrument with three groups: what each function id writes into the engine (through the
// settings hand-over), reads back and restores, and what the panel's widgets do when worked.

#include "plugin/PluginTestSupport.h"
#include "support/FakeDialogs.h"
#include "support/HeldElsewhere.h"

#include "editor/CKJXGUI.h"
#include "editor/RFader.h"
#include "engine/MGroup.h"
#include "engine/MVoice.h"
#include "plugin/CKJX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace
{

using plugintest::waitFor;

// Title, current group and active groups labels.
const std::string kLabelsLayout = "<Player width='300' height='100'>"
                                  "<Label 2='1'/><Label 2='2'/><Label 2='3'/>"
                                  "</Player>";

// Each test gets a fresh processor that loaded Controls.zuq, an instrument of three groups whose
// layout has three labels, plus an editor built over it. Dialogs go to log instead of the screen.
class ControlsTest : public plugintest::InstrumentFolderTest
{
protected:
    void SetUp() override
    {
        // The folder is stored and the file written before the processor is made, so the load the
        // processor starts on its own finds the instrument. Waiting for idle and then checking for
        // three groups confirms that load finished.
        ASSERT_TRUE(plugintest::storeInstrumentFolders(folderPath("Instruments")));
        auto fixture = titled("Controls");
        fixture.groups = 3;
        fixture.layoutXml = kLabelsLayout;
        write("Instruments/Controls.zuq", fixture);
        // FakeDialogs shares log with the fixture, so tests can read back which web pages were
        // asked to open.
        processor = std::make_unique<CKJX>(std::make_unique<FakeDialogs>(log));
        ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
        // The test owns the editor through this cast pointer, and reaches the panel and the
        // control map through it.
        editor.reset(dynamic_cast<CKJXGUI*>(processor->createEditor()));
        ASSERT_EQ(engine().getNumGroups(), 3);
    }

    void TearDown() override
    {
        // The editor goes first: it was made by the processor and, as a JUCE editor, still refers
        // to it while it is destroyed.
        editor.reset();
        processor.reset();
    }

    // engine() reaches the instrument held inside the processor, and panel() reaches the player
    // panel whose widget lists the helpers below fill.
    MInstrument& engine() { return processor->instrument; }
    CPlayerGUI& panel() { return editor->getPlayerPanel(); }

    // One call copies both the instrument and the group settings, and only the instrument's part
    // is kept. Each call takes a fresh copy, so a test sees what the engine holds at that moment.
    MInstrumentSettings instrumentSettings()
    {
        MInstrumentSettings settings;
        std::vector<MGroupSettings> groups;
        engine().copySettings(settings, groups);
        return settings;
    }

    MGroupSettings groupSettings(int index)
    {
        MInstrumentSettings settings;
        std::vector<MGroupSettings> groups;
        engine().copySettings(settings, groups);
        // at() throws for an index outside the three groups rather than reading past them.
        return groups.at(static_cast<size_t>(index));
    }

    // A widget on the panel, built as the layout builds it: function id, group list, the editor
    // listening.
    template <typename List, typename Widget>
    Widget& addWidget(List& list, std::unique_ptr<Widget> widget, const juce::var& functionId,
                      const juce::String& groups = {})
    {
        // Key "2" carries the function id and key "9" the group list text. A widget with no list
        // gets no "9" at all.
        widget->getProperties().set("2", functionId);
        if (groups.isNotEmpty())
            widget->getProperties().set("9", groups);
        // The reference is taken before the move, because the list then owns the widget and keeps
        // it after this call returns.
        auto& added = *widget;
        list.add(std::move(widget));
        return added;
    }

    juce::Slider& addKnob(int functionId, const juce::String& groups = {})
    {
        auto knob = std::make_unique<juce::Slider>(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        // The range is a continuous 0 to 1 with no step, so the positions the cases use reach the
        // editor unrounded.
        knob->setRange(0.0, 1.0, 0.0);
        // The editor must listen, or moving the knob never reaches the control map.
        knob->addListener(editor.get());
        return addWidget(panel().knobs, std::move(knob), functionId, groups);
    }

    juce::Button& addButton(const juce::var& functionId, bool toggles, const juce::String& groups = {})
    {
        auto button = std::make_unique<juce::TextButton>();
        // toggles chooses between a switch that keeps its state and a momentary button.
        button->setClickingTogglesState(toggles);
        button->addListener(editor.get());
        return addWidget(panel().buttons, std::move(button), functionId, groups);
    }

    juce::ComboBox& addCombo(int functionId, int items, const juce::String& groups = {})
    {
        auto combo = std::make_unique<juce::ComboBox>();
        // Item ids start at 1 because a JUCE ComboBox does not take 0 as an item id, so each
        // item's id is its index plus one.
        for (int item = 1; item <= items; ++item)
            combo->addItem(juce::String(item), item);
        combo->addListener(editor.get());
        return addWidget(panel().combos, std::move(combo), functionId, groups);
    }

    // The events queued since `before`, which stay queued: no block renders in these tests.
    std::vector<MMidiEvent> queuedSince(size_t before)
    {
        // before must not exceed the queue's size. Events stay queued, so later calls still see
        // the older ones.
        const auto& queued = MInstrumentTestAccess::pendingEvents(engine());
        return {queued.begin() + static_cast<std::ptrdiff_t>(before), queued.end()};
    }
    // Take this count before an action, then pass it to queuedSince after the action to get only
    // that action's events.
    size_t queuedCount() { return MInstrumentTestAccess::pendingEvents(engine()).size(); }

    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
    std::unique_ptr<CKJX> processor;
    std::unique_ptr<CKJXGUI> editor;
};

using FieldOf = std::function<double(const MInstrumentSettings&)>;
using GroupFieldOf = std::function<double(const MGroupSettings&)>;

// ---- Knob and fader ids ---------------------------------------------------------------------

TEST_F(ControlsTest, InstrumentKnobIdsWriteTheirFieldAndReadItBack)
{
    // x is the knob position written and engineValue the field it leaves in the engine. readBack
    // is what the editor reports for the id, and doubleClick is the id's default, where -1 means
    // none.
    struct Case
    {
        int id;
        double x;
        FieldOf field;
        double engineValue;
        double readBack;
        double doubleClick;
    };
    using S = MInstrumentSettings;
    // Worked maps: glide stores x times 1000 (0.03125 gives 31.25), master volume 36x - 30 (0
    // gives -30, 1 - 6/36 gives 0), pan 2x - 1 (0.25 gives -0.5). Fixed velocity makes 63.5 into
    // 63, read back as 63/127. Some ids do not round-trip: LFO rate 0.5 reads back 0.501, and
    // velocity floor 0.99 reads back 1.
    const Case cases[] = {
        {1, 0.03125, [](const S& s) { return s.glideTime; }, 31.25, 0.03125, 0.5},
        {2, 1.0 - 6.0 / 36.0, [](const S& s) { return s.masterVolume; }, 0.0, 1.0 - 6.0 / 36.0,
         1.0 - 6.0 / 36.0},
        {2, 0.0, [](const S& s) { return s.masterVolume; }, -30.0, 0.0, 1.0 - 6.0 / 36.0},
        {3, 0.25, [](const S& s) { return s.masterPan; }, -0.5, 0.25, 0.5},
        {4, 0.5, [](const S& s) { return s.lfoRate; }, 10.02, 0.501, 0.0},
        {5, 0.3, [](const S& s) { return s.lfoDepth; }, 0.3, 0.3, 0.0},
        {6, 0.7, [](const S& s) { return s.effectsDepth; }, 0.7, 0.7, 0.0},
        {7, 0.99, [](const S& s) { return s.velocityFloor; }, 0.0, 1.0, 0.0},
        {7, 0.0, [](const S& s) { return s.velocityFloor; }, -60.0, 0.0, 0.0},
        {8, 0.5, [](const S& s) { return s.velocityTop; }, -15.0, 0.5, 1.0},
        {10, 0.4, [](const S& s) { return s.filterCutoff; }, 0.4, 0.4, 1.0},
        {11, 0.5, [](const S& s) { return s.fixedVelocity; }, 63.0, 63.0 / 127.0, -1.0},
        {11, 1.0, [](const S& s) { return s.fixedVelocity; }, 127.0, 1.0, -1.0},
        {400, 0.1, [](const S& s) { return s.distortionTone; }, 0.1, 0.1, 0.5},
        {401, 0.2, [](const S& s) { return s.distortionDrive; }, 0.2, 0.2, 0.5},
        {402, 0.3, [](const S& s) { return s.distortionMix; }, 0.3, 0.3, 0.5},
        {405, 0.4, [](const S& s) { return s.delayTime; }, 0.4, 0.4, 0.25},
        {406, 0.5, [](const S& s) { return s.delayFeedback; }, 0.5, 0.5, 0.3},
        {407, 0.6, [](const S& s) { return s.delayMix; }, 0.6, 0.6, 0.5},
        {408, 0.7, [](const S& s) { return s.chorusRate; }, 0.7, 0.7, 0.5},
        {409, 0.8, [](const S& s) { return s.chorusDepth; }, 0.8, 0.8, 0.5},
        {410, 0.9, [](const S& s) { return s.chorusMix; }, 0.9, 0.9, 0.5},
        {411, 0.15, [](const S& s) { return s.reverbSize; }, 0.15, 0.15, 0.5},
        {412, 0.25, [](const S& s) { return s.reverbDamping; }, 0.25, 0.25, 0.5},
        {413, 0.35, [](const S& s) { return s.reverbWidth; }, 0.35, 0.35, 0.5},
        {414, 0.45, [](const S& s) { return s.reverbMix; }, 0.45, 0.45, 0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " at " << c.x);
        // Instrument ids ignore the group list, so an empty one is passed.
        editor->setControlValue({}, c.id, c.x);
        // The engine stores floats, hence a looser bound here than the read-back's 1e-6.
        EXPECT_NEAR(c.field(instrumentSettings()), c.engineValue, 1e-4);
        EXPECT_NEAR(editor->getControlValue(nullptr, c.id), c.readBack, 1e-6);
        // The default belongs to the id alone, the same whatever was written before.
        EXPECT_DOUBLE_EQ(CKJXGUI::getDefaultControlValue(c.id), c.doubleClick);
    }
}

TEST_F(ControlsTest, GroupKnobIdsWriteEveryListedGroupAndReadTheFirst)
{
    struct Case
    {
        int id;
        double x;
        GroupFieldOf field;
        double engineValue;
        double doubleClick;
    };
    using G = MGroupSettings;
    // Group volume uses the master volume's map (0.5 gives -12), and the envelope scales double x
    // (0.75 gives 1.5). Release decay is x times 1000 (0.3 gives 300), and tune at 0.75 gives 6.
    const Case cases[] = {
        {100, 0.5, [](const G& g) { return g.volume; }, -12.0, 1.0 - 6.0 / 36.0},
        {101, 0.75, [](const G& g) { return g.attackScale; }, 1.5, 0.5},
        {102, 0.25, [](const G& g) { return g.decayScale; }, 0.5, 0.5},
        {103, 1.0, [](const G& g) { return g.sustainScale; }, 2.0, 0.5},
        {104, 0.1, [](const G& g) { return g.releaseScale; }, 0.2, 0.5},
        {105, 0.3, [](const G& g) { return g.releaseDecay; }, 300.0, 0.0},
        {106, 1.0, [](const G& g) { return g.pan; }, 1.0, 0.5},
        {107, 0.75, [](const G& g) { return g.tune; }, 6.0, 0.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.id);
        // It is read before the write, so the exact comparison below proves group 2 was left as it
        // was, not merely close.
        const double untouched = c.field(groupSettings(2));
        // The list text "3" names groups 0 and 1.
        editor->setControlValue(editor->getGroupsForList("3"), c.id, c.x);
        EXPECT_NEAR(c.field(groupSettings(0)), c.engineValue, 1e-4);
        EXPECT_NEAR(c.field(groupSettings(1)), c.engineValue, 1e-4);
        EXPECT_EQ(c.field(groupSettings(2)), untouched);
        // Reading with a group reads that group. With none, a group id has nothing to read and
        // gives 0.
        EXPECT_NEAR(editor->getControlValue(engine().getGroup(1), c.id), c.x, 1e-6);
        EXPECT_EQ(editor->getControlValue(nullptr, c.id), 0.0);
        EXPECT_DOUBLE_EQ(CKJXGUI::getDefaultControlValue(c.id), c.doubleClick);
    }
}

TEST_F(ControlsTest, BendControllerAndUnknownIds)
{
    // Bend stores 2x - 1, so 0.75 gives 0.5, while the editor reads back the knob position rather
    // than the bend.
    editor->setControlValue({}, 9, 0.75);
    EXPECT_FLOAT_EQ(engine().getPitchBend(), 0.5f);
    EXPECT_DOUBLE_EQ(editor->getControlValue(nullptr, 9), 0.75);
    EXPECT_DOUBLE_EQ(CKJXGUI::getDefaultControlValue(9), 0.5);

    const auto before = instrumentSettings();
    const size_t queued = queuedCount();
    editor->setControlValue({}, 207, 0.5);  // controller 7, value 63.5 rounds to 64
    editor->setControlValue({}, 327, 1.0);  // controller 127
    editor->setControlValue({}, 328, 1.0);  // no MIDI controller: nothing
    editor->setControlValue({}, 399, 1.0);  // nothing
    editor->setControlValue({}, 403, 1.0);  // no meaning
    editor->setControlValue({}, 9999, 1.0); // no meaning
    const auto events = queuedSince(queued);
    // Exactly two events show that ids 328, 399, 403 and 9999 queued nothing. Status 0xB0 is a
    // control change on MIDI channel 1, and the value is x times 127 rounded.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].status, 0xB0);
    EXPECT_EQ(events[0].data1, 7);
    EXPECT_EQ(events[0].data2, 64);
    EXPECT_EQ(events[1].data1, 127);
    EXPECT_EQ(events[1].data2, 127);
    const auto after = instrumentSettings();
    // Compared byte for byte, this shows that sending controllers and the meaningless ids wrote no
    // setting.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
    // Controller id 207 reads 0 even right after it was sent, and like unknown ids it has no
    // default (-1).
    for (const int id : {207, 328, 403, 9999})
    {
        EXPECT_EQ(editor->getControlValue(nullptr, id), 0.0) << id;
        EXPECT_EQ(CKJXGUI::getDefaultControlValue(id), -1.0) << id;
    }
}

TEST_F(ControlsTest, GroupListsNameGroupsByTheirBits)
{
    // The current group is 2, so the fallback shows: a list naming no existing group selects the
    // current group.
    engine().setCurrentGroup(2);
    struct Case
    {
        const char* text;
        std::vector<int> groups;
    };
    // A list is a bit mask, bit n for group n, so 5 names groups 0 and 2. The cases show only
    // digits count: "-3" reads as 3 and " 6x" as 6. 8 names only group 3, which does not exist,
    // and a number too large for any integer selects all three groups.
    const Case cases[] = {
        {"1", {0}},
        {"2", {1}},
        {"5", {0, 2}},
        {"7", {0, 1, 2}},
        {"1,2", {2}}, // 12: groups 2 and 3
        {"0", {2}},
        {"abc", {2}},
        {"", {2}},
        {"8", {2}},
        {"-3", {0, 1}},
        {" 6x", {1, 2}},
        {"99999999999999999999999", {0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto groups = editor->getGroupsForList(c.text);
        ASSERT_EQ(groups.size(), static_cast<int>(c.groups.size()));
        for (size_t i = 0; i < c.groups.size(); ++i)
            EXPECT_EQ(groups[static_cast<int>(i)], engine().getGroup(c.groups[i]));
        // A list's first group is its lowest-numbered one, or the current group when the list
        // names none.
        EXPECT_EQ(editor->getFirstGroupForList(c.text), engine().getGroup(c.groups.front()));
    }
}

// ---- Widgets worked by the user -------------------------------------------------------------

TEST_F(ControlsTest, KnobsAndFadersWriteThroughTheMapAndGroupControlsWaitForNoJob)
{
    // List "3" means groups 0 and 1. 0.75 doubles to 1.5 there, while group 2 keeps its scale of
    // 1.
    auto& attack = addKnob(101, "3");
    attack.setValue(0.75, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(groupSettings(0).attackScale, 1.5f);
    EXPECT_FLOAT_EQ(groupSettings(1).attackScale, 1.5f);
    EXPECT_FLOAT_EQ(groupSettings(2).attackScale, 1.0f);

    // A fader reports to the editor through its delegate rather than a listener. Its "2" of 2
    // makes it master volume, where 0.5 gives 36 x 0.5 - 30 = -12.
    auto fader = std::make_unique<RFader>();
    fader->setDelegate(editor.get());
    fader->getProperties().set("2", 2);
    auto& volume = *panel().faders.add(std::move(fader));
    volume.setValue(0.5f, true, true);
    EXPECT_FLOAT_EQ(instrumentSettings().masterVolume, -12.0f);

    // While a job holds the engine a group control changes nothing; an instrument control
    // hands its value over, and it applies once the job is over.
    {
        // HeldElsewhere keeps the structure guard taken for as long as both widgets move.
        const testsupport::HeldElsewhere job(engine().getStructureGuard());
        attack.setValue(0.25, juce::sendNotificationSync);
        volume.setValue(1.0f, true, true);
    }
    // The group write was dropped, not deferred: attack stays 1.5, not 0.5.
    EXPECT_FLOAT_EQ(groupSettings(0).attackScale, 1.5f);
    engine().changeSetting(MSettingChange::of(&MInstrumentSettings::lfoDepth, 0.5f)); // the next change
    // The fader's value of 1.0 was held back and applied with the later change: 36 - 30 = 6.
    EXPECT_FLOAT_EQ(instrumentSettings().masterVolume, 6.0f);
}

TEST_F(ControlsTest, ComboBoxesWriteTheSelectedIndex)
{
    struct Case
    {
        int id;
        int index;
        FieldOf field;
        GroupFieldOf groupField;
        int expected;
    };
    using S = MInstrumentSettings;
    using G = MGroupSettings;
    // An index is written as it stands, except that output stops at 15. So index 17 stores 15, and
    // the refresh then shows 15.
    const Case cases[] = {
        {1, 2, [](const S& s) { return s.interpolation; }, nullptr, 2},
        {2, 1, [](const S& s) { return s.velocityCurve; }, nullptr, 1},
        {3, 2, [](const S& s) { return s.voiceMode; }, nullptr, 2},
        {4, 3, [](const S& s) { return s.lfoShape; }, nullptr, 3},
        {5, 1, [](const S& s) { return s.lfoTarget; }, nullptr, 1},
        {6, 3, [](const S& s) { return s.lfoDepthSource; }, nullptr, 3},
        {7, 2, [](const S& s) { return s.filterType; }, nullptr, 2},
        {200, 4, [](const S& s) { return s.delaySyncLeft; }, nullptr, 4},
        {201, 10, [](const S& s) { return s.delaySyncRight; }, nullptr, 10},
        {100, 5, nullptr, [](const G& g) { return g.trigger; }, 5},
        {101, 3, nullptr, [](const G& g) { return g.zoneChoice; }, 3},
        {102, 9, nullptr, [](const G& g) { return g.output; }, 9},
        {102, 17, nullptr, [](const G& g) { return g.output; }, 15},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " item " << c.index);
        // A new twenty-item combo is added per case, listed for group 1 only, and combos from
        // earlier cases stay on the panel. Combo ids reuse numbers of knob ids for other fields,
        // so the map depends on the widget's kind.
        auto& combo = addCombo(c.id, 20, "2");
        combo.setSelectedItemIndex(c.index, juce::sendNotificationSync);
        if (c.field)
            EXPECT_EQ(c.field(instrumentSettings()), c.expected);
        else
        {
            EXPECT_EQ(c.groupField(groupSettings(1)), c.expected);
            // Group 0 must differ, which shows the write reached only the listed group and the
            // expected value is not already group 0's.
            EXPECT_NE(c.groupField(groupSettings(0)), c.expected);
        }
        // The refresh shows the engine's value again.
        combo.setSelectedItemIndex(0, juce::dontSendNotification);
        // The silent reset to index 0 is undone only if the refresh reads the engine.
        ASSERT_TRUE(editor->refreshAll());
        EXPECT_EQ(combo.getSelectedItemIndex(), c.expected);
    }
}

TEST_F(ControlsTest, EffectAndGroupSwitches)
{
    // An effect switch switches only when it can be on or off.
    auto& delay = addButton(201, true);
    delay.setToggleState(true, juce::sendNotificationSync); // a click that toggles it on
    EXPECT_EQ(instrumentSettings().delayOn, 1);
    // A button that does not toggle has no on or off state to write, so clicking it leaves chorus
    // off.
    auto& chorus = addButton(202, false);
    editor->buttonClicked(&chorus);
    EXPECT_EQ(instrumentSettings().chorusOn, 0);

    // Group switches act on every listed group.
    auto& release = addButton(100, true, "6");
    // List "6" sets the bits of groups 1 and 2, so group 0 keeps its release trigger of 0.
    release.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(groupSettings(0).releaseTrigger, 0);
    EXPECT_EQ(groupSettings(1).releaseTrigger, 1);
    EXPECT_EQ(groupSettings(2).releaseTrigger, 1);
    auto& disabled = addButton(101, true, "1");
    disabled.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(groupSettings(0).disabled, 1);

    auto& active = addButton(102, true, "6");
    // Id 102 activates or deactivates each listed group rather than writing a group setting.
    active.setToggleState(true, juce::sendNotificationSync);
    EXPECT_TRUE(engine().isGroupActive(engine().getGroup(1)));
    EXPECT_TRUE(engine().isGroupActive(engine().getGroup(2)));
    active.setToggleState(false, juce::sendNotificationSync);
    EXPECT_FALSE(engine().isGroupActive(engine().getGroup(1)));

    // The refresh shows each switch's state again, silently.
    for (auto* button : {&delay, &release, &disabled, &active})
        button->setToggleState(!button->getToggleState(), juce::dontSendNotification);
    // Each switch was flipped silently, so only this refresh can put it back.
    ASSERT_TRUE(editor->refreshAll());
    EXPECT_TRUE(delay.getToggleState());
    EXPECT_TRUE(release.getToggleState()); // group 1, the first listed
    EXPECT_TRUE(disabled.getToggleState());
    EXPECT_FALSE(active.getToggleState());
    // The refresh set the release switch without a click, so group 1's setting was not written
    // back.
    EXPECT_EQ(groupSettings(1).releaseTrigger, 1);
}

// ---- Refresh ---------------------------------------------------------------------------------

TEST_F(ControlsTest, RefreshReadsEveryWidgetWithoutNotifying)
{
    // Counts slider notifications, to show that the refresh sets values without sending any.
    struct Counter : juce::Slider::Listener
    {
        void sliderValueChanged(juce::Slider*) override { ++changes; }
        int changes = 0;
    } counter;
    auto& glide = addKnob(1);
    auto& cutoff = addKnob(10);
    auto& volume = addKnob(2);
    auto& controller = addKnob(207);
    auto& groupVolume = addKnob(100, "4"); // group 2
    for (auto* knob : {&glide, &cutoff, &volume, &controller, &groupVolume})
        knob->addListener(&counter);
    // Settings are written through the processor rather than the widgets, so only the refresh can
    // bring the knobs to them.
    processor->writeInstrumentSetting(&MInstrumentSettings::glideTime, 500.0f);
    processor->writeInstrumentSetting(&MInstrumentSettings::masterVolume, -12.0f);
    processor->writeGroupSetting(2, &MGroupSettings::volume, 6.0f);
    controller.setValue(0.8, juce::dontSendNotification);

    ASSERT_TRUE(editor->refreshAll());
    EXPECT_EQ(counter.changes, 0);
    // Glide 500 reads as 500 / 1000 = 0.5. The glide and cutoff knobs get a skew of 0.2, and
    // volume gets none.
    EXPECT_DOUBLE_EQ(glide.getValue(), 0.5);
    EXPECT_DOUBLE_EQ(glide.getSkewFactor(), 0.2);
    EXPECT_DOUBLE_EQ(cutoff.getSkewFactor(), 0.2);
    EXPECT_DOUBLE_EQ(volume.getSkewFactor(), 1.0);
    EXPECT_NEAR(volume.getValue(), 0.5, 1e-6);
    // Volume 6 on group 2 reads as (6 + 30) / 36 = 1.0, the top of the knob.
    EXPECT_DOUBLE_EQ(groupVolume.getValue(), 1.0);
    EXPECT_DOUBLE_EQ(controller.getValue(), 0.0); // controllers read 0
    // A double click restores the id's default; controllers have none.
    EXPECT_TRUE(volume.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ(volume.getDoubleClickReturnValue(), 1.0 - 6.0 / 36.0);
    // Controllers have a default of -1, so their knobs get no double-click return.
    EXPECT_FALSE(controller.isDoubleClickReturnEnabled());
    for (auto* knob : {&glide, &cutoff, &volume, &controller, &groupVolume})
        knob->removeListener(&counter);

    // While a job holds the engine nothing is read.
    processor->writeInstrumentSetting(&MInstrumentSettings::masterVolume, 6.0f);
    // The guard stays held until the test ends. refreshAll then reports false and leaves the knob
    // at 0.5, although 6 was written.
    const testsupport::HeldElsewhere job(engine().getStructureGuard());
    EXPECT_FALSE(editor->refreshAll());
    EXPECT_NEAR(volume.getValue(), 0.5, 1e-6);
}

TEST_F(ControlsTest, LabelsShowTitleCurrentGroupAndActiveGroups)
{
    auto& labels = panel().labels;
    ASSERT_EQ(labels.size(), 3);
    engine().groups[0]->name = "A";
    // Group 1's name is B followed by a character written as two UTF-8 bytes.
    engine().groups[1]->name = "B\xc3\xa9";
    engine().deactivateAllGroups();
    // Group 1 is activated before group 0, so the label's list shows group order, not activation
    // order.
    engine().activateGroup(engine().getGroup(1));
    engine().activateGroup(engine().getGroup(0));
    // -1 leaves no current group, which the refresh replaces with the first.
    engine().setCurrentGroup(-1);
    ASSERT_TRUE(editor->refreshAll());
    EXPECT_EQ(labels[0]->getText(), "Controls");
    // No current group: the first becomes current. Names: bytes as characters for the current
    // group, UTF-8 for the active groups, in group order.
    EXPECT_EQ(engine().getCurrentGroupIndex(), 0);
    EXPECT_EQ(labels[1]->getText(), "A");
    // Each active group's name is followed by a space, the last one too.
    EXPECT_EQ(labels[2]->getText(), juce::String::fromUTF8("A B\xc3\xa9 "));
    engine().setCurrentGroup(1);
    ASSERT_TRUE(editor->refreshAll());
    // As the current group, the same name shows each byte as its own character, so the two-byte
    // character turns into two characters.
    EXPECT_EQ(labels[1]->getText(), juce::String(juce::CharPointer_UTF8("B\xc3\x83\xc2\xa9")));
}

// ---- Buttons ---------------------------------------------------------------------------------

TEST_F(ControlsTest, NoteButtonsPlayTheirNoteOnce)
{
    // The keyboard state shows which notes the panel's buttons hold down.
    auto& keys = processor->getEditorLink().getKeyboardState();

    // A toggle note button: each click the note-on or note-off its new state asks for.
    auto& toggle = addButton(10, true);
    // Property "10" gives the note a note button plays.
    toggle.getProperties().set("10", 60);
    size_t before = queuedCount();
    toggle.setToggleState(true, juce::sendNotificationSync);
    toggle.setToggleState(false, juce::sendNotificationSync);
    auto events = queuedSince(before);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].status, 0x90);
    EXPECT_EQ(events[0].data1, 60);
    // Note-ons go out at velocity 100 and note-offs at 0, both on channel 1.
    EXPECT_EQ(events[0].data2, 100);
    EXPECT_EQ(events[1].status, 0x80);
    EXPECT_EQ(events[1].data2, 0);
    EXPECT_FALSE(keys.isNoteOn(1, 60));

    // Notes outside MIDI's range play nothing.
    toggle.getProperties().set("10", 200);
    before = queuedCount();
    toggle.setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(queuedCount(), before);

    // A momentary note button: held down it sounds once and shows on the keyboard.
    auto& momentary = addButton(10, false);
    momentary.getProperties().set("10", 64);
    before = queuedCount();
    // Only entering or leaving the down state plays, and hovering alone sends nothing.
    momentary.setState(juce::Button::buttonOver); // hovering: nothing
    momentary.setState(juce::Button::buttonDown);
    events = queuedSince(before);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].status, 0x90);
    EXPECT_EQ(events[0].data1, 64);
    EXPECT_EQ(events[0].data2, 100);
    EXPECT_TRUE(keys.isNoteOn(1, 64));
    // "wasDown" remembers the press, so leaving the down state sends the matching note-off just
    // once.
    EXPECT_TRUE(static_cast<bool>(momentary.getProperties()["wasDown"]));
    momentary.setState(juce::Button::buttonOver);
    events = queuedSince(before);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].status, 0x80);
    EXPECT_FALSE(keys.isNoteOn(1, 64));
    EXPECT_FALSE(static_cast<bool>(momentary.getProperties()["wasDown"]));
    // Going from over to normal after the release sends nothing more.
    momentary.setState(juce::Button::buttonNormal);
    EXPECT_EQ(queuedCount(), before + 2);

    // Note 0 plays nothing either, like 200, so a press and release of either leaves the count
    // unchanged.
    for (const int note : {0, 200})
    {
        momentary.getProperties().set("10", note);
        momentary.setState(juce::Button::buttonDown);
        momentary.setState(juce::Button::buttonNormal);
        EXPECT_EQ(queuedCount(), before + 2) << note;
    }
}

TEST_F(ControlsTest, PanicReleasesEverySoundingVoiceUnlessTheEngineIsSuspended)
{
    // One rendered block with a note-on leaves exactly one voice sounding.
    processor->prepareToPlay(44100.0, 256);
    juce::AudioBuffer<float> buffer(processor->getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    processor->processBlock(buffer, midi);
    const auto sounding = [&]
    {
        // A voice counts only while active and not yet released, so a voice that panic released
        // counts as silent.
        int count = 0;
        for (int v = 0; v < engine().getNumVoices(); ++v)
            count += engine().getVoice(v)->isActive() && !engine().getVoice(v)->isReleased() ? 1 : 0;
        return count;
    };
    ASSERT_EQ(sounding(), 1);
    auto& panic = addButton(9, false);
    // While the engine is suspended the click changes nothing. After resuming, the same click
    // releases the voice.
    engine().setSuspended(true);
    editor->buttonClicked(&panic);
    engine().setSuspended(false);
    EXPECT_EQ(sounding(), 1);
    editor->buttonClicked(&panic);
    EXPECT_EQ(sounding(), 0);
}

TEST_F(ControlsTest, PreviousAndNextButtonsMoveThroughGroupsAndInstruments)
{
    auto& previousGroup = addButton(6, false);
    auto& nextGroup = addButton(7, false);
    engine().setCurrentGroup(0);
    // Group 0 is the first, so previous stays there.
    editor->buttonClicked(&previousGroup); // before the first: nothing
    EXPECT_EQ(engine().getCurrentGroupIndex(), 0);
    editor->buttonClicked(&nextGroup);
    EXPECT_EQ(engine().getCurrentGroupIndex(), 1);
    // Moving also makes the new group the only active one.
    EXPECT_EQ(MInstrumentTestAccess::activeGroups(engine()), std::vector<MGroup*>{engine().getGroup(1)});
    engine().setCurrentGroup(-1);
    editor->buttonClicked(&nextGroup); // no current group: the first
    EXPECT_EQ(engine().getCurrentGroupIndex(), 0);

    // Instruments: the list's neighbours of the loaded one; nothing past either end.
    const auto first = folderPath("Instruments/Controls.zuq");
    const auto second = write("Instruments/Second.zuq", titled("Second"));
    processor->buildInstrumentList(folderPath("Instruments"));
    processor->loadInstrument(1, {}, {}, false);
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    ASSERT_EQ(processor->getLoadedInstrumentIndex(), 1);
    auto& previous = addButton(4, false);
    auto& next = addButton(5, false);
    // Already at the list's end, next leaves the requested path on the instrument loaded last.
    editor->buttonClicked(&next);
    EXPECT_EQ(processor->getRequestedInstrumentPath(), second);
    editor->buttonClicked(&previous);
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    EXPECT_EQ(processor->getLoadedInstrumentPath(), first);
    EXPECT_EQ(processor->getLoadedInstrumentIndex(), 0);
    // At the start of the list, previous requests nothing new.
    editor->buttonClicked(&previous);
    EXPECT_EQ(processor->getRequestedInstrumentPath(), first);
}

TEST_F(ControlsTest, OnlyWebPagesOpen)
{
    // Id 11 opens the panel's website, and a button whose id is an address opens that address.
    // Only the https and http addresses get through, in the order they were clicked.
    panel().website = "https://example.org/player";
    auto& website = addButton(11, false);
    editor->buttonClicked(&website);
    for (const char* address : {"http://example.org", "ftp://example.org", "file:///etc/passwd",
                                "javascript:alert(1)", "example.org", ""})
        editor->buttonClicked(&addButton(juce::String(address), false));
    std::vector<juce::String> opened;
    for (const auto& entry : log->entries)
        if (entry.kind == DialogLog::Kind::webPage)
            opened.push_back(entry.text);
    EXPECT_EQ(opened, (std::vector<juce::String>{"https://example.org/player", "http://example.org"}));
    panel().website.clear();
    editor->buttonClicked(&website);
    // With the website cleared, id 11 opens nothing, so the count stays at 2.
    EXPECT_EQ(log->count(DialogLog::Kind::webPage), 2);
}

// The editor selects groups while the host saves the state on a thread of its own: the
// current group is read and written under the structure guard and never half way.
TEST_F(ControlsTest, GroupSelectionAndStateWriterMeetSafely)
{
    std::atomic<bool> stop{false};
    // The host thread saves the state without pause while the main thread selects groups 0, 1 and
    // 2 in turn.
    std::thread host(
        [&]
        {
            while (!stop.load())
            {
                juce::MemoryBlock state;
                processor->getStateInformation(state);
            }
        });
    for (int round = 0; round < 300; ++round)
        editor->selectGroup(round % 3);
    stop.store(true);
    // The thread is stopped and joined before the check, so nothing writes the current group while
    // it is read. It must still be a valid index.
    host.join();
    EXPECT_GE(engine().getCurrentGroupIndex(), 0);
}

} // namespace
