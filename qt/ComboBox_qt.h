#pragma once
// A real editable QComboBox as the view of one of the program's lists. The
// list model holds the entries, the selection and the edit field; the widget
// shows them and hands every user action to the shared completion rules,
// which work on the model. Paste, cut, undo and drops are refused, so the
// widget's text only ever changes as the model's does; the caret and the
// highlight the user moves are written back to the model at once.

#include <QComboBox>

#include <functional>

#include "app/ListModel.h"
#include "base/UniqueResource.h"

namespace marlune::qt {

class ComboBox final : public QComboBox, private ListObserver {
public:
    // Shows the model as it stands and follows it from then on; the model
    // must outlive the widget. onSelect runs for each user choice and must
    // not throw.
    ComboBox(QWidget* parent, ListModel& model, std::function<void()> onSelect);
    ~ComboBox() override;

    ListModel& Model() noexcept { return model_; }

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ListChanged(ListChange change) override;
    void Show(ListChange change);
    void Highlight(const EditState& state);
    EditState ShownEdit() const;
    void KeepShownEdit();

    void HandleKey(QKeyEvent* event);
    void ToEditField(QKeyEvent* event);
    bool PopupKey(QKeyEvent* event);
    void Step(int delta);
    void Type(const QString& text);
    void Chosen(int index);
    void Select()
    {
        if (onSelect_)
            onSelect_();
    }
    void SyncPopupRow();

    // While the widget is made to show the model, its own signals echo what
    // the model already holds; cleared however the showing ends.
    auto ShowingModel()
    {
        showing_ = true;
        return ScopeExit([this] { showing_ = false; });
    }

    ListModel& model_;
    std::function<void()> onSelect_;
    bool forwarding_ = false;
    bool showing_ = false;
    const EditState* highlight_ = nullptr;  // what Show puts in the field
};

}  // namespace marlune::qt
