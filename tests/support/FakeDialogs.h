#pragma once

#include "plugin/CDialogs.h"

#include <memory>
#include <vector>

// Dialogs answered by the test in the user's place. Every question and message is recorded
// in a log the test keeps (it outlives the processor that owns the dialogs); a question's
// callback waits in the log until the test answers it.
struct DialogLog
{
    enum class Kind
    {
        folder,
        file,
        message,
        menu,
        webPage,
    };

    struct Entry
    {
        Kind kind;
        juce::String title; // the message text and the web address go to `text`
        juce::String text;
        juce::File start;
        juce::String patterns;
        juce::PopupMenu menu;
        CDialogs::FileCallback fileDone;
        CDialogs::MenuCallback menuDone;
    };

    int count(Kind kind) const
    {
        int n = 0;
        for (const auto& entry : entries)
            n += entry.kind == kind ? 1 : 0;
        return n;
    }
    // The newest entry of that kind, or null.
    Entry* last(Kind kind)
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }

    std::vector<Entry> entries;
    // What canReachUser answers: false plays a host without a display.
    bool userReachable = true;
};

class FakeDialogs final : public CDialogs
{
public:
    explicit FakeDialogs(std::shared_ptr<DialogLog> dialogLog) : log(std::move(dialogLog)) {}

    bool canReachUser() const override { return log->userReachable; }

    void chooseFolder(const juce::String& title, const juce::File& start, FileCallback done) override
    {
        log->entries.push_back({DialogLog::Kind::folder, title, {}, start, {}, {}, std::move(done), {}});
    }
    void chooseFile(const juce::String& title, const juce::File& start, const juce::String& patterns,
                    FileCallback done) override
    {
        log->entries.push_back({DialogLog::Kind::file, title, {}, start, patterns, {}, std::move(done), {}});
    }
    void showMessage(const juce::String& title, const juce::String& text) override
    {
        log->entries.push_back({DialogLog::Kind::message, title, text, {}, {}, {}, {}, {}});
    }
    void showMenu(const juce::PopupMenu& menu, juce::Component&, MenuCallback done) override
    {
        log->entries.push_back({DialogLog::Kind::menu, {}, {}, {}, {}, menu, {}, std::move(done)});
    }

    void openWebPage(const juce::URL& address) override
    {
        log->entries.push_back({DialogLog::Kind::webPage, {}, address.toString(true), {}, {}, {}, {}, {}});
    }

private:
    std::shared_ptr<DialogLog> log;
};
