// CKJXGUI: the instrument and group menus, the group selection they share with the previous
// and next group buttons, and the choosers of an instrument file or folder. Every menu and
// chooser goes through the processor's dialogs and answers later, on the message thread, to the
// editor if it still exists.

#include "CKJXGUI.h"

#include "LayoutDecoding.h"
#include "WidgetProperties.h"
#include "engine/MGroup.h"
#include "platform/EngineMutex.h"
#include "plugin/CKJX.h"
#include "plugin/InstrumentFolders.h"

#include <map>
#include <vector>

namespace
{
// The settings value that remembers the folder of the file last opened with "Open Instrument".
constexpr const char* kLoadInstrumentKey = "load instrument";
constexpr const char* kOpenInstrumentTitle = "Open Instrument";
constexpr const char* kLoadInstrumentTitle = "Load Instrument";
constexpr const char* kInstrumentPattern = "*.zuq";

// Where the instrument choosers start: the plug-in's instrument folder, or the folder that holds
// the plug-in.
juce::File pluginFolder()
{
    const auto path = getPluginFilePath();
    if (!juce::File::isAbsolutePath(path))
        return {};
    // The plug-in's own instrument folder lies beside it; a VST3 bundle counts as one file, so
    // a chooser never opens inside the bundle.
    const juce::File instruments(defaultInstrumentFolder(path));
    return instruments.isDirectory() ? instruments : instruments.getParentDirectory();
}

// The menu item of list entry `index`: ticked when it is the loaded instrument. Paths compare
// as the file system compares them.
void addInstrumentItem(juce::PopupMenu& menu, int itemId, const juce::File& file, const juce::String& title,
                       const juce::String& loadedPath)
{
    menu.addItem(itemId, title, true, file.getFullPathName() == loadedPath);
}
} // namespace

// One flat menu when every instrument lies in one folder, else a sub-menu per folder in the
// order the list first reaches it, named after the folder without its extension. An item's id
// is one more than the first list index of its file. A choice made after the list was rebuilt
// or another instrument loaded is dropped: it would land on whatever stands at its index now.
void CKJXGUI::showInstrumentMenu()
{
    const auto generation = owner.getInstrumentGeneration();
    juce::Array<juce::File> files;
    juce::StringArray titles;
    owner.getInstrumentList(files, titles);
    const auto loaded = owner.getLoadedInstrumentPath();

    std::vector<juce::File> folders;
    std::map<juce::String, std::vector<int>> entriesOfFolder;
    for (int i = 0; i < files.size(); ++i)
    {
        const auto folder = files[i].getParentDirectory();
        auto& entries = entriesOfFolder[folder.getFullPathName()];
        if (entries.empty())
            folders.push_back(folder);
        entries.push_back(i);
    }

    juce::PopupMenu menu;
    if (folders.size() == 1)
    {
        for (int i = 0; i < files.size(); ++i)
            addInstrumentItem(menu, i + 1, files[i], titles[i], loaded);
    }
    else
    {
        for (const auto& folder : folders)
        {
            juce::PopupMenu subMenu;
            for (const int i : entriesOfFolder[folder.getFullPathName()])
                addInstrumentItem(subMenu, files.indexOf(files[i]) + 1, files[i], titles[i], loaded);
            menu.addSubMenu(folder.getFileNameWithoutExtension(), subMenu, true);
        }
    }
    if (menu.getNumItems() == 0)
        return;
    owner.getDialogs().showMenu(menu, *this,
                                [editor = juce::Component::SafePointer<CKJXGUI>(this), generation](int chosen)
                                {
                                    if (editor != nullptr && chosen != 0 &&
                                        editor->owner.getInstrumentGeneration() == generation)
                                        editor->owner.loadInstrument(chosen - 1, {}, {}, false);
                                });
}

// Nothing while a job holds the engine: its groups may be going. A choice made after another
// instrument loaded is dropped: it would select whatever group stands at its index now.
void CKJXGUI::showGroupMenu()
{
    juce::PopupMenu menu;
    std::uint64_t generation = 0;
    {
        const platform::EngineMutexTryLock guard(owner.instrument.getStructureGuard());
        if (!guard.owns())
            return;
        generation = owner.getInstrumentGeneration();
        const auto& engine = owner.instrument;
        for (int i = 0; i < engine.getNumGroups(); ++i)
        {
            const auto* group = engine.getGroup(i);
            menu.addItem(i + 1, layout::latin1Text(group->name), true, group == engine.getCurrentGroup());
        }
    }
    owner.getDialogs().showMenu(menu, *this,
                                [editor = juce::Component::SafePointer<CKJXGUI>(this), generation](int chosen)
                                {
                                    if (editor != nullptr && chosen != 0)
                                        editor->selectGroupOf(generation, chosen - 1);
                                });
}

// Checked under the guard that selectGroup takes again, so that no job begins in between.
void CKJXGUI::selectGroupOf(std::uint64_t generation, int index)
{
    const platform::EngineMutexTryLock guard(owner.instrument.getStructureGuard());
    if (guard.owns() && owner.getInstrumentGeneration() == generation)
        selectGroup(index);
}

// The group then plays alone, whatever was active before; the engine hands the change of its
// active list to the audio thread when a block is dispatching. Skipped while a job holds the
// engine.
void CKJXGUI::selectGroup(int index)
{
    auto& engine = owner.instrument;
    const platform::EngineMutexTryLock guard(engine.getStructureGuard());
    if (!guard.owns())
        return;
    auto* group = engine.getGroup(index);
    if (group == nullptr)
        return;
    engine.deactivateAllGroups();
    engine.activateGroup(group);
    engine.setCurrentGroup(index);
}

void CKJXGUI::browseForInstrument()
{
    owner.getDialogs().chooseFile(
        kLoadInstrumentTitle, pluginFolder(), kInstrumentPattern,
        [editor = juce::Component::SafePointer<CKJXGUI>(this)](const juce::File& chosen)
        {
            if (editor != nullptr && chosen != juce::File())
                editor->owner.loadInstrument(-1, chosen.getFullPathName(), {}, false);
        });
}

void CKJXGUI::chooseInstrumentFolder()
{
    owner.getDialogs().chooseFolder(
        kChooseFolderTitle, juce::File::getSpecialLocation(juce::File::userHomeDirectory),
        [editor = juce::Component::SafePointer<CKJXGUI>(this)](const juce::File& chosen)
        {
            if (editor != nullptr && chosen != juce::File() && chosen.exists())
                editor->owner.buildInstrumentList(chosen.getFullPathName());
        });
}

// Panel labels pass their clicks on to the editor. A title's first click waits for the
// double-click time (the menu would otherwise take the second click); its second click is part
// of a double click, which opens no menu.
void CKJXGUI::mouseDown(const juce::MouseEvent& event)
{
    if (event.eventComponent == nullptr)
        return;
    if (widgetprops::hasFunctionId(*event.eventComponent, widgetprops::kTitleId))
    {
        if (event.getNumberOfClicks() == 1)
            startTimer(kTitleClickTimerId, juce::MouseEvent::getDoubleClickTimeout());
        else
            stopTimer(kTitleClickTimerId);
    }
    else if (widgetprops::hasFunctionId(*event.eventComponent, widgetprops::kGroupNameId))
        showGroupMenu();
}

// "Open Instrument" starts in the folder of the file it opened last, or beside the plug-in, and
// remembers the folder of the file chosen (also when that file does not load).
void CKJXGUI::mouseDoubleClick(const juce::MouseEvent& event)
{
    if (event.eventComponent == nullptr ||
        !widgetprops::hasFunctionId(*event.eventComponent, widgetprops::kTitleId))
        return;
    stopTimer(kTitleClickTimerId);
    const auto remembered = owner.getSettings().getValue(kLoadInstrumentKey);
    const auto start = juce::File::isAbsolutePath(remembered) ? juce::File(remembered) : pluginFolder();
    owner.getDialogs().chooseFile(
        kOpenInstrumentTitle, start, kInstrumentPattern,
        [editor = juce::Component::SafePointer<CKJXGUI>(this)](const juce::File& chosen)
        {
            if (editor == nullptr || chosen == juce::File())
                return;
            editor->owner.loadInstrument(-1, chosen.getFullPathName(), {}, false);
            editor->owner.getSettings().setValue(kLoadInstrumentKey,
                                                 chosen.getParentDirectory().getFullPathName());
        });
}
