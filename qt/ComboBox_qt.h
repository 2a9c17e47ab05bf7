#pragma once
// A real editable QComboBox as one of the program's lists. The widget itself
// holds the entries and the selection; every key that would change its text
// goes through the shared completion rules instead of Qt's own, and paste,
// cut, undo and drops are refused, so the edit field and the selection stay
// in step as the rules keep them.

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

#include "base/ComboList.h"

namespace marlune::qt {

class ComboBox final : public QComboBox, public ComboList {
public:
    // onSelect runs for each user choice and must not throw.
    ComboBox(QWidget* parent, std::function<void()> onSelect);

    std::int32_t Count() const override;
    std::string Item(std::int32_t index) const override;
    void Append(const std::string& text) override;
    std::int32_t ItemIndex() const override;
    void SetItemIndex(std::int32_t index) override;
    EditState Edit() const override;
    void SetEdit(const EditState& edit) override;

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HandleKey(QKeyEvent* event);
    void ToEditField(QKeyEvent* event);
    bool PopupKey(QKeyEvent* event);
    void Step(int delta);
    void Type(const QString& text);
    void Chosen(int index);
    void Select() { if (onSelect_) onSelect_(); }
    void SyncPopupRow();

    std::function<void()> onSelect_;
    bool forwarding_ = false;
    // The entries' texts in Windows-1251, converted once: every tick reads the
    // drive list's selected text. Any change of the list's model drops them.
    mutable std::vector<std::string> texts_;
    mutable bool textsValid_ = false;
};

}  // namespace marlune::qt
