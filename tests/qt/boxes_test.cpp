// The message box and the error box as the user meets them: opened by the
// real button or a real failure, looked at and closed from a timer. A tick
// that fails shows one box at a time, and the ticks go on meanwhile.
#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QMenu>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <stdexcept>

#include "app/AppRules.h"
#include "base/UniqueResource.h"
#include "qt/QtText_qt.h"
#include "tests/qt/Fixture.h"

using namespace marlune;
using namespace marlune::qt;
using namespace marlune::qt::testing;

namespace {

// A copy of what the box showed, since the box is gone by the time the test checks it. The
// starting values of seen and mainOnTop make the checks fail if no box was ever looked at.
struct SeenBox {
    bool seen = false;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool mainOnTop = true;
};

// Looks at the box once it is open, then closes it with its OK button;
// whileOpen runs before the close.
void WatchBox(SeenBox& seen, QWidget& main, std::function<void()> whileOpen = {})
{
    // Has to be queued before the box opens: the call that opens it does not return until the box
    // is closed, and the timer fires inside the box's own event loop. seen and main are held by
    // reference and must outlive that.
    QTimer::singleShot(0, [&seen, &main, whileOpen] {
        QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()));
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        seen.seen = true;
        seen.caption = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        // The shortcut mark is taken out, so "&OK" and "OK" compare alike.
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text().remove(u'&');
        seen.mainOnTop = main.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
        if (whileOpen)
            whileOpen();
        // Return presses the box's default button, which lets the blocked call in the test go on.
        QTest::keyClick(box, Qt::Key_Return);
    });
}

}  // namespace

class BoxesTest : public QObject {
    Q_OBJECT
private slots:
    void aboutShowsTheMessageBox();
    void failedSaveIsReported();
    void escapedErrorShowsTheErrorBox();
    void startAtLoginItemShowsTheEntryAndTurnsItOnAndOff();
    void failingTicksShowOneBoxAtATimeAndTickingGoesOn();
};

void BoxesTest::aboutShowsTheMessageBox()
{
    FormFixture f(SettingsBytes("100"));
    QVERIFY(f.ShowActive());
    // Checked first, so that a missing flag while the box is open means the box took it away.
    QVERIFY(f.Form().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    const int ticksBefore = f.Form().Ticks();
    int ticksWhileOpen = 0;
    SeenBox seen;
    WatchBox(seen, f.Form(), [&] {
        const int atOpen = f.Form().Ticks();
        QTest::qWait(450);  // ticks every 100 ms meanwhile
        // About four ticks fit into 450 ms at 100 ms each. The check below asks for two, which
        // leaves room for a slow machine.
        ticksWhileOpen = f.Form().Ticks() - atOpen;
    });
    // Returns only after the watcher has closed the box, so the record is complete on the next
    // line.
    QTest::mouseClick(&f.Form().AboutButton(), Qt::LeftButton);

    QVERIFY(seen.seen);
    QCOMPARE(seen.caption, QStringLiteral("Marlune"));
    QVERIFY2(seen.text.startsWith(QStringLiteral("Marlune  v") + QString::fromLatin1(kVersion)), qPrintable(seen.text));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QVERIFY(!seen.mainOnTop);
    QVERIFY2(ticksWhileOpen >= 2, qPrintable(QString::number(ticksWhileOpen)));
    QVERIFY(f.Form().Ticks() > ticksBefore);
    QVERIFY(f.Form().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

void BoxesTest::failedSaveIsReported()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    // A folder where the file should be: the save cannot read it.
    QFile::remove(f.SettingsPath());
    QVERIFY(QDir().mkpath(f.SettingsPath()));
    SeenBox seen;
    WatchBox(seen, f.Form());
    // Moves from Mb at index 1 to index 0, and that choice starts the save that fails.
    QTest::keyClick(&f.List(ListId::Unit), Qt::Key_Up);

    QVERIFY(seen.seen);
    QCOMPARE(
        seen.text,
        ToQString(
            "\xCD\xE5\xEC\xEE\xE3\xF3 \xF1\xEE\xF5\xF0\xE0\xED\xE8\xF2\xFC \xE8\xE7\xEC\xE5\xED\xE5\xED\xE8\xFF!"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QCOMPARE(f.List(ListId::Unit).currentIndex(), 0);  // the choice itself stands
}

void BoxesTest::escapedErrorShowsTheErrorBox()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    SeenBox seen;
    WatchBox(seen, f.Form());
    f.Dialogs().ShowException(std::make_exception_ptr(std::runtime_error("I/O error 32")));

    QVERIFY(seen.seen);
    QCOMPARE(seen.caption, QStringLiteral("Marlune"));
    QCOMPARE(seen.text, QStringLiteral("I/O error 32."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QVERIFY(!seen.mainOnTop);
    QVERIFY(f.Form().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
}

// The window's menu, as the menu key opens it in `widget`, with the item's
// mnemonic typed; whether "Start at login" was there and checked.
struct SeenItem {
    bool seen = false, checked = false;
};
SeenItem ChooseStartAtLogin(QWidget* widget)
{
    SeenItem item;
    QTimer::singleShot(0, [&item] {
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Start at &login"))
                item = {true, a->isChecked()};
        QTest::keyClick(menu, Qt::Key_L);
    });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(widget, &event);
    return item;
}

void BoxesTest::startAtLoginItemShowsTheEntryAndTurnsItOnAndOff()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    const QString entry = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/marlune.desktop");
    // The menu key in the window itself: on.
    SeenItem item = ChooseStartAtLogin(&f.Form());
    QVERIFY(item.seen);
    QVERIFY(!item.checked);
    QVERIFY(QFile::exists(entry));
    // Removed behind its back, from the About button: off as the menu opens, then on.
    QVERIFY(QFile::remove(entry));
    item = ChooseStartAtLogin(&f.Form().AboutButton());
    QVERIFY(item.seen);
    QVERIFY(!item.checked);
    QVERIFY(QFile::exists(entry));
    item = ChooseStartAtLogin(&f.Form().AboutButton());
    QVERIFY(item.checked);
    QVERIFY(!QFile::exists(entry));
}

void BoxesTest::failingTicksShowOneBoxAtATimeAndTickingGoesOn()
{
    // No X server for the overlay to reach: every tick fails.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    const ScopeExit restore([&display] { qputenv("DISPLAY", display); });
    FormFixture f(SettingsBytes("100"));
    // The boxes open from queued calls, whenever a loop runs: a timer looks
    // for each one from inside its own loop, and closes it.
    QStringList texts;
    int mostOpen = 0, ticksWhileOpen = 0;
    bool critical = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || texts.size() == 2)
            return;
        texts << box->text();
        critical = critical && box->icon() == QMessageBox::Critical;
        const int atOpen = f.Form().Ticks();
        QTest::qWait(450);  // failing ticks every 100 ms meanwhile
        ticksWhileOpen = f.Form().Ticks() - atOpen;
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            open += qobject_cast<QMessageBox*>(w) != nullptr && w->isVisible();
        mostOpen = std::max(mostOpen, open);
        QTest::keyClick(box, Qt::Key_Return);
    });
    watch.start(10);
    // Once the first box is closed, the next failure shows one again.
    QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 2, 10000);
    watch.stop();
    QCOMPARE(texts, QStringList(2, QStringLiteral("Canvas does not allow drawing.")));
    QVERIFY(critical);
    QCOMPARE(mostOpen, 1);
    QVERIFY2(ticksWhileOpen >= 2, qPrintable(QString::number(ticksWhileOpen)));
}

#include "boxes_test.moc"

// qExec runs the private slots as tests and returns a value other than zero when one fails.
int RunBoxesTest(int argc, char** argv)
{
    BoxesTest test;
    return QTest::qExec(&test, argc, argv);
}
