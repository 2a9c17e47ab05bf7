// The overlay on a real X server: its window's kind and place, the pixels
// the X server shows for a tick's paint steps, what an unchanged tick costs,
// that a frame that never reached the screen is drawn at the next tick, and
// what a slow server does to the count of frames shown and to memory.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <malloc.h>
#include <signal.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "base/Exceptions.h"
#include "base/UniqueResource.h"
#include "overlay/Painter.h"
#include "qt/Screen_qt.h"
#include "tests/qt/Fixture.h"

using namespace marlune;
using namespace marlune::qt;
using namespace marlune::qt::testing;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#else
constexpr bool kThreadSanitizer = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
#define MARLUNE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MARLUNE_ASAN 1
#endif
#endif
#ifdef MARLUNE_ASAN
#include <sanitizer/allocator_interface.h>
#endif

// The bytes the process holds on its heap now, by the books of whichever
// allocator serves it.
std::size_t HeapInUse()
{
#ifdef MARLUNE_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return ::mallinfo2().uordblks;
#endif
}

// An X server of the test's own, on the display given or on one it picks,
// ended with the object.
class OwnXvfb {
public:
    explicit OwnXvfb(const QString& display = {})
    {
        QStringList args{QStringLiteral("-displayfd"), QStringLiteral("1"),          QStringLiteral("-screen"),
                         QStringLiteral("0"),          QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")};
        if (!display.isEmpty())
            args.prepend(display);
        server_.start(QStringLiteral("Xvfb"), args);
        // It says its number once it takes connections.
        if (server_.waitForReadyRead(60000))
            display_ = ":" + server_.readLine().trimmed().toStdString();
    }
    ~OwnXvfb()
    {
        ::kill(static_cast<pid_t>(server_.processId()), SIGCONT);
        server_.terminate();
        server_.waitForFinished(10000);
    }
    OwnXvfb(const OwnXvfb&) = delete;
    OwnXvfb& operator=(const OwnXvfb&) = delete;

    // Empty when it did not start.
    const std::string& Display() const { return display_; }
    pid_t Pid() const { return static_cast<pid_t>(server_.processId()); }
    // Stopped as a debugger or an overloaded machine stops it: it answers
    // nothing until continued. Returns once the system has stopped it.
    bool Pause() const
    {
        ::kill(Pid(), SIGSTOP);
        for (int i = 0; i < 1000; ++i) {
            std::ifstream stat("/proc/" + std::to_string(Pid()) + "/stat");
            std::string pid, name, state;
            stat >> pid >> name >> state;
            if (state == "T")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void Resume() const { ::kill(Pid(), SIGCONT); }

private:
    QProcess server_;
    std::string display_;
};

// One tick's two paint steps, through the core's paint step; by default
// waited for until the server has answered for what it sent.
void PaintTick(OverlayScreen& screen, int lastLength, const std::string& reading, Colour text, Colour back,
               bool settle = true)
{
    screen.BeginTick();
    PaintOverlayText(screen, EraseRun(lastLength), back, back);
    PaintOverlayText(screen, reading, text, back);
    screen.EndTick();
    if (settle)
        screen.Settle();
}

// The test's own connection to the display, to look at what the overlay made.
class XView {
public:
    explicit XView(const char* name = nullptr) : c_(xcb_connect(name, nullptr)) {}
    ~XView() { xcb_disconnect(c_); }
    XView(const XView&) = delete;
    XView& operator=(const XView&) = delete;
    bool Ok() const { return xcb_connection_has_error(c_) == 0; }
    xcb_connection_t* get() const { return c_; }

    xcb_get_geometry_reply_t Geometry(xcb_window_t w) const
    {
        xcb_get_geometry_reply_t* r = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        xcb_get_geometry_reply_t g{};
        if (r)
            g = *r;
        std::free(r);
        return g;
    }
    // The window's pixels as the server shows them; a compositor that
    // takes them as they are reads the padding byte too (keep = ~0u).
    FrameImage Pixels(xcb_window_t w, std::uint32_t keep = 0xFFFFFFu) const
    {
        const auto g = Geometry(w);
        FrameImage image;
        xcb_get_image_reply_t* r = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, g.width, g.height, ~0u), nullptr);
        if (!r)
            return image;
        image.width = g.width;
        image.height = g.height;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r));
        image.pixels.assign(data, data + static_cast<std::size_t>(g.width) * g.height);
        for (auto& p : image.pixels)
            p &= keep;
        std::free(r);
        return image;
    }

private:
    xcb_connection_t* c_;
};

FrameImage Composed(const OverlayFrame& frame, GlyphCache& glyphs)
{
    FrameImage image;
    ComposeFrame(frame, glyphs, image);
    return image;
}

OverlayScreen& Ready(OverlayScreen& screen)
{
    screen.SetFacts(CurrentScreenFacts());
    return screen;
}

}  // namespace

class OverlayTest : public QObject {
    Q_OBJECT
private slots:
    void windowStaysOutOfTheWay();
    void serverShowsTheTicksPixelsAndTheEraseBoxBeyondTheReading();
    void unchangedTickOnlyRaises();
    void padByteOfEveryPixelIsFull();
    void everyCharacterHasItsGlyphAndGlyphsStandAtTheirAdvances();
    void standInForArialBlackIsTheHeaviestFaceOfItsFamily();
    void frameThatDidNotReachTheScreenIsDrawnAtTheNextTick();
    void formTicksPaintTheReadingInTheChosenColours();
    void aLightColourSchemeLeavesTheBackgroundBlack();
    void slowServerCountsOnlyAnsweredFramesAndKeepsMemoryFlat();
};

void OverlayTest::windowStaysOutOfTheWay()
{
    OverlayScreen screen;
    PaintTick(Ready(screen), 0, "C:` 12345 mb", Rgb(0, 255, 0), Rgb(0, 0, 0));
    const xcb_window_t w = screen.WindowId();
    QVERIFY(w != 0);
    XView x;
    QVERIFY(x.Ok());
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(
        x.get(), xcb_get_window_attributes(x.get(), w), nullptr);
    QVERIFY(a);
    const bool overrideRedirect = a->override_redirect, viewable = a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    QVERIFY(overrideRedirect);  // no window manager, no taskbar entry, no frame
    QVERIFY(viewable);
    const auto g = x.Geometry(w);
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const int width = screen.Glyphs().TextWidth("C:` 12345 mb");
    QCOMPARE(int(g.x), primary.left() + OverlayX(primary.width(), width));
    QCOMPARE(int(g.y), primary.top() + 7);
    QCOMPARE(int(g.width), width);
    QCOMPARE(int(g.height), screen.Glyphs().CellHeight());
    // Clicks fall through: the input shape is empty.
    xcb_shape_get_rectangles_reply_t* input = xcb_shape_get_rectangles_reply(
        x.get(), xcb_shape_get_rectangles(x.get(), w, XCB_SHAPE_SK_INPUT), nullptr);
    QVERIFY(input);
    const int inputRects = input->rectangles_len;
    std::free(input);
    QCOMPARE(inputRects, 0);
}

void OverlayTest::serverShowsTheTicksPixelsAndTheEraseBoxBeyondTheReading()
{
    // A narrower primary screen than the X screen, so that the whole box
    // lies on the X screen and can be read back.
    OverlayScreen screen;
    ScreenFacts facts = CurrentScreenFacts();
    facts.width = 600;
    screen.SetFacts(facts);
    const Colour navy = Rgb(0, 0, 128), yellow = Rgb(255, 255, 0);
    PaintTick(screen, 0, "C:` 1234567890 mb", yellow, navy);
    PaintTick(screen, 17, "C:` 9 mb", yellow, navy);
    const int eraseWidth = screen.Glyphs().TextWidth(std::string(17, '0'));
    const int readingWidth = screen.Glyphs().TextWidth("C:` 9 mb");
    QVERIFY(eraseWidth > readingWidth && readingWidth > 0);

    XView x;
    const FrameImage shown = x.Pixels(screen.WindowId());
    QCOMPARE(shown.width, eraseWidth);
    QVERIFY(shown == Composed(screen.Shown(), screen.Glyphs()));
    // Seventeen zeros do not fit after the overlay position: their box ends
    // at the right edge, and the shorter reading, which fits, lies inside it.
    const int readingLeft = OverlayX(facts.width, readingWidth) - OverlayX(facts.width, eraseWidth);
    QVERIFY(readingLeft > 0);
    // Around the reading only the erase box's colour remains.
    for (int px = 0; px < eraseWidth; px += 3)
        if (px < readingLeft - 1 || px > readingLeft + readingWidth)
            QCOMPARE(shown.At(px, shown.height / 2), PixelOf(navy));
    // The reading itself is drawn in its colour somewhere, and shaded at its edges.
    bool yellowSeen = false, greySeen = false;
    for (int px = readingLeft; px < readingLeft + readingWidth; ++px)
        for (int py = 0; py < shown.height; ++py) {
            const std::uint32_t p = shown.At(px, py);
            yellowSeen = yellowSeen || p == PixelOf(yellow);
            greySeen = greySeen || (p != PixelOf(yellow) && p != PixelOf(navy));
        }
    QVERIFY(yellowSeen);
    QVERIFY(greySeen);
}

void OverlayTest::padByteOfEveryPixelIsFull()
{
    // XWayland hands the window's 32-bit pixels to the compositor as they
    // are, and weston blends their top byte as alpha: zero there shows a
    // white box instead of the reading.
    // Both a first frame and a changed, wider one (a new background of
    // another size) must carry a full byte.
    OverlayScreen screen;
    PaintTick(Ready(screen), 0, "C:` 9 mb", Rgb(0, 255, 0), Rgb(0, 0, 0));
    PaintTick(screen, 8, "C:` 1234567 mb", Rgb(255, 255, 255), Rgb(0, 0, 128));
    XView x;
    const FrameImage shown = x.Pixels(screen.WindowId(), ~0u);
    QCOMPARE(shown.width, screen.Glyphs().TextWidth("C:` 1234567 mb"));
    int transparent = 0;
    for (const std::uint32_t p : shown.pixels)
        transparent += (p >> 24) != 0xFFu;
    QCOMPARE(transparent, 0);
}

void OverlayTest::unchangedTickOnlyRaises()
{
    // Nobody waits for the server: a later tick hears that the first frame
    // got there, and the same frame is not sent again meanwhile.
    OverlayScreen screen;
    PaintTick(Ready(screen), 10, "C:` 500 mb", Rgb(0, 255, 0), Rgb(255, 255, 255), false);
    QCOMPARE(screen.Draws(), 0);
    for (int i = 0; i < 500 && screen.Draws() == 0; ++i) {
        QTest::qWait(10);
        PaintTick(screen, 10, "C:` 500 mb", Rgb(0, 255, 0), Rgb(255, 255, 255), false);
    }
    PaintTick(screen, 10, "C:` 500 mb", Rgb(0, 255, 0), Rgb(255, 255, 255));
    const int afterSecond = screen.Draws();
    QCOMPARE(afterSecond, 1);

    // Another client's window on top of it: the next tick, unchanged, only
    // puts the overlay back above.
    XView x;
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data;
    const xcb_window_t cover = xcb_generate_id(x.get());
    const std::uint32_t values[] = {1};
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, cover, root->root, 0, 0, 1024, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(x.get(), cover);
    std::free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
    const auto topmost = [&] {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), root->root), nullptr);
        const xcb_window_t top = tree && tree->children_len ? xcb_query_tree_children(tree)[tree->children_len - 1] : 0;
        std::free(tree);
        return top;
    };
    QCOMPARE(topmost(), cover);
    PaintTick(screen, 10, "C:` 500 mb", Rgb(0, 255, 0), Rgb(255, 255, 255));
    QCOMPARE(screen.Draws(), afterSecond);
    QTRY_COMPARE(topmost(), screen.WindowId());

    PaintTick(screen, 10, "C:` 500 mb", Rgb(0, 255, 0), Rgb(0, 0, 0));  // another background
    QCOMPARE(screen.Draws(), afterSecond + 1);
    PaintTick(screen, 10, "C:` 499 mb", Rgb(0, 255, 0), Rgb(0, 0, 0));  // another reading
    QCOMPARE(screen.Draws(), afterSecond + 2);
    QVERIFY(x.Pixels(screen.WindowId()) == Composed(screen.Shown(), screen.Glyphs()));
}

void OverlayTest::everyCharacterHasItsGlyphAndGlyphsStandAtTheirAdvances()
{
    // Any byte may stand in a reading (the regional separator is the
    // desktop's): each has its glyph, Cyrillic letters drawn.
    OverlayScreen screen;
    GlyphCache& glyphs = Ready(screen).Glyphs();
    for (int b = 32; b < 256; ++b)
        QVERIFY(glyphs.Get(static_cast<char>(b)).advance >= 0);
    for (const char c : std::string("\xC0\xE1\xFF\xA8"))  // А, б, я, Ё
        QVERIFY(glyphs.Get(c).advance > 0 && !glyphs.Get(c).coverage.empty());
    QCOMPARE(glyphs.Get(' ').coverage.size(), std::size_t(0));
    // No kerning: a pair is as wide as its two characters, and its second
    // glyph stands at the first one's advance.
    OverlayFrame pair, second;
    pair.Add({{0, 0, glyphs.TextWidth("AV"), glyphs.CellHeight()}, "AV", Rgb(0, 0, 0), Rgb(255, 255, 255)});
    QCOMPARE(glyphs.TextWidth("AV"), glyphs.Get('A').advance + glyphs.Get('V').advance);
    const int a = glyphs.Get('A').advance;
    second.Add({{0, 0, glyphs.TextWidth("V"), glyphs.CellHeight()}, "V", Rgb(0, 0, 0), Rgb(255, 255, 255)});
    const FrameImage both = Composed(pair, glyphs), v = Composed(second, glyphs);
    // Columns wholly right of where A's ink could reach are V's alone.
    const int from = std::max(a, glyphs.Get('A').left + glyphs.Get('A').width);
    for (int px = from; px < both.width; ++px)
        for (int py = 0; py < both.height; ++py)
            QCOMPARE(both.At(px, py), v.At(px - a, py));
}

void OverlayTest::standInForArialBlackIsTheHeaviestFaceOfItsFamily()
{
    // Lato's regular, bold and black faces alone, Lato standing in for
    // "Arial Black": the reading takes the black one.
    const char* lato = "/usr/share/fonts/truetype/lato";
    if (!QFile::exists(QString::fromLatin1(lato) + "/Lato-Black.ttf"))
        QSKIP("fonts-lato is not installed");
    QTemporaryDir dir;
    for (const char* face : {"Lato-Regular.ttf", "Lato-Bold.ttf", "Lato-Black.ttf"})
        QVERIFY(QFile::copy(QString::fromLatin1(lato) + "/" + face, dir.filePath(face)));
    const QByteArray conf = "<fontconfig><dir>" + dir.path().toUtf8() + "</dir><cachedir>" + dir.path().toUtf8() +
                            "/cache</cachedir><alias binding=\"same\"><family>Arial Black</family><prefer>"
                            "<family>Lato</family></prefer></alias></fontconfig>";
    FcConfig* own = FcConfigCreate();
    QVERIFY(FcConfigParseAndLoadFromMemory(own, reinterpret_cast<const FcChar8*>(conf.constData()), FcTrue));
    QVERIFY(FcConfigBuildFonts(own));
    FcConfig* desktop = FcConfigReference(nullptr);
    FcConfigSetCurrent(own);
    const std::string face = GlyphCache(13).FaceFile();
    FcConfigSetCurrent(desktop);
    FcConfigDestroy(desktop);
    FcConfigDestroy(own);
    QCOMPARE(QFileInfo(QString::fromStdString(face)).fileName(), QStringLiteral("Lato-Black.ttf"));
}

void OverlayTest::frameThatDidNotReachTheScreenIsDrawnAtTheNextTick()
{
    if (kThreadSanitizer)
        QSKIP("the thread sanitizer fails its own checks in a process that starts another (the X servers here)");
    // A display number nobody serves yet: the first tick cannot reach it.
    std::string display = OwnXvfb().Display();
    QVERIFY(!display.empty());

    OverlayScreen screen(96, display);
    ScreenFacts facts;
    facts.available = true;
    facts.width = 640;
    screen.SetFacts(facts);
    QVERIFY_THROWS_EXCEPTION(InvalidOperation, PaintTick(screen, 0, "C:` 77 mb", Rgb(255, 255, 0), Rgb(0, 0, 128)));
    QCOMPARE(screen.Draws(), 0);

    // The server comes.
    const OwnXvfb server(QString::fromStdString(display));
    QCOMPARE(server.Display(), display);
    // The same frame as the tick that failed: drawn, not taken as shown.
    PaintTick(screen, 9, "C:` 77 mb", Rgb(255, 255, 0), Rgb(0, 0, 128));
    QCOMPARE(screen.Draws(), 1);
    XView x(display.c_str());
    const auto g = x.Geometry(screen.WindowId());
    QCOMPARE(int(g.x), 640 - 87);
    QVERIFY(x.Pixels(screen.WindowId()) == Composed(screen.Shown(), screen.Glyphs()));
}

void OverlayTest::slowServerCountsOnlyAnsweredFramesAndKeepsMemoryFlat()
{
    if (kThreadSanitizer)
        QSKIP("the thread sanitizer fails its own checks in a process that starts another (the X servers here)");
    const OwnXvfb server;
    QVERIFY(!server.Display().empty());
    OverlayScreen screen(96, server.Display());
    ScreenFacts facts;
    facts.available = true;
    facts.width = 640;
    screen.SetFacts(facts);
    // Every tick another figure, so every frame is a changed one.
    int figure = 10000;
    const auto changedTick = [&](bool settle) {
        PaintTick(screen, 12, "C:` " + std::to_string(++figure) + " mb", Rgb(255, 255, 0), Rgb(0, 0, 128), settle);
    };
    changedTick(true);
    QCOMPARE(screen.Draws(), 1);

    // A stopped server answers nothing: no frame sent meanwhile counts as
    // shown. Once it answers, the last one sent does, and it is the one on
    // the screen.
    QVERIFY(server.Pause());
    for (int i = 0; i < 5; ++i)
        changedTick(false);
    QCOMPARE(screen.Draws(), 1);
    server.Resume();
    screen.Settle();
    QCOMPARE(screen.Draws(), 2);
    QCOMPARE(screen.Shown().Boxes().back().text, "C:` " + std::to_string(figure) + " mb");
    XView x(server.Display().c_str());
    QVERIFY(x.Pixels(screen.WindowId()) == Composed(screen.Shown(), screen.Glyphs()));

    // A server that keeps stopping for a moment, and changed frames as fast
    // as they go: most are sent while the answer for the one before is still
    // on its way. What the process holds stays where it was.
    std::atomic<bool> slowing{true};
    std::thread slow([&] {
        while (slowing.load()) {
            ::kill(server.Pid(), SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ::kill(server.Pid(), SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const ScopeExit fast([&] {
        slowing.store(false);
        slow.join();
        server.Resume();
    });
    for (int i = 0; i < 2000; ++i)  // the buffers of libxcb and the server at their size
        changedTick(false);
    const auto before = static_cast<long long>(HeapInUse());
    const int drawsBefore = screen.Draws();
    constexpr int kFrames = 20000;
    for (int i = 0; i < kFrames; ++i)
        changedTick(false);
    const long long grown = static_cast<long long>(HeapInUse()) - before;
    const int counted = screen.Draws() - drawsBefore;
    qInfo("%d changed frames against a slow server: the heap grew by %lld bytes, %d frames counted as shown", kFrames,
          grown, counted);
    QVERIFY2(grown < 256 * 1024, qPrintable(QString::number(grown)));
    QVERIFY(counted < kFrames);  // not every one can have been answered before the next went
}

void OverlayTest::formTicksPaintTheReadingInTheChosenColours()
{
    FormFixture f(SettingsBytes("100"));
    QTRY_VERIFY(f.Form().Overlay().Draws() >= 1 && f.Form().Ticks() >= 2);
    const OverlayFrame frame = f.Form().Overlay().Shown();
    QVERIFY(!frame.Empty());
    const OverlayBox& reading = frame.Boxes().back();
    QVERIFY2(reading.text.rfind("C:` ", 0) == 0, reading.text.c_str());
    QCOMPARE(reading.textRgb, Rgb(0, 255, 0));  // Lime
    QCOMPARE(reading.backRgb, Rgb(0, 0, 0));    // "BG": black, as a desktop that tells no colour of its own
    for (const OverlayBox& box : frame.Boxes())
        QCOMPARE(box.backRgb, reading.backRgb);
    // What the server shows, drawn again from glyphs of the test's own: the
    // form's are on its tick thread. A later tick may have drawn anew.
    OverlayScreen expected;
    XView x;
    QTRY_VERIFY(x.Pixels(f.Form().Overlay().WindowId()) == Composed(f.Form().Overlay().Shown(), expected.Glyphs()));
}

void OverlayTest::aLightColourSchemeLeavesTheBackgroundBlack()
{
    // A colour scheme is no desktop colour: a light one, as Qt's own default
    // (#EFEFEF), leaves "BG" black, and the default Lime legible on it. The
    // window text colour (of a text colour line no entry matches) does
    // follow the scheme, from a next tick on; the tick thread alone looks
    // the colours up, so the frames tell.
    FormFixture f(SettingsBytes("100").replace("Lime", "none"));
    QTRY_VERIFY(f.Form().Overlay().Draws() >= 1);
    struct Restore {
        QPalette palette = QGuiApplication::palette();
        ~Restore() { QApplication::setPalette(palette); }
    } restore;
    QPalette scheme = restore.palette;
    scheme.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    scheme.setColor(QPalette::WindowText, QColor(10, 20, 30));
    QApplication::setPalette(scheme);
    QTRY_COMPARE(f.Form().Overlay().Shown().Boxes().back().textRgb, Rgb(10, 20, 30));
    const OverlayFrame shown = f.Form().Overlay().Shown();
    for (const OverlayBox& box : shown.Boxes())
        QCOMPARE(box.backRgb, Rgb(0, 0, 0));
}

#include "overlay_test.moc"

int RunOverlayTest(int argc, char** argv)
{
    OverlayTest test;
    return QTest::qExec(&test, argc, argv);
}
