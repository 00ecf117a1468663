#pragma once
// Answers the window's boxes without a person and remembers what was shown.

#include <deque>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

struct ShownBox {
    std::string kind;  // "message", "box", "confirm", "choose"
    std::string text;
    std::string caption;
    platform::IconKind icon = platform::IconKind::None;
};

class FakeDialogs : public platform::Dialogs {
public:
    void ShowMessage(const std::string& text) override { shown.push_back({"message", text, {}, {}}); }
    void ShowMessageBox(const std::string& text, const std::string& caption,
                        platform::IconKind icon) override {
        shown.push_back({"box", text, caption, icon});
    }
    bool Confirm(const std::string& text, const std::string& caption,
                 platform::IconKind icon) override {
        shown.push_back({"confirm", text, caption, icon});
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::string ChooseFile(const std::string& filter) override {
        shown.push_back({"choose", filter, {}, {}});
        return chosenFile;
    }

    // Texts of the boxes of one kind, in order.
    std::vector<std::string> Texts(const std::string& kind) const {
        std::vector<std::string> texts;
        for (const ShownBox& box : shown)
            if (box.kind == kind) texts.push_back(box.text);
        return texts;
    }

    std::deque<bool> answers;  // Confirm answers in order; No when exhausted
    std::string chosenFile;
    std::vector<ShownBox> shown;
};
