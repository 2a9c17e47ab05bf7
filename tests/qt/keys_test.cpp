// Keys and clicks sent to the real combo boxes of a real main window: what
// the edit field and the selection show afterwards, and whether the choice
// reached the settings file.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "qt/QtText_qt.h"
#include "tests/qt/Fixture.h"

using namespace marlune;
using namespace marlune::qt;
using namespace marlune::qt::testing;

Q_DECLARE_METATYPE(marlune::ListId)

namespace {

// "<BS>", "<DEL>", "<UP>", "<DOWN>" press those keys; anything else is typed.
void Play(QWidget* widget, const QString& script)
{
    QString rest = script;
    while (!rest.isEmpty()) {
        static const std::pair<const char*, Qt::Key> kKeys[] = {
            {"<BS>", Qt::Key_Backspace}, {"<DEL>", Qt::Key_Delete}, {"<UP>", Qt::Key_Up}, {"<DOWN>", Qt::Key_Down}};
        bool special = false;
        for (const auto& [token, key] : kKeys) {
            if (rest.startsWith(QLatin1String(token))) {
                QTest::keyClick(widget, key);
                rest.remove(0, int(qstrlen(token)));
                special = true;
                break;
            }
        }
        if (!special) {
            TypeText(widget, rest.left(1));
            rest.remove(0, 1);
        }
    }
}

// Line n (from 1) of the settings file, without its CR LF.
QByteArray Line(const QByteArray& file, int n) { return file.split('\n').value(n - 1).chopped(1); }

QString Cyr(const char* cp1251) { return ToQString(cp1251); }

}  // namespace

class KeysTest : public QObject {
    Q_OBJECT
private slots:
    void keys_data();
    void keys();
    void pasteCutAndUndoAreRefused();
    void enterAndEscOnlyCloseTheOpenedList();
    void arrowInTheOpenedListChoosesAtOnce();
    void clickOnAnEntryChoosesAndSaves();
    void tabMovesOnWithoutChoosing();
};

void KeysTest::keys_data()
{
    QTest::addColumn<ListId>("list");
    QTest::addColumn<int>("startIndex");  // -2: as the settings left it
    QTest::addColumn<QString>("startText");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("highlightStart");
    QTest::addColumn<int>("highlightLength");
    QTest::addColumn<int>("savedLine");  // 0: nothing saved
    QTest::addColumn<QByteArray>("savedText");

    const QString free = Cyr("\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE");
    // clang-format off
    QTest::newRow("typing completes to the first entry") << ListId::Interval << -2 << "500" << 0 << 3 << "1" << 0 << "1000" << 1 << 3 << 6 << QByteArray("1000");
    QTest::newRow("typing on within the same entry saves nothing") << ListId::Interval << 0 << "1000" << 0 << 4 << "100" << 0 << "1000" << 3 << 1 << 0 << QByteArray();
    QTest::newRow("case follows the typing, the entry stays") << ListId::Drive << -2 << "C:" << 0 << 2 << "c" << 0 << "c:" << 1 << 1 << 0 << QByteArray();
    QTest::newRow("no entry fits: typed as is, nothing selected") << ListId::Unit << -2 << "Mb" << 2 << 0 << "x" << -1 << "Mbx" << 3 << 0 << 0 << QByteArray();
    QTest::newRow("completion moves on as the text grows") << ListId::Background << -2 << "BG" << 0 << 2 << "gra" << 11 << "gray" << 3 << 1 << 4 << QByteArray("Gray");
    QTest::newRow("Cyrillic completes case-insensitively") << ListId::UsedOrFree << -2 << free << 0 << 8 << Cyr("\xE7") << 0 << Cyr("\xE7\xE0\xED\xFF\xF2\xEE") << 1 << 5 << 3 << QByteArray("\xC7\xE0\xED\xFF\xF2\xEE");
    QTest::newRow("Cyrillic capital on the selected entry saves nothing") << ListId::UsedOrFree << -2 << free << 0 << 8 << Cyr("\xD1") << 1 << free << 1 << 7 << 0 << QByteArray();
    QTest::newRow("a character outside the code page is refused") << ListId::Unit << -2 << "Mb" << 2 << 0 << QString(QChar(0x101)) << 1 << "Mb" << 2 << 0 << 0 << QByteArray();
    QTest::newRow("Backspace removes the highlight, nothing selected") << ListId::UsedOrFree << -2 << free << 0 << 8 << "<BS>" << -1 << "" << 0 << 0 << 0 << QByteArray();
    QTest::newRow("Backspace before the caret") << ListId::Unit << -2 << "Mb" << 1 << 0 << "<BS>" << -1 << "b" << 0 << 0 << 0 << QByteArray();
    QTest::newRow("Backspace at the start still clears the selection") << ListId::Unit << -2 << "Mb" << 0 << 0 << "<BS>" << -1 << "Mb" << 0 << 0 << 0 << QByteArray();
    QTest::newRow("Backspace in an empty field changes nothing") << ListId::Drive << -2 << "" << 0 << 0 << "<BS>" << 0 << "" << 0 << 0 << 0 << QByteArray();
    QTest::newRow("Delete after the caret") << ListId::Unit << -2 << "Mb" << 0 << 0 << "<DEL>" << -1 << "b" << 0 << 0 << 0 << QByteArray();
    QTest::newRow("arrow down chooses the next entry") << ListId::Interval << -2 << "500" << 0 << 0 << "<DOWN>" << 3 << "250" << 0 << 3 << 6 << QByteArray("250");
    QTest::newRow("arrow at the end does nothing") << ListId::Interval << 4 << "100" << 0 << 0 << "<DOWN>" << 4 << "100" << 0 << 0 << 0 << QByteArray();
    QTest::newRow("arrow from no selection picks the first") << ListId::Unit << -1 << "Mb" << 0 << 0 << "<UP>" << 0 << "Gb" << 0 << 2 << 2 << QByteArray("Gb");
    QTest::newRow("typing after Backspace completes again") << ListId::Drive << -2 << "C:" << 0 << 2 << "<BS>c" << 0 << "c:" << 1 << 1 << 1 << QByteArray("C:");
    // clang-format on
}

void KeysTest::keys()
{
    QFETCH(ListId, list);
    QFETCH(int, startIndex);
    QFETCH(QString, startText);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, keys);

    FormFixture f;
    ComboBox& combo = f.List(list);
    if (startIndex != -2)
        combo.SetItemIndex(startIndex);
    combo.SetEdit({FromQString(startText), std::size_t(selStart), std::size_t(selLength)});
    f.Age();

    Play(&combo, keys);

    QTEST(combo.currentIndex(), "index");
    QTEST(combo.lineEdit()->text(), "text");
    const EditState edit = combo.Edit();
    QTEST(int(edit.selStart), "highlightStart");
    QTEST(int(edit.selLength), "highlightLength");
    QFETCH(int, savedLine);
    QCOMPARE(f.Saved(), savedLine != 0);
    if (savedLine != 0)
        QTEST(Line(f.Settings(), savedLine), "savedText");
}

void KeysTest::pasteCutAndUndoAreRefused()
{
    FormFixture f;
    ComboBox& size = f.List(ListId::Unit);
    size.SetEdit({"Mb", 0, 2});
    QGuiApplication::clipboard()->setText(QStringLiteral("Gb"));
    QTest::keyClick(&size, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&size, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(size.lineEdit()->text(), QStringLiteral("Mb"));
    QTest::keyClick(&size, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(&size, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(size.lineEdit()->text(), QStringLiteral("Mb"));
    QCOMPARE(size.currentIndex(), 1);

    size.SetEdit({"Mb", 2, 0});
    TypeText(&size, QStringLiteral("x"));
    QTest::keyClick(&size, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(size.lineEdit()->text(), QStringLiteral("Mbx"));
    // Copying changes nothing and is allowed.
    QTest::keyClick(&size, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&size, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Mbx"));
}

void KeysTest::enterAndEscOnlyCloseTheOpenedList()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    ComboBox& time = f.List(ListId::Interval);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        time.showPopup();
        QTRY_VERIFY(time.view()->isVisible());
        f.Age();
        // The highlighted row is another entry; Enter must not choose it.
        time.view()->setCurrentIndex(time.model()->index(0, 0));
        QTest::keyClick(time.view(), key);
        QTRY_VERIFY(!time.view()->isVisible());
        QCOMPARE(time.currentIndex(), 2);
        QCOMPARE(time.lineEdit()->text(), QStringLiteral("500"));
        QVERIFY(!f.Saved());
    }
}

void KeysTest::arrowInTheOpenedListChoosesAtOnce()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    ComboBox& time = f.List(ListId::Interval);
    time.showPopup();
    QTRY_VERIFY(time.view()->isVisible());
    f.Age();
    QTest::keyClick(time.view(), Qt::Key_Up);
    QCOMPARE(time.currentIndex(), 1);
    QCOMPARE(time.lineEdit()->text(), QStringLiteral("750"));
    QCOMPARE(time.view()->currentIndex().row(), 1);
    QVERIFY(f.Saved());
    QCOMPARE(Line(f.Settings(), 6), QByteArray("750"));
    QCOMPARE(f.Form().TickInterval(), 750);
}

void KeysTest::clickOnAnEntryChoosesAndSaves()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    ComboBox& style = f.List(ListId::UsedOrFree);
    style.showPopup();
    QTRY_VERIFY(style.view()->isVisible());
    f.Age();
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // not taken for the opening click's release
    const QRect row = style.view()->visualRect(style.model()->index(0, 0));
    QTest::mouseClick(style.view()->viewport(), Qt::LeftButton, {}, row.center());
    QTRY_VERIFY(!style.view()->isVisible());
    QCOMPARE(style.currentIndex(), 0);
    QCOMPARE(style.Edit(), (EditState{"\xC7\xE0\xED\xFF\xF2\xEE", 0, 6}));
    QVERIFY(f.Saved());
    QCOMPARE(Line(f.Settings(), 3), QByteArray("\xC7\xE0\xED\xFF\xF2\xEE"));
}

void KeysTest::tabMovesOnWithoutChoosing()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    ComboBox& disk = f.List(ListId::Drive);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&disk));
    // A text that spells an entry, without a selection: leaving the list
    // must not pick that entry behind the user's back.
    disk.SetItemIndex(-1);
    disk.SetEdit({"C:", 2, 0});
    f.Age();
    QTest::keyClick(&disk, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&f.List(ListId::Unit)));
    QCOMPARE(disk.currentIndex(), -1);
    QCOMPARE(disk.lineEdit()->text(), QStringLiteral("C:"));
    QVERIFY(!f.Saved());
}

#include "keys_test.moc"

int RunKeysTest(int argc, char** argv)
{
    KeysTest test;
    return QTest::qExec(&test, argc, argv);
}
