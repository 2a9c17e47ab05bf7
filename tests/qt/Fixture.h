#pragma once
// A real main window over a settings file in a fresh folder: XDG_CONFIG_HOME
// points there before the window reads anything, so the window finds the
// settings and the drives file the test wrote, and its saves land there too.

#include <QByteArray>
#include <QKeyEvent>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "qt/Boxes_qt.h"
#include "qt/MainForm_qt.h"

namespace marlune::qt::testing {

// The default file: C:, Mb, free space, the desktop colour, lime, 500 ms.
QByteArray SettingsBytes(const char* interval = "500");

class FormFixture {
public:
    // drives: the drives file's text, or none to let the first start write it.
    explicit FormFixture(const QByteArray& settings = SettingsBytes(), const QByteArray& drives = {});
    ~FormFixture();

    MainForm& Form() { return *form_; }
    ListModel& Model(ListId id) { return form_->Model(id); }
    // The control, which exists once the window has been restored: this
    // restores it first when it has not been yet.
    ComboBox& List(ListId id);
    Boxes& Dialogs() { return boxes_; }

    QString SettingsPath() const;
    QByteArray Settings() const;
    // Dates the file far back, so that Saved() tells whether a save came since.
    void Age();
    bool Saved() const;

    // Restores the window from its minimized start and waits until it is active.
    bool ShowActive();
    // Restores the window from its minimized start, as its taskbar entry does.
    void Restore();

private:
    QTemporaryDir dir_;
    QByteArray oldConfigHome_;
    Boxes boxes_;
    std::unique_ptr<MainForm> form_;
};

// A typed character as the keyboard sends it: key code and text.
void TypeText(QWidget* widget, const QString& text);

}  // namespace marlune::qt::testing
