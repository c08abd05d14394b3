/*
 * Tests how MInstrument decides which groups are active, by trigger kind (always, note key switch,
 * manual, channel, controller, program), by the disabled flag and by direct activate and
 * deactivate calls. Each test starts from an engine with no groups and a delegate that counts
 * group reports. Events go through dispatch, which queues one MIDI message and then runs
 * processEvents over a 16-sample block whose last call marks the block's end. Results are read
 * from the engine's ordered active list through MInstrumentTestAccess, from isGroupActive and from
 * each group's settings.active, which the tests expect to mirror the list.
 */
#include "engine/MGroup.h"
#include "engine/MInstrument.h"
#include "engine/MRecordEnums.h"
#include "engine/ZUQDelegate.h"
#include "support/MInstrumentTestAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Access = MInstrumentTestAccess;

// Counts only groupsChanged; the other callbacks return true or do nothing. The counter is atomic
// because, in the threaded test, reports come from the thread that applies each change while the
// main thread resets and reads the count.
class CountingDelegate final : public ZUQDelegate
{
public:
    bool loadingProgress(float, const std::string&, const std::string&) override { return true; }
    bool reservedQuery() override { return true; }
    void groupsChanged() override { ++groupReports; }
    void locateMissingSample(const std::string&, char*) override {}
    void parametersChanged() override {}
    void reservedNotification() override {}

    std::atomic<int> groupReports{0};
};

class Groups : public ::testing::Test
{
protected:
    // The engine starts with a default group, so deleting all groups first leaves each test with
    // only the groups it adds.
    void SetUp() override
    {
        engine.deleteAllGroups();
        engine.setDelegate(&delegate);
    }

    MGroup* addGroup(const char* name, MGroupTrigger trigger)
    {
        MGroup* group = engine.addGroup(name);
        group->settings.trigger = toInt(trigger);
        return group;
    }
    // Dispatches one event in a block of its own, as the render loop does.
    void dispatch(int status, int data1, int data2)
    {
        // Only the final call passes true, marking the block's end; changes asked for while a
        // block dispatches wait for that call.
        engine.queueMidiMessage(static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(data1),
                                static_cast<std::uint8_t>(data2), 0);
        for (int i = 0; i < kBlock; ++i)
            engine.processEvents(i, i == kBlock - 1);
    }
    // Controller 20 with value 0 on channel 0 matches no trigger these tests set, so it only lets
    // earlier trigger results take effect.
    void neutralEvent() { dispatch(0xB0, 20, 0); }
    // Names come in the engine's active-list order, and the tests compare that order, not just the
    // set.
    std::vector<std::string> activeNames() const
    {
        std::vector<std::string> names;
        for (const MGroup* group : Access::activeGroups(engine))
            names.push_back(group->name);
        return names;
    }

    static constexpr int kBlock = 16;
    MInstrument engine;
    CountingDelegate delegate;
};
} // namespace

TEST_F(Groups, KeySwitchLeavesEarlierGroupsOutForItsOwnEvent)
{
    MGroup* a = addGroup("A", MGroupTrigger::always);
    MGroup* b = addGroup("B", MGroupTrigger::note);
    b->settings.triggerNote = 36;
    addGroup("C", MGroupTrigger::always);

    // The first event brings in both always-groups; B waits for its key.
    neutralEvent();
    EXPECT_EQ(activeNames(), (std::vector<std::string>{"A", "C"}));
    // Note 37 is not B's trigger note 36, so B stays out.
    dispatch(0x90, 37, 100);
    EXPECT_FALSE(engine.isGroupActive(b));

    delegate.groupReports = 0;
    // The key switch brings B in; A, added before B, is left out for this event while C, added
    // after B, stays.
    dispatch(0x90, 36, 100);
    EXPECT_EQ(activeNames(), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(a->settings.active, 0);
    EXPECT_EQ(delegate.groupReports, 2); // only the activations report

    // At the next event A returns, appended behind B and C, so the list order follows when each
    // group entered.
    neutralEvent();
    EXPECT_EQ(activeNames(), (std::vector<std::string>{"B", "C", "A"}));

    // Velocity 0 still counts as the key, so A is left out again for this event.
    dispatch(0x90, 36, 0); // a note-on status with velocity 0 still switches
    EXPECT_EQ(activeNames(), (std::vector<std::string>{"B", "C"}));
}

// Unlike an always-group, a manual group the key switch drops does not return at later events;
// only another activateGroup brings it back, and its active field follows.
TEST_F(Groups, KeySwitchDropsAManualGroupUntilItIsActivatedAgain)
{
    MGroup* manual = addGroup("M", MGroupTrigger::manual);
    addGroup("K", MGroupTrigger::note)->settings.triggerNote = 36;
    engine.activateGroup(manual);
    neutralEvent();
    EXPECT_TRUE(engine.isGroupActive(manual));

    dispatch(0x90, 36, 100);
    for (int n = 0; n < 3; ++n)
        neutralEvent();
    EXPECT_FALSE(engine.isGroupActive(manual));
    EXPECT_EQ(manual->settings.active, 0);

    engine.activateGroup(manual);
    EXPECT_TRUE(engine.isGroupActive(manual));
    EXPECT_EQ(manual->settings.active, 1);
}

// Each trigger kind is checked the same way: a group disabled after activation leaves by the next
// event, and three events still give exactly one report.
TEST_F(Groups, DisabledGroupLeavesAtTheNextEventWithOneReport)
{
    for (const auto trigger : {MGroupTrigger::always, MGroupTrigger::manual, MGroupTrigger::note})
    {
        engine.deleteAllGroups();
        MGroup* group = addGroup("D", trigger);
        engine.activateGroup(group);
        group->settings.disabled = 1;
        delegate.groupReports = 0;
        for (int n = 0; n < 3; ++n)
            dispatch(0x90, 60, 100);
        EXPECT_FALSE(engine.isGroupActive(group)) << toInt(trigger);
        EXPECT_EQ(delegate.groupReports, 1) << toInt(trigger);
    }
}

// The trigger compares triggerChannel with the status low nibble even for system messages: 0xF8
// reads as channel 8 and drops the group, while 0xF0 reads as channel 0 and keeps it; 0x95 is
// channel 5.
TEST_F(Groups, ChannelTriggerReadsEveryStatusLowNibble)
{
    MGroup* group = addGroup("Ch0", MGroupTrigger::channel);
    group->settings.triggerChannel = 0;
    struct Step
    {
        int status;
        bool active;
    };
    const Step steps[] = {
        {0x90, true}, {0xF8, false}, // MIDI clock reads as channel 8
        {0xB0, true}, {0x95, false}, {0xD0, true}, {0xF0, true},
    };
    for (const auto& step : steps)
    {
        dispatch(step.status, 0, 0);
        EXPECT_EQ(engine.isGroupActive(group), step.active) << std::hex << step.status;
    }
}

// Each row shows the state after its event, which is one event late: CC1=100 lies in 64..127, yet
// the group enters only at the following CC20; CC1=10 lies below the range and takes the group out
// one event later. Program 5 likewise activates at the following note, and program 6 deactivates
// at the CC20 after it.
TEST_F(Groups, ControllerAndProgramTriggersReactFromTheNextEvent)
{
    MGroup* byController = addGroup("Cc", MGroupTrigger::controller);
    byController->settings.triggerController = 1;
    byController->settings.triggerLow = 64;
    byController->settings.triggerHigh = 127;
    MGroup* byProgram = addGroup("Pg", MGroupTrigger::program);
    byProgram->settings.triggerProgram = 5;
    struct Step
    {
        int status, data1, data2;
        bool controllerActive, programActive;
    };
    const Step steps[] = {
        {0xB0, 1, 100, false, false}, {0xB0, 20, 0, true, false},  {0xB0, 1, 10, true, false},
        {0xB0, 20, 0, false, false},  {0xC0, 5, 0, false, false},  {0x90, 60, 100, false, true},
        {0xC0, 6, 0, false, true},    {0xB0, 20, 0, false, false},
    };
    for (const auto& step : steps)
    {
        dispatch(step.status, step.data1, step.data2);
        EXPECT_EQ(engine.isGroupActive(byController), step.controllerActive)
            << step.data1 << "=" << step.data2;
        EXPECT_EQ(engine.isGroupActive(byProgram), step.programActive) << step.data1 << "=" << step.data2;
    }
}

// Controller numbers outside 0..127, down to the smallest int, match no event, so even a group
// activated by hand leaves at the next event.
TEST_F(Groups, TriggerControllerNoEventCanCarryNeverMatches)
{
    for (const int controller : {-1, 128, 1000, -2147483647 - 1})
    {
        engine.deleteAllGroups();
        MGroup* group = addGroup("Cc", MGroupTrigger::controller);
        group->settings.triggerController = controller;
        group->settings.triggerLow = 0;
        group->settings.triggerHigh = 127;
        engine.activateGroup(group);
        neutralEvent();
        EXPECT_FALSE(engine.isGroupActive(group)) << controller;
    }
}

// Each row resets the count; activating an already active group or null reports nothing, and so
// does deactivating an inactive group or null.
TEST_F(Groups, OnlyRealChangesAreReportedAndFlagged)
{
    MGroup* a = addGroup("A", MGroupTrigger::manual);
    MGroup* b = addGroup("B", MGroupTrigger::manual);
    struct Step
    {
        void (MInstrument::*change)(MGroup*);
        MGroup* group;
        int reports;
    };
    const Step steps[] = {
        {&MInstrument::activateGroup, a, 1},         {&MInstrument::activateGroup, a, 0},
        {&MInstrument::activateGroup, nullptr, 0},   {&MInstrument::activateGroup, b, 1},
        {&MInstrument::deactivateGroup, a, 1},       {&MInstrument::deactivateGroup, a, 0},
        {&MInstrument::deactivateGroup, nullptr, 0},
    };
    for (const auto& step : steps)
    {
        delegate.groupReports = 0;
        (engine.*step.change)(step.group);
        EXPECT_EQ(delegate.groupReports, step.reports);
    }
    EXPECT_EQ(activeNames(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(a->settings.active, 0);
    EXPECT_EQ(b->settings.active, 1);

    delegate.groupReports = 0;
    // deactivateAllGroups clears the list and the active fields without any report.
    engine.deactivateAllGroups();
    EXPECT_EQ(delegate.groupReports, 0);
    EXPECT_FALSE(engine.isGroupActive(b));
    EXPECT_EQ(b->settings.active, 0);
    EXPECT_TRUE(activeNames().empty());
}

TEST_F(Groups, ChangeAskedForWhileABlockDispatchesAppliesAtItsEnd)
{
    MGroup* group = addGroup("M", MGroupTrigger::manual);
    // This event makes the following processEvents call the start of a block that dispatches.
    engine.queueMidiEvent(0xB0, 0, 20, 0, 0);
    engine.processEvents(0, false);

    engine.activateGroup(group); // as the editor would, from the message thread
    EXPECT_FALSE(engine.isGroupActive(group));
    EXPECT_EQ(group->settings.active, 0);
    EXPECT_EQ(delegate.groupReports, 0);

    // The call that ends the block applies the waiting activation and sends its one report.
    for (int i = 1; i < kBlock; ++i)
        engine.processEvents(i, i == kBlock - 1);
    EXPECT_TRUE(engine.isGroupActive(group));
    EXPECT_EQ(group->settings.active, 1);
    EXPECT_EQ(delegate.groupReports, 1);

    // Between blocks, and in a block without events, a change applies at once.
    engine.processEvents(0, false);
    engine.deactivateGroup(group);
    EXPECT_FALSE(engine.isGroupActive(group));
    for (int i = 1; i < kBlock; ++i)
        engine.processEvents(i, i == kBlock - 1);
    EXPECT_EQ(delegate.groupReports, 2);
}

// An editor thread toggles a manual group 2000 times and then activates it once more, while the
// main thread dispatches 500 blocks.
TEST_F(Groups, ChangesFromAnotherThreadNeverMeetTheDispatch)
{
    MGroup* group = addGroup("M", MGroupTrigger::manual);
    addGroup("Always", MGroupTrigger::always);
    neutralEvent();
    delegate.groupReports = 0;

    constexpr int kToggles = 2000;
    std::thread editor(
        [&]
        {
            for (int n = 0; n < kToggles; ++n)
            {
                engine.activateGroup(group);
                engine.deactivateGroup(group);
            }
            engine.activateGroup(group);
        });
    for (int block = 0; block < 500; ++block)
        dispatch(0x90, 60, 100);
    editor.join();

    // Every request was applied in order, once, and reported on the thread that applied it.
    EXPECT_EQ(delegate.groupReports, 2 * kToggles + 1);
    EXPECT_TRUE(engine.isGroupActive(group));
    EXPECT_EQ(group->settings.active, 1);
    const auto& active = Access::activeGroups(engine);
    EXPECT_EQ(std::count(active.begin(), active.end(), group), 1);
}

// A new group becomes current without being activated; an index of 2 (past the last group) or -1
// yields no current group, index -1, and a null getGroup.
TEST_F(Groups, CurrentGroupFollowsAddingAndSelection)
{
    EXPECT_EQ(engine.getCurrentGroupIndex(), -1);
    MGroup* first = engine.addGroup("First");
    MGroup* second = engine.addGroup("Second");
    EXPECT_EQ(engine.getCurrentGroup(), second);
    EXPECT_FALSE(engine.isGroupActive(second)); // adding does not activate
    struct Case
    {
        int index;
        MGroup* current;
        int currentIndex;
    };
    const Case cases[] = {{0, first, 0}, {1, second, 1}, {2, nullptr, -1}, {-1, nullptr, -1}};
    for (const auto& c : cases)
    {
        engine.setCurrentGroup(c.index);
        EXPECT_EQ(engine.getCurrentGroup(), c.current) << c.index;
        EXPECT_EQ(engine.getCurrentGroupIndex(), c.currentIndex) << c.index;
        EXPECT_EQ(engine.getGroup(c.index), c.current) << c.index;
    }
}
