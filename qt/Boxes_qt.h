#pragma once
// The message box and the error box: one OK button, the application title as
// caption. While one is open the main window steps down from always-on-top,
// so the box shows above it; the timer keeps ticking in the box's own loop.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <string>

#include "base/MessageDialog.h"

namespace marlune::qt {

class Boxes final : public MessageDialog {
public:
    explicit Boxes(QString title);

    void SetMainWindow(QWidget* main) { main_ = main; }
    const QString& Title() const noexcept { return title_; }

    // Text in Windows-1251.
    void ShowMessage(const std::string& text) override;
    void ShowException(std::exception_ptr error);
    void ShowError(const QString& text) { Modal(text, QMessageBox::Critical); }

private:
    void Modal(const QString& text, QMessageBox::Icon icon);

    QString title_;
    QPointer<QWidget> main_;
    int depth_ = 0;
};

}  // namespace marlune::qt
