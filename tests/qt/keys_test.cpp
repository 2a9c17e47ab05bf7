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
#include "tests/support/TypingCases.h"

using namespace marlune;
using namespace marlune::qt;
using namespace marlune::qt::testing;
using marlune::testing::kTypingCases;
using marlune::testing::TypingCase;

// Lets ListId be a column type in the test data. It has to stand outside any namespace and before
// the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(marlune::ListId)

namespace {

// "<BS>", "<DEL>", "<UP>", "<DOWN>" press those keys; anything else is typed.
void Play(QWidget* widget, const QString& script)
{
    // A working copy that is eaten from the front, so each round looks only at what is still to be
    // played.
    QString rest = script;
    while (!rest.isEmpty()) {
        static const std::pair<const char*, Qt::Key> kKeys[] = {
            {"<BS>", Qt::Key_Backspace}, {"<DEL>", Qt::Key_Delete}, {"<UP>", Qt::Key_Up}, {"<DOWN>", Qt::Key_Down}};
        bool special = false;
        for (const auto& [token, key] : kKeys) {
            // Tokens are tried before plain typing: "M<BS>b" sends M, Backspace, b. A "<" that
            // starts none of the tokens is typed as itself.
            if (rest.startsWith(QLatin1String(token))) {
                QTest::keyClick(widget, key);
                rest.remove(0, int(qstrlen(token)));
                special = true;
                break;
            }
        }
        if (!special) {
            // One character at a time, because the list may complete or select text after each key
            // and the next key must meet that state.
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
    // Qt Test pairs this with keys() by its name and runs keys() once for each row. Every run
    // builds its own window and settings file.
    void keys_data();
    void keys();
    void pasteCutAndUndoAreRefused();
    void aListReachedAgainWithTabTakesTheFirstLetter();
    void enterAndEscOnlyCloseTheOpenedList();
    void arrowInTheOpenedListChoosesAtOnce();
    void clickOnAnEntryChoosesAndSaves();
    void tabMovesOnWithoutChoosing();
};

void KeysTest::keys_data()
{
    // The values of a row are matched to these columns by order and exact type, hence the int
    // casts below. The names must equal those used in QFETCH and QTEST.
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

    // The shared cases, as the in-memory lists also run them.
    for (const TypingCase& c : kTypingCases) {
        QTest::newRow(c.name) << c.list << int(c.startIndex) << Cyr(c.startText) << int(c.selStart) << int(c.selLength)
                              << Cyr(c.keys) << int(c.index) << Cyr(c.text) << int(c.highlightStart)
                              << int(c.highlightLength) << (c.saved ? SettingsLineOf(c.list) : 0)
                              << QByteArray(c.saved ? c.saved : "");
    }
    // Only a window's list meets a character outside the code page.
    // clang-format off
    QTest::newRow("a character outside the code page is refused") << ListId::Unit << -2 << "Mb" << 2 << 0 << QString(QChar(0x101)) << 1 << "Mb" << 2 << 0 << 0 << QByteArray();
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
    // -1 cannot serve as the marker, since it is a real state: no entry chosen.
    if (startIndex != -2)
        combo.Model().SetItemIndex(startIndex);
    // Comes after the index, so that the text and selection of the row are what the keys meet.
    combo.Model().SetEdit({FromQString(startText), std::size_t(selStart), std::size_t(selLength)});
    // Must follow the setup and precede the keys, so that Saved() answers for the keys alone.
    f.Age();

    Play(&combo, keys);

    QTEST(combo.currentIndex(), "index");
    QTEST(combo.lineEdit()->text(), "text");
    const EditState edit = combo.Model().Edit();
    QTEST(int(edit.selStart), "highlightStart");
    QTEST(int(edit.selLength), "highlightLength");
    // The control shows what its list holds.
    QCOMPARE(combo.Model().ItemIndex(), combo.currentIndex());
    QCOMPARE(ToQString(edit.text), combo.lineEdit()->text());
    QCOMPARE(combo.lineEdit()->selectionLength(), int(edit.selLength));
    // QLineEdit gives -1 as the selection start when nothing is selected, so an empty selection is
    // compared by the cursor position.
    if (edit.selLength > 0)
        QCOMPARE(combo.lineEdit()->selectionStart(), int(edit.selStart));
    else
        QCOMPARE(combo.lineEdit()->cursorPosition(), int(edit.selStart));
    QFETCH(int, savedLine);
    QCOMPARE(f.Saved(), savedLine != 0);
    if (savedLine != 0)
        QTEST(Line(f.Settings(), savedLine), "savedText");
}

void KeysTest::pasteCutAndUndoAreRefused()
{
    FormFixture f;
    ComboBox& size = f.List(ListId::Unit);
    // All of "Mb" is selected, so a paste that got through would leave "Gb" and a cut would leave
    // nothing. Without a selection a cut would change nothing anyway.
    size.Model().SetEdit({"Mb", 0, 2});
    QGuiApplication::clipboard()->setText(QStringLiteral("Gb"));
    QTest::keyClick(&size, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&size, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(size.lineEdit()->text(), QStringLiteral("Mb"));
    QTest::keyClick(&size, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(&size, Qt::Key_Delete, Qt::ShiftModifier);
    QCOMPARE(size.lineEdit()->text(), QStringLiteral("Mb"));
    QCOMPARE(size.currentIndex(), 1);

    // The cursor goes to the end with nothing selected, so the x is added and not typed over the
    // text. An undo would then show as "Mb".
    size.Model().SetEdit({"Mb", 2, 0});
    TypeText(&size, QStringLiteral("x"));
    QTest::keyClick(&size, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(size.lineEdit()->text(), QStringLiteral("Mbx"));
    // Copying changes nothing and is allowed.
    QTest::keyClick(&size, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&size, Qt::Key_C, Qt::ControlModifier);
    // The clipboard held "Gb" until now, so "Mbx" shows that the copy took place.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Mbx"));
}

void KeysTest::enterAndEscOnlyCloseTheOpenedList()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    ComboBox& time = f.List(ListId::Interval);
    // Both keys run on the same form, so the second round also relies on the first having left
    // choice and text alone.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        time.showPopup();
        QTRY_VERIFY(time.view()->isVisible());
        f.Age();
        // The highlighted row is another entry; Enter must not choose it.
        time.view()->setCurrentIndex(time.model()->index(0, 0));
        QTest::keyClick(time.view(), key);
        QTRY_VERIFY(!time.view()->isVisible());
        // Row 2 is 500, the interval the fixture starts with; the highlighted row 0 was dropped.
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
    // One step up from row 2 (500) is row 1 (750). The list stays open, yet the choice, the file
    // and the tick interval must all follow at once.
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
    // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
    // view.
    const QRect row = style.view()->visualRect(style.model()->index(0, 0));
    QTest::mouseClick(style.view()->viewport(), Qt::LeftButton, {}, row.center());
    QTRY_VERIFY(!style.view()->isVisible());
    QCOMPARE(style.currentIndex(), 0);
    // The text has six bytes, one for each letter, so selection 0, 6 covers all of it. The file
    // keeps the same bytes.
    QCOMPARE(style.Model().Edit(), (EditState{"\xC7\xE0\xED\xFF\xF2\xEE", 0, 6}));
    QVERIFY(f.Saved());
    QCOMPARE(Line(f.Settings(), 3), QByteArray("\xC7\xE0\xED\xFF\xF2\xEE"));
}

void KeysTest::tabMovesOnWithoutChoosing()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    ComboBox& disk = f.List(ListId::Drive);
    // Focus arrives some time after the window becomes active. Without the wait, Tab could be sent
    // before the list has it.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&disk));
    // A text that spells an entry, without a selection: leaving the list
    // must not pick that entry behind the user's back.
    disk.Model().SetItemIndex(-1);
    disk.Model().SetEdit({"C:", 2, 0});
    f.Age();
    QTest::keyClick(&disk, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&f.List(ListId::Unit)));
    // Still no entry, although the text spells one: only the focus has moved.
    QCOMPARE(disk.currentIndex(), -1);
    QCOMPARE(disk.lineEdit()->text(), QStringLiteral("C:"));
    QVERIFY(!f.Saved());
}

void KeysTest::aListReachedAgainWithTabTakesTheFirstLetter()
{
    FormFixture f;
    QVERIFY(f.ShowActive());
    ComboBox& unit = f.List(ListId::Unit);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&f.List(ListId::Drive)));
    // The first visit starts at Drive and comes back to Unit from behind with Backtab. The second
    // starts at Unit, and its seven Tabs go once round the window.
    const struct {
        std::vector<Qt::Key> keys;  // from the list before
        const char* letter;
        const char* saved;
    } visits[] = {
        {{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab}, "g", "Gb"},
        {{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab}, "m", "Mb"}};
    for (const auto& visit : visits) {
        // The focused widget is asked for anew before each key, since the key before has moved the
        // focus.
        for (Qt::Key key : visit.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&unit));
        // The whole text must be selected on arrival, so that the letter replaces it. From "Mb", g
        // then gives "Gb"; added at the end it would give "Mbg". The second visit goes from "Gb"
        // back to "Mb", so each visit has a change to save.
        QVERIFY(unit.lineEdit()->hasSelectedText());
        QCOMPARE(unit.lineEdit()->selectedText(), unit.lineEdit()->text());
        // Repeated on each visit, or the save from the first would pass for one from the second.
        f.Age();
        TypeText(&unit, QString::fromLatin1(visit.letter));
        QVERIFY(f.Saved());
        QCOMPARE(Line(f.Settings(), 2), QByteArray(visit.saved));
    }
}

#include "keys_test.moc"

// The result is the number of failed tests, 0 when they all pass.
int RunKeysTest(int argc, char** argv)
{
    KeysTest test;
    return QTest::qExec(&test, argc, argv);
}
