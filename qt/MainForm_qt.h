#pragma once
// The main window: the six lists, the timer, and the wiring of every event
// to its handler, each guarded so an error shows in the error box and the
// program goes on. The lists start as the core's own list models; the
// controls that show them are built from the window description when the
// window is first restored, since until then nothing of them is seen, and
// measuring their fonts would fill the toolkit's font database for nothing.

#include <QPushButton>
#include <QWidget>

#include <array>
#include <memory>

#include "app/ListModel.h"
#include "app/WindowCore.h"
#include "app/WindowDescription.h"
#include "base/Timer.h"
#include "qt/Boxes_qt.h"
#include "qt/ComboBox_qt.h"
#include "qt/TickLoop_qt.h"

namespace marlune::qt {

class MainForm final : public QWidget {
public:
    // Builds the window and its lists, starts the timer, runs the creation
    // handler, then paints the first reading at once. Nothing is shown.
    explicit MainForm(Boxes& boxes);
    ~MainForm() override;

    // Minimized, with a taskbar entry and no visible window.
    void ShowAtStart();

    // The list as the core reads and sets it, from the start on.
    ListModel& Model(ListId id) { return models_[id]; }
    // The controls exist once the window has first been restored.
    bool HasControls() const noexcept { return button_ != nullptr; }
    ComboBox& List(ListId id) { return *lists_[id]; }
    QPushButton& AboutButton() { return *button_; }
    OverlayScreen& Overlay() { return tick_->Screen(); }
    // The running timer's interval in milliseconds; -1 while it is stopped.
    int TickInterval() const { return tick_->Interval(); }
    int Ticks() const noexcept { return tick_->Ticks(); }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildControls();
    void ShowDrivePlaces();
    void Centre();

    Boxes& boxes_;
    double dpi_;
    PerList<ListModel> models_{{ListModel(Row(ListId::Drive)), ListModel(Row(ListId::Unit)),
                                ListModel(Row(ListId::UsedOrFree)), ListModel(Row(ListId::Background)),
                                ListModel(Row(ListId::TextColour)), ListModel(Row(ListId::Interval))}};
    PerList<ComboBox*> lists_{};  // their views
    QPushButton* button_ = nullptr;
    std::unique_ptr<WindowCore> core_;
    // The timer and the tick, on a thread of their own: made before the core,
    // whose timer they are. Their ticks end first, at the close and in the
    // destructor, before the controls and the core go; the loop goes after
    // them, before the lists it observes.
    std::unique_ptr<TickLoop> tick_;

    bool placed_ = false;
};

}  // namespace marlune::qt
