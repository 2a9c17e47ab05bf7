// The main window's start, its place on the screen and its keyboard order.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "app/AppRules.h"
#include "app/ListModel.h"
#include "app/WindowDescription.h"
#include "qt/Application_qt.h"
#include "qt/ComboBox_qt.h"
#include "qt/QtText_qt.h"
#include "tests/qt/Fixture.h"

using namespace marlune;
using namespace marlune::qt;
using namespace marlune::qt::testing;

class StartTest : public QObject {
    Q_OBJECT
private slots:
    void startsMinimizedWithItsDescription();
    void windowIconIsTheDesktopsPicture();
    void firstRestoreCentresLaterOnesKeepThePlace();
    void tabVisitsTheControlsInDescriptionOrder();
    void listsShowTheLoadedSettings();
    void driveEntriesNameTheirMountPoints();
    void defaultsSelectTheDefaultEntries();
    void titleComesFromTheExecutable();
    void controlIsTheViewOfItsList();
};

void StartTest::startsMinimizedWithItsDescription()
{
    FormFixture f;
    MainForm& form = f.Form();
    QVERIFY(!form.isVisible());
    form.ShowAtStart();
    QVERIFY(form.isMinimized());
    QCOMPARE(form.windowTitle(), QString::fromLatin1(kWindowCaption));
    QCOMPARE(form.windowIconText(), f.Dialogs().Title());
    // The desktop's picture, drawn at build time: the gauge's green is in it.
    const QImage icon = form.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(32, 32));
    QCOMPARE(icon.pixelColor(10, 14), QColor(0x00, 0xe0, 0x00));
    QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);

    // Nothing of the controls exists before the window is first restored:
    // measuring their fonts would fill the font database for a window no one sees.
    QVERIFY(!form.HasControls());
    QVERIFY(form.findChildren<QWidget*>().isEmpty());
    QCOMPARE(form.Model(ListId::Interval).ItemIndex(), 2);  // the lists hold the settings already

    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // 96 dpi here: the description's own sizes, and no resizing.
    QCOMPARE(form.size(), QSize(kClientWidth, kClientHeight));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    f.Restore();
    QVERIFY(form.HasControls());
    QCOMPARE(form.size(), QSize(kClientWidth, kClientHeight));
    for (const auto& c : kControls) {
        auto* widget = form.findChild<QWidget*>(QString::fromLatin1(c.name));
        QVERIFY2(widget, c.name);
        QVERIFY2(widget->isVisible(), c.name);
        QCOMPARE(widget->mapTo(&form, QPoint()), QPoint(c.left, c.top));  // inside its group box
        if (c.kind == ControlKind::Label) {
            QCOMPARE(static_cast<QLabel*>(widget)->text(), ToQString(c.text));
            QCOMPARE(widget->size(), widget->sizeHint());  // as large as its text
        } else {
            QCOMPARE(widget->size(), QSize(c.width, c.height));
        }
    }
}

// A file that gives nothing back (here: empty) is replaced by the defaults,
// and every list then selects the entry the default file names. Qt selects
// the first entry put into an empty list on its own; had that stood, the
// lists would read C:, Gb, used, White on White, 1000 instead.
void StartTest::defaultsSelectTheDefaultEntries()
{
    FormFixture f{QByteArray()};
    QCOMPARE(f.Settings(), SettingsBytes());
    const struct {
        ListId list;
        int index;
    } expected[] = {{ListId::Drive, 0},       {ListId::Unit, 1},        {ListId::UsedOrFree, 1},
                    {ListId::Background, 16}, {ListId::TextColour, 15}, {ListId::Interval, 2}};
    for (const auto& e : expected)
        QCOMPARE(f.Model(e.list).ItemIndex(), e.index);
    // The controls, built later, show the same.
    for (const auto& e : expected)
        QCOMPARE(f.List(e.list).currentIndex(), e.index);
}

void StartTest::firstRestoreCentresLaterOnesKeepThePlace()
{
    FormFixture f;
    MainForm& form = f.Form();
    form.ShowAtStart();
    form.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect outer = form.frameGeometry();
    const WindowPlace place = CentredPlace(screen.width(), screen.height(), outer.width(), outer.height());
    QCOMPARE(outer.topLeft(), QPoint(place.left, place.top));

    form.move(15, 25);
    QTRY_COMPARE(form.frameGeometry().topLeft(), QPoint(15, 25));
    form.showMinimized();
    QTRY_VERIFY(form.isMinimized());
    form.showNormal();
    QTRY_VERIFY(!form.isMinimized());
    QCOMPARE(form.frameGeometry().topLeft(), QPoint(15, 25));
}

void StartTest::tabVisitsTheControlsInDescriptionOrder()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    QStringList visited;
    for (int i = 0; i < 8; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, QStringList({"Disk1", "Size1", "Style1", "Fon1", "Time1", "Color1", "Button1", "Disk1"}));
}

void StartTest::listsShowTheLoadedSettings()
{
    FormFixture f(SettingsBytes("100"));
    QCOMPARE(f.List(ListId::Drive).currentIndex(), 0);
    QCOMPARE(f.List(ListId::UsedOrFree).lineEdit()->text(), ToQString("\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE"));
    QCOMPARE(f.List(ListId::Background).currentIndex(), 16);
    QCOMPARE(f.List(ListId::Interval).currentIndex(), 4);
    QCOMPARE(f.Form().TickInterval(), 100);
}

void StartTest::driveEntriesNameTheirMountPoints()
{
    // "//" is the root too, but reads differently from C:'s "/"; F: is not mounted.
    FormFixture f(SettingsBytes(), "C: /\nD: //\nF: /no/such/mount\n");
    ComboBox& disk = f.List(ListId::Drive);
    QCOMPARE(disk.count(), 2);
    QCOMPARE(disk.itemText(1), QStringLiteral("D:"));
    QCOMPARE(disk.itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("/"));
    QCOMPARE(disk.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("//"));
    QCOMPARE(disk.toolTip(), QStringLiteral("/"));  // the selected entry's
    QTest::keyClick(&disk, Qt::Key_Down);
    QCOMPARE(disk.toolTip(), QStringLiteral("//"));
}

void StartTest::titleComesFromTheExecutable()
{
    QCOMPARE(ExecutableTitle(), ToQString(ApplicationTitle(FromQString(QCoreApplication::applicationFilePath()))));
    QCOMPARE(ExecutableTitle(), QStringLiteral("marlune_qt_tests"));
}

void StartTest::controlIsTheViewOfItsList()
{
    // A control made late shows its list as it stands, and from then on the
    // two are one: what changes the list shows in the control, and a choice
    // in the control is the list's selection, which the tick reads.
    const std::string free = "\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE";
    ListModel model{{"C:", free}, "C:"};
    model.SetItemIndex(1);
    int chosen = 0;
    {
        ComboBox list(nullptr, model, [&chosen] { ++chosen; });
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.itemText(1), ToQString(free));
        QCOMPARE(list.currentIndex(), 1);
        QCOMPARE(list.lineEdit()->text(), ToQString(free));
        // Not the list the user is in: it reads plainly, from its first
        // letter, and the list holds that.
        QVERIFY(!list.lineEdit()->hasSelectedText());
        QCOMPARE(list.lineEdit()->cursorPosition(), 0);
        QCOMPARE(model.Edit(), (EditState{free, 0, 0}));

        model.Append("E:");
        QCOMPARE(list.itemText(2), QStringLiteral("E:"));
        QCOMPARE(list.currentIndex(), 1);
        model.SetItemIndex(2);
        QCOMPARE(list.currentIndex(), 2);
        QCOMPARE(list.lineEdit()->text(), QStringLiteral("E:"));
        model.SetItemIndex(-1);
        QCOMPARE(list.currentIndex(), -1);
        QCOMPARE(list.lineEdit()->text(), QStringLiteral("E:"));  // the text stays as it was

        // The caret the user moves is the list's, where the rules start from.
        list.lineEdit()->setCursorPosition(1);
        QCOMPARE(model.Edit(), (EditState{"E:", 1, 0}));
        // A click on an entry of the opened list: Qt selects it, then it is chosen.
        list.setCurrentIndex(0);
        emit list.activated(0);
        QCOMPARE(model.ItemIndex(), 0);
        QCOMPARE(model.Edit(), (EditState{"C:", 0, 2}));
        QCOMPARE(chosen, 1);
    }
    // The list outlives its control and no longer tells it anything.
    model.Append("F:");
    QCOMPARE(model.Count(), 4);
}

void StartTest::windowIconIsTheDesktopsPicture()
{
    // The compiled pixels and the installed 32 px PNG come from one picture:
    // the window shows what the desktop's launcher shows, pixel for pixel.
    // Both are compared premultiplied, as a pixmap keeps its pixels, so that
    // the soft edges' rounding back to straight alpha does not count.
    FormFixture f;
    const QImage png =
        QImage(QStringLiteral(MARLUNE_DESKTOP_PNG_32)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVERIFY(!png.isNull());
    const QIcon icon = f.Form().windowIcon();
    QVERIFY(!icon.isNull());
    const QImage shown = icon.pixmap(png.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(shown.size(), png.size());
    for (int y = 0; y < png.height(); ++y)
        for (int x = 0; x < png.width(); ++x)
            QCOMPARE(QString::number(shown.pixel(x, y), 16), QString::number(png.pixel(x, y), 16));
}

#include "start_test.moc"

int RunStartTest(int argc, char** argv)
{
    StartTest test;
    return QTest::qExec(&test, argc, argv);
}
