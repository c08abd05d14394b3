// The editor's instrument and group menus and its instrument file and folder choosers, answered
// through the test's dialogs.

#include "plugin/PluginTestSupport.h"
#include "support/FakeDialogs.h"
#include "support/WidgetTestSupport.h"

#include "editor/CKJXGUI.h"
#include "engine/MGroup.h"
#include "plugin/CKJX.h"
#include "plugin/InstrumentFolders.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using plugintest::FixtureInstrument;

// One menu item as the test reads it.
struct Item
{
    int id;
    juce::String text;
    bool ticked;
    bool enabled;

    bool operator==(const Item& other) const
    {
        return id == other.id && text == other.text && ticked == other.ticked && enabled == other.enabled;
    }
};

std::ostream& operator<<(std::ostream& out, const Item& item)
{
    return out << "{" << item.id << ", \"" << item.text << "\"" << (item.ticked ? ", ticked" : "") << "}";
}

std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        items.push_back(
            {it.getItem().itemID, it.getItem().text, it.getItem().isTicked, it.getItem().isEnabled});
    return items;
}

class MenusTest : public plugintest::InstrumentFolderTest
{
protected:
    // Lists the search path and opens the editor once the first instrument has loaded.
    void open(const juce::String& searchPath)
    {
        ASSERT_TRUE(plugintest::storeInstrumentFolders(searchPath));
        processor = std::make_unique<CKJX>(std::make_unique<FakeDialogs>(log));
        ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
        editor.reset(dynamic_cast<CKJXGUI*>(processor->createEditor()));
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // The menu the editor showed last; fails the test when it showed none.
    DialogLog::Entry& lastMenu()
    {
        auto* menu = log->last(DialogLog::Kind::menu);
        EXPECT_NE(menu, nullptr);
        static DialogLog::Entry none{};
        return menu != nullptr ? *menu : none;
    }

    static juce::File pluginFolder() { return juce::File(getPluginFilePath()).getParentDirectory(); }

    std::shared_ptr<DialogLog> log = std::make_shared<DialogLog>();
    std::unique_ptr<CKJX> processor;
    std::unique_ptr<CKJXGUI> editor;
};

TEST_F(MenusTest, InstrumentsOfSeveralFoldersGetASubMenuEach)
{
    write("Inst/Brass/a.zuq", titled("Trumpet"));
    write("Inst/Brass/b.zuq", titled("Horn"));
    write("Inst/Keys.old/c.zuq", titled("Organ"));
    open(folderPath("Inst"));
    editor->showInstrumentMenu();

    auto& menu = lastMenu();
    juce::PopupMenu::MenuItemIterator folders(menu.menu);
    ASSERT_TRUE(folders.next());
    EXPECT_EQ(folders.getItem().text, "Brass");
    ASSERT_NE(folders.getItem().subMenu, nullptr);
    EXPECT_EQ(itemsOf(*folders.getItem().subMenu),
              (std::vector<Item>{{1, "Trumpet", true, true}, {2, "Horn", false, true}}));
    ASSERT_TRUE(folders.next());
    EXPECT_EQ(folders.getItem().text, "Keys"); // the folder's name without its extension
    EXPECT_EQ(itemsOf(*folders.getItem().subMenu), (std::vector<Item>{{3, "Organ", false, true}}));
    EXPECT_FALSE(folders.next());

    menu.menuDone(3);
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    EXPECT_EQ(processor->getLoadedInstrumentIndex(), 2);
    EXPECT_EQ(processor->getLoadedInstrumentPath(), folderPath("Inst/Keys.old/c.zuq"));
}

// The file system tells apart names that differ in letter case: so does the menu's tick.
TEST_F(MenusTest, InstrumentsOfOneFolderGetAFlatMenu)
{
    write("Inst/piano.zuq", titled("Piano"));
    write("Inst/strings.zuq", titled(""));
    FixtureInstrument unlisted = titled("Other Piano");
    unlisted.vendor.clear(); // loads, but is not listed
    const auto otherCase = write("Inst/PIANO.zuq", unlisted);
    open(folderPath("Inst"));

    editor->showInstrumentMenu();
    EXPECT_EQ(itemsOf(lastMenu().menu), (std::vector<Item>{{1, "Piano", true, true}, {2, "", false, true}}));
    lastMenu().menuDone(0); // dismissed
    lastMenu().menuDone(2); // the untitled one
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    EXPECT_EQ(processor->getLoadedInstrumentIndex(), 1);

    processor->loadInstrument(-1, otherCase, {}, false);
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    EXPECT_EQ(processor->getLoadedInstrumentPath(), otherCase);
    EXPECT_EQ(processor->getLoadedInstrumentIndex(), -1); // not taken for the list's piano.zuq
    editor->showInstrumentMenu();
    EXPECT_EQ(itemsOf(lastMenu().menu), (std::vector<Item>{{1, "Piano", false, true}, {2, "", false, true}}));
}

TEST_F(MenusTest, AnEmptyListShowsNoMenu)
{
    open(folderPath("Nothing"));
    editor->showInstrumentMenu();
    EXPECT_EQ(log->count(DialogLog::Kind::menu), 0);
}

TEST_F(MenusTest, GroupMenuSelectsAGroupThatThenPlaysAlone)
{
    FixtureInstrument fixture = titled("Groups");
    fixture.groups = 3;
    fixture.layoutXml = "<Player><Label 2='2'/><Label 2='3'/></Player>";
    write("Inst/groups.zuq", fixture);
    open(folderPath("Inst"));
    auto& engine = processor->instrument;
    engine.activateGroup(engine.getGroup(2));

    editor->showGroupMenu();
    EXPECT_EQ(itemsOf(lastMenu().menu),
              (std::vector<Item>{
                  {1, "Group 1", true, true}, {2, "Group 2", false, true}, {3, "Group 3", false, true}}));
    lastMenu().menuDone(2);
    EXPECT_EQ(engine.getCurrentGroupIndex(), 1);
    EXPECT_EQ(MInstrumentTestAccess::activeGroups(engine), std::vector<MGroup*>{engine.getGroup(1)});
    ASSERT_TRUE(editor->refreshAll());
    EXPECT_EQ(editor->getPlayerPanel().labels[0]->getText(), "Group 2");
    EXPECT_EQ(editor->getPlayerPanel().labels[1]->getText(), "Group 2 ");

    // Out of range: nothing.
    editor->selectGroup(3);
    editor->selectGroup(-1);
    EXPECT_EQ(engine.getCurrentGroupIndex(), 1);
}

// What happens while a menu is open, before the user answers it.
enum class Meanwhile
{
    nothing,
    load,                // another control loads another instrument
    programChange,       // the host changes the program to another instrument
    stateRecall,         // the host recalls a session that holds another instrument
    sameInstrumentState, // the host recalls a state of the instrument loaded
    listRebuilt,         // the instrument list is built again
};

// Menus answer later. A choice made after the instrument the menu was built for stopped being
// the loaded one is dropped: it would land on whatever stands at its index in the new one.
TEST_F(MenusTest, AChoiceIsDroppedWhenTheInstrumentChangedWhileItsMenuWasOpen)
{
    FixtureInstrument fixture = titled("A");
    fixture.groups = 3;
    write("Inst/a.zuq", fixture);
    fixture.title = "B";
    const auto pathB = write("Inst/b.zuq", fixture);
    fixture.title = "C";
    const auto pathC = write("Inst/c.zuq", fixture);
    const auto pathA = folderPath("Inst/a.zuq");
    open(folderPath("Inst"));
    juce::MemoryBlock stateOfA, stateOfC;
    processor->getStateInformation(stateOfA);
    processor->setCurrentProgram(2);
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    processor->getStateInformation(stateOfC);

    struct Case
    {
        const char* what;
        Meanwhile meanwhile;
        bool applies;
    };
    const Case cases[] = {
        {"nothing", Meanwhile::nothing, true},
        {"another load", Meanwhile::load, false},
        {"a program change", Meanwhile::programChange, false},
        {"another session recalled", Meanwhile::stateRecall, false},
        {"a state of the same instrument recalled", Meanwhile::sameInstrumentState, true},
        {"the list built again", Meanwhile::listRebuilt, false},
    };
    for (const bool groupMenu : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(groupMenu ? "group menu, " : "instrument menu, ") + c.what);
            editor.reset();
            open(folderPath("Inst"));
            ASSERT_EQ(processor->getLoadedInstrumentPath(), pathA);
            auto& engine = processor->instrument;
            if (groupMenu)
                editor->showGroupMenu();
            else
                editor->showInstrumentMenu();
            const auto answer = lastMenu().menuDone;
            ASSERT_TRUE(answer);

            switch (c.meanwhile)
            {
            case Meanwhile::nothing:
                break;
            case Meanwhile::load:
                processor->loadInstrument(-1, pathC, {}, false);
                break;
            case Meanwhile::programChange:
                processor->setCurrentProgram(2);
                break;
            case Meanwhile::stateRecall:
                processor->setStateInformation(stateOfC.getData(), static_cast<int>(stateOfC.getSize()));
                break;
            case Meanwhile::sameInstrumentState:
                processor->setStateInformation(stateOfA.getData(), static_cast<int>(stateOfA.getSize()));
                break;
            case Meanwhile::listRebuilt:
                processor->buildInstrumentList(folderPath("Inst"));
                break;
            }
            ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
            const auto loadedBefore = processor->getLoadedInstrumentPath();
            const int groupBefore = engine.getCurrentGroupIndex();
            ASSERT_NE(groupBefore, 2);

            answer(groupMenu ? 3 : 2); // the third group, or instrument B
            ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
            if (groupMenu)
            {
                EXPECT_EQ(engine.getCurrentGroupIndex(), c.applies ? 2 : groupBefore);
                EXPECT_EQ(processor->getLoadedInstrumentPath(), loadedBefore);
            }
            else
                EXPECT_EQ(processor->getLoadedInstrumentPath(), c.applies ? pathB : loadedBefore);
        }
}

// The choosers' start folder depends on a folder beside the test program, which one of these
// tests creates: the build runs them one at a time (resource lock "module_folder").
class ChooserStartTest : public MenusTest
{
};

TEST_F(ChooserStartTest, OpenInstrumentRemembersItsFolderAndLoadInstrumentStartsBesideThePlugin)
{
    write("Inst/a.zuq", titled("A"));
    const auto elsewhere = write("Elsewhere/x.zuq", titled("X"));
    open(folderPath("Inst"));
    auto& title = *editor->getPlayerPanel().labels[0];
    const auto doubleClick = [&] { editor->mouseDoubleClick(testsupport::mouseEvent(title, {2.0f, 2.0f})); };

    // The first time it starts beside the plug-in; a cancel changes nothing.
    doubleClick();
    auto* chooser = log->last(DialogLog::Kind::file);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->title, "Open Instrument");
    EXPECT_EQ(chooser->patterns, "*.zuq");
    EXPECT_EQ(chooser->start, pluginFolder());
    chooser->fileDone(juce::File());
    EXPECT_FALSE(processor->getSettings().containsKey("load instrument"));

    doubleClick();
    log->last(DialogLog::Kind::file)->fileDone(juce::File(elsewhere));
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    EXPECT_EQ(processor->getLoadedInstrumentPath(), elsewhere);
    EXPECT_EQ(processor->getSettings().getValue("load instrument"), folderPath("Elsewhere"));
    doubleClick();
    EXPECT_EQ(log->last(DialogLog::Kind::file)->start, juce::File(folderPath("Elsewhere")));

    // "Load Instrument" always starts beside the plug-in and leaves the remembered folder.
    const auto inst = folderPath("Inst/a.zuq");
    editor->browseForInstrument();
    chooser = log->last(DialogLog::Kind::file);
    EXPECT_EQ(chooser->title, "Load Instrument");
    EXPECT_EQ(chooser->patterns, "*.zuq");
    EXPECT_EQ(chooser->start, pluginFolder());
    chooser->fileDone(juce::File(inst));
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
    EXPECT_EQ(processor->getLoadedInstrumentPath(), inst);
    EXPECT_EQ(processor->getSettings().getValue("load instrument"), folderPath("Elsewhere"));

    // Only a title label opens a chooser on a double click.
    const int choosers = log->count(DialogLog::Kind::file);
    editor->mouseDoubleClick(testsupport::mouseEvent(*editor, {2.0f, 2.0f}));
    EXPECT_EQ(log->count(DialogLog::Kind::file), choosers);
}

// With the plug-in's own instrument folder in place beside it, both choosers start there, not
// in the folder that holds the plug-in's module.
TEST_F(ChooserStartTest, ChoosersStartInThePluginsInstrumentFolderWhenItExists)
{
    write("Inst/a.zuq", titled("A"));
    open(folderPath("Inst"));
    const juce::File instruments(defaultInstrumentFolder(getPluginFilePath()));
    ASSERT_FALSE(instruments.exists());
    ASSERT_TRUE(instruments.createDirectory());
    const auto removeAfter = std::unique_ptr<const juce::File, void (*)(const juce::File*)>(
        &instruments, [](const juce::File* folder) { folder->deleteRecursively(); });

    editor->browseForInstrument();
    EXPECT_EQ(log->last(DialogLog::Kind::file)->start, instruments);
    editor->mouseDoubleClick(testsupport::mouseEvent(*editor->getPlayerPanel().labels[0], {2.0f, 2.0f}));
    EXPECT_EQ(log->last(DialogLog::Kind::file)->start, instruments);
}

// What the user does on the panel's labels, as the framework reports it, and the title click's
// timer running out.
enum class Step
{
    titleClick,       // a press on the title label
    titleSecondClick, // the press of a double click's second click
    titleDoubleClick, // the double click, reported when the second click is released
    groupClick,
    clickTimeUp,
};

struct ClickCase
{
    const char* what;
    std::vector<Step> steps;
    // The menus (by their first item) and choosers (by their title) that came up, in order.
    std::vector<juce::String> shown;
    bool stillWaiting;
};

// A double click's first click must not open the instrument menu, or the menu takes the second
// click and "Open Instrument" can never be reached.
TEST_F(MenusTest, ATitleClickWaitsForTheDoubleClickTimeBeforeItsMenuOpens)
{
    FixtureInstrument fixture = titled("Piano");
    fixture.groups = 2;
    write("Inst/piano.zuq", fixture);
    open(folderPath("Inst"));

    using S = Step;
    const ClickCase cases[] = {
        {"a single click", {S::titleClick}, {}, true},
        {"a single click after the double-click time", {S::titleClick, S::clickTimeUp}, {"Piano"}, false},
        {"a double click",
         {S::titleClick, S::titleSecondClick, S::titleDoubleClick},
         {"Open Instrument"},
         false},
        {"a double click reported without its second press",
         {S::titleClick, S::titleDoubleClick},
         {"Open Instrument"},
         false},
        {"a click after a double click",
         {S::titleClick, S::titleSecondClick, S::titleDoubleClick, S::titleClick, S::clickTimeUp},
         {"Open Instrument", "Piano"},
         false},
        {"a click on the group label", {S::groupClick}, {"Group 1"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        editor.reset(dynamic_cast<CKJXGUI*>(processor->createEditor()));
        log->entries.clear();
        auto& title = *editor->getPlayerPanel().labels[0];
        auto& group = *editor->getPlayerPanel().labels[1];
        const juce::Point<float> at(2.0f, 2.0f);
        for (const auto step : c.steps)
        {
            switch (step)
            {
            case S::titleClick:
                editor->mouseDown(testsupport::mouseEvent(title, at));
                break;
            case S::titleSecondClick:
                editor->mouseDown(testsupport::mouseEvent(title, at, at, 2));
                break;
            case S::titleDoubleClick:
                editor->mouseDoubleClick(testsupport::mouseEvent(title, at, at, 2));
                break;
            case S::groupClick:
                editor->mouseDown(testsupport::mouseEvent(group, at));
                break;
            case S::clickTimeUp:
                editor->timerCallback(CKJXGUI::kTitleClickTimerId);
                break;
            }
        }

        std::vector<juce::String> shown;
        for (const auto& entry : log->entries)
            shown.push_back(entry.kind == DialogLog::Kind::menu ? itemsOf(entry.menu).front().text
                                                                : entry.title);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(editor->isTimerRunning(CKJXGUI::kTitleClickTimerId), c.stillWaiting);
    }
}

TEST_F(MenusTest, AChosenFolderReplacesTheWholeSearchPath)
{
    write("One/a.zuq", titled("A"));
    write("Two/b.zuq", titled("B"));
    write("Three/c.zuq", titled("C"));
    open(folderPath("One"));
    processor->buildInstrumentList(folderPath("One") + ";" + folderPath("Two"));
    ASSERT_EQ(processor->getNumPrograms(), 2);

    editor->chooseInstrumentFolder();
    log->last(DialogLog::Kind::folder)->fileDone(juce::File(folderPath("Gone")));
    EXPECT_EQ(processor->getNumPrograms(), 2);
    editor->chooseInstrumentFolder();
    log->last(DialogLog::Kind::folder)->fileDone(juce::File(folderPath("Three")));
    EXPECT_EQ(processor->getInstrumentFolders(), folderPath("Three"));
    EXPECT_EQ(processor->getNumPrograms(), 1);
    ASSERT_TRUE(plugintest::waitUntilIdle(*processor));
}

} // namespace
