#pragma once
// What the keys do to a list's edit field and selection. Both front ends feed
// their key presses through these functions, so the completion rules exist once.

#include <cstdint>

#include "base/ComboList.h"

namespace marlune {

struct KeyOutcome {
    std::int32_t itemIndex = -1;  // the selection afterwards
    EditState edit;               // what the edit field shows afterwards
    bool raiseSelect = false;     // whether the list's OnSelect handler runs
};

// A typed character other than Backspace, Tab or Esc: completes to the first
// entry that begins with the typed text (case-insensitive), or takes the
// character as typed and leaves nothing selected.
KeyOutcome TypeCharacter(const ComboList& list, char typed);

// Deletes the highlighted text or the character before the caret; afterwards
// nothing is selected unless the field was empty.
KeyOutcome Backspace(const ComboList& list);

// Forward delete, the mirror of Backspace.
KeyOutcome DeleteForward(const ComboList& list);

// One arrow step (+1 down, -1 up). From no selection either step picks the
// first entry; at either end the step does nothing.
KeyOutcome ArrowStep(const ComboList& list, int delta);

// Makes the list show the outcome. Returns whether OnSelect must be raised.
bool ApplyKeyOutcome(ComboList& list, const KeyOutcome& outcome);

}  // namespace marlune
