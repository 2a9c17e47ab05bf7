/*
 * Builds the window that the Qt tests work on and gives them ways to drive and inspect it. The
 * constructor prepares the environment and the files and creates the window last. Age and Saved
 * work as a pair through the settings file's modification time, while List, Restore and ShowActive
 * bring the window out of its minimized start when a test needs its controls.
 */
#include "tests/qt/Fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace marlune::qt::testing {

QByteArray SettingsBytes(const char* interval)
{
    // The interval is the sixth line, and CR LF ends each line, the last one included.
    return QByteArray("C:\r\nMb\r\n\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE\r\nbackground\r\nLime\r\n") + interval + "\r\n";
}

FormFixture::FormFixture(const QByteArray& settings, const QByteArray& drives)
    : oldConfigHome_(qgetenv("XDG_CONFIG_HOME")), boxes_(QStringLiteral("Marlune"))
{
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    QDir(dir_.path()).mkpath(QStringLiteral("marlune"));
    QFile file(SettingsPath());
    if (file.open(QIODevice::WriteOnly))
        file.write(settings);
    file.close();
    if (!drives.isEmpty()) {
        QFile map(dir_.path() + QStringLiteral("/marlune/drives"));
        if (map.open(QIODevice::WriteOnly))
            map.write(drives);
    }
    form_ = std::make_unique<MainForm>(boxes_);
}

FormFixture::~FormFixture()
{
    // The window goes while XDG_CONFIG_HOME still names the temporary folder, so nothing it does
    // on its way out reaches the user's own settings.
    form_.reset();
    qputenv("XDG_CONFIG_HOME", oldConfigHome_);
}

QString FormFixture::SettingsPath() const { return dir_.path() + QStringLiteral("/marlune/Marlune.log"); }

QByteArray FormFixture::Settings() const
{
    QFile file(SettingsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void FormFixture::Age()
{
    const struct timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    ::utimensat(AT_FDCWD, SettingsPath().toLocal8Bit().constData(), times, 0);
}

bool FormFixture::Saved() const
{
    // Means something only after Age. A missing file counts as not saved.
    struct stat st {};
    return ::stat(SettingsPath().toLocal8Bit().constData(), &st) == 0 && st.st_mtim.tv_sec != 946684800;
}

ComboBox& FormFixture::List(ListId id)
{
    if (!form_->HasControls())
        Restore();
    return form_->List(id);
}

void FormFixture::Restore()
{
    form_->ShowAtStart();
    form_->showNormal();
}

bool FormFixture::ShowActive()
{
    Restore();
    form_->activateWindow();
    return QTest::qWaitForWindowActive(form_.get());
}

void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar ch : text) {
        // The key code is that of the capital letter while the text keeps its case: "x" goes out
        // as the X key with the text "x".
        const int key = ch.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

}  // namespace marlune::qt::testing
