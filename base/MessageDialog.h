#pragma once

#include <string>

namespace marlune {

// The simple modal message box: the text (Windows-1251), one OK button, the
// application title as caption. Returns once the user has closed it.
class MessageDialog {
public:
    virtual ~MessageDialog() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace marlune
