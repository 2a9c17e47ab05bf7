// The overlay window: its kind, its place, and that it shows what the
// tick's paint steps made, repainting only when that changes.
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QTest>

#include <string>
#include <thread>
#include <vector>

#include "overlay/Painter.h"
#include "overlay/Palette.h"
#include "qt/QtText_qt.h"
#include "tests/qt/Fixture.h"

using namespace marlune;
using namespace marlune::qt;
using namespace marlune::qt::testing;

namespace {

// One tick's two paint steps, through the core's paint step.
void PaintTick(OverlayScreen& screen, int lastLength, const std::string& reading, Colour text, Colour back)
{
    screen.BeginTick();
    PaintOverlayText(screen, EraseRun(lastLength), back, back);
    PaintOverlayText(screen, reading, text, back);
    screen.EndTick();
}

QImage Shown(OverlayWindow& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

class OverlayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void windowStaysOutOfTheWay();
    void eraseBoxWiderThanTheReadingStaysInTheBackground();
    void unchangedTickOnlyRaises();
    void ticksPaintTheReadingInTheChosenColours();
    void boxesAreAsWideAsTheTextsAdvance();
    void tickThreadMeasuresAsTheWindowPaints();
    void backgroundFollowsANewDesktopColourScheme();
};

void OverlayTest::initTestCase()
{
    // The test's own font for the texts: widths below come from it alone.
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
}

void OverlayTest::windowStaysOutOfTheWay()
{
    OverlayScreen screen;
    PaintTick(screen, 0, "C:` 12345 mb", Rgb(0, 255, 0), Rgb(0, 0, 0));
    OverlayWindow* window = screen.Window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    const Qt::WindowFlags flags = window->windowFlags();
    for (Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowTransparentForInput,
                                Qt::WindowDoesNotAcceptFocus, Qt::X11BypassWindowManagerHint})
        QVERIFY(flags.testFlag(flag));
    QCOMPARE(window->windowType(), Qt::Tool);  // no taskbar entry
    QCOMPARE(window->focusPolicy(), Qt::NoFocus);
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const int width = screen.Texts().Get("C:` 12345 mb").width;
    QCOMPARE(window->pos(), primary.topLeft() + QPoint(OverlayX(primary.width(), width), 7));
    QCOMPARE(window->height(), screen.Texts().CellHeight());
    QCOMPARE(window->width(), width);
}

void OverlayTest::eraseBoxWiderThanTheReadingStaysInTheBackground()
{
    OverlayScreen screen;
    const Colour navy = Rgb(0, 0, 128), yellow = Rgb(255, 255, 0);
    PaintTick(screen, 0, "C:` 1234567890 mb", yellow, navy);
    PaintTick(screen, 17, "C:` 9 mb", yellow, navy);
    OverlayWindow* window = screen.Window();
    const int eraseWidth = screen.Texts().Get(std::string(17, '0')).width;
    const int readingWidth = screen.Texts().Get("C:` 9 mb").width;
    QVERIFY(eraseWidth > readingWidth);
    // Seventeen zeros do not fit after the overlay position: their box ends
    // at the right edge, and the shorter reading lies inside it.
    QVERIFY(eraseWidth > 87);
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(window->geometry(), QRect(primary.right() + 1 - eraseWidth, primary.top() + 7, eraseWidth,
                                       screen.Texts().CellHeight()));
    const int readingLeft = OverlayX(primary.width(), readingWidth) - (primary.width() - eraseWidth);
    QVERIFY(readingLeft > 0);

    const QImage shown = Shown(*window);
    QCOMPARE(shown, screen.Render(window->Shown()));
    // Around the reading only the erase box's colour remains.
    for (int x = 0; x < eraseWidth; x += 3)
        if (x < readingLeft || x > readingLeft + readingWidth)
            QCOMPARE(shown.pixelColor(x, shown.height() / 2), QColor(0, 0, 128));
    // The reading itself is drawn in its colour somewhere.
    bool yellowSeen = false;
    for (int x = readingLeft; x < readingLeft + readingWidth && !yellowSeen; ++x)
        for (int y = 0; y < shown.height() && !yellowSeen; ++y)
            yellowSeen = shown.pixelColor(x, y) == QColor(255, 255, 0);
    QVERIFY(yellowSeen);
}

void OverlayTest::unchangedTickOnlyRaises()
{
    OverlayScreen screen;
    PaintTick(screen, 0, "C:` 500 mb", Rgb(0, 255, 0), Rgb(255, 255, 255));
    PaintTick(screen, 10, "C:` 500 mb", Rgb(0, 255, 0), Rgb(255, 255, 255));
    const int afterSecond = screen.Window()->Repaints();
    PaintTick(screen, 10, "C:` 500 mb", Rgb(0, 255, 0), Rgb(255, 255, 255));
    QCOMPARE(screen.Window()->Repaints(), afterSecond);
    PaintTick(screen, 10, "C:` 500 mb", Rgb(0, 255, 0), Rgb(0, 0, 0));  // another background
    QCOMPARE(screen.Window()->Repaints(), afterSecond + 1);
    PaintTick(screen, 10, "C:` 499 mb", Rgb(0, 255, 0), Rgb(0, 0, 0));  // another reading
    QCOMPARE(screen.Window()->Repaints(), afterSecond + 2);
    QCOMPARE(Shown(*screen.Window()), screen.Render(screen.Window()->Shown()));
}

void OverlayTest::ticksPaintTheReadingInTheChosenColours()
{
    FormFixture f(SettingsBytes("100"));
    QTRY_VERIFY(f.Form().Overlay().Window() && f.Form().Ticks() >= 2);
    const OverlayFrame& frame = f.Form().Overlay().Window()->Shown();
    QVERIFY(!frame.Empty());
    const OverlayBox& reading = frame.Boxes().back();
    QVERIFY2(reading.text.rfind("C:` ", 0) == 0, reading.text.c_str());
    QCOMPARE(reading.textRgb, Rgb(0, 255, 0));  // Lime
    // "BG": the desktop's colour, which the application palette stands for.
    const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
    QCOMPARE(reading.backRgb, Rgb(std::uint8_t(window.red()), std::uint8_t(window.green()), std::uint8_t(window.blue())));
    for (const OverlayBox& box : frame.Boxes())
        QCOMPARE(box.backRgb, reading.backRgb);
    // Drawn again by an overlay of the test's own: the form's draws on its tick thread.
    OverlayScreen expected;
    QCOMPARE(Shown(*f.Form().Overlay().Window()), expected.Render(frame));
}

#include "overlay_test.moc"

void OverlayTest::boxesAreAsWideAsTheTextsAdvance()
{
    // The box of a paint step is as wide as its text's advance in the
    // overlay font, trailing spaces and all, whatever the cache measured.
    OverlayScreen screen;
    const QFontMetrics metrics(screen.Texts().Font());
    for (const std::string text : {"C:` 12345 mb", "D:. 0,5 gb", "0000000000000", "AVAWAY To ", " x  ", "W",
                                   "\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE", ""}) {
        QCOMPARE(screen.Texts().Get(text).width, metrics.horizontalAdvance(ToQString(text)));
        QCOMPARE(screen.Texts().Get(text).width, metrics.horizontalAdvance(ToQString(text)));  // and from the cache
    }
}

void OverlayTest::tickThreadMeasuresAsTheWindowPaints()
{
    // The tick places its strings by widths it measures on its own thread:
    // they must be the widths of the boxes the window's thread paints.
    OverlayScreen screen;
    const std::vector<std::string> texts = {"C:` 123456 mb", "0000000000000", "D:. 0,5 gb", "W", ""};
    std::vector<std::int32_t> measured;
    std::thread tick([&] {
        TextWidths widths(screen.Dpi());
        for (const std::string& text : texts)
            measured.push_back(widths.Width(text));
    });
    tick.join();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        QCOMPARE(measured[i], screen.Texts().Get(texts[i]).width);
        QCOMPARE(screen.Acquire()->TextWidth(texts[i]), measured[i]);
    }
    QVERIFY(measured[0] > 0);
}

void OverlayTest::backgroundFollowsANewDesktopColourScheme()
{
    // "BG" is the desktop's colour as it is at the tick: a new colour scheme
    // shows from a next tick on, though ticks run on a thread of their own.
    FormFixture f(SettingsBytes("100"));
    QTRY_VERIFY(f.Form().Overlay().Window() && !f.Form().Overlay().Window()->Shown().Empty());
    struct Restore {
        QPalette palette = QGuiApplication::palette();
        ~Restore() { QApplication::setPalette(palette); }
    } restore;
    QPalette scheme = restore.palette;
    scheme.setColor(QPalette::Window, QColor(10, 20, 30));
    QApplication::setPalette(scheme);
    QTRY_COMPARE(f.Form().Overlay().Window()->Shown().Boxes().back().backRgb, Rgb(10, 20, 30));
    for (const OverlayBox& box : f.Form().Overlay().Window()->Shown().Boxes())
        QCOMPARE(box.backRgb, Rgb(10, 20, 30));
}

int RunOverlayTest(int argc, char** argv)
{
    OverlayTest test;
    return QTest::qExec(&test, argc, argv);
}
