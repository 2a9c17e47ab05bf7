#include "qt/MainForm_qt.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include "app/AppRules.h"
#include "app/AutostartCommand.h"
#include "disk/DriveTable.h"
#include "disk/ReadingText.h"
#include "qt/FrameMargins_qt.h"
#include "qt/ProgramIcon_qt.h"
#include "qt/QtColour_qt.h"
#include "qt/QtText_qt.h"
#include "qt/WindowFonts_qt.h"

namespace marlune::qt {

namespace {

// Controls with a colour of their own; the system's window text otherwise.
void SetOwnColour(QWidget& widget, const FontDescription& d, QPalette::ColorRole role)
{
    if (IsSystemColour(d.colour))
        return;
    QPalette palette = widget.palette();
    palette.setColor(role, ToQColor(d.colour));
    widget.setPalette(palette);
}

constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;

}  // namespace

MainForm::MainForm(Boxes& boxes) : QWidget(nullptr, kWindowFlags), boxes_(boxes)
{
    setWindowTitle(QString::fromLatin1(kWindowCaption));
    // The taskbar entry bears the application title, as on Windows.
    setWindowIconText(boxes_.Title());
    setWindowIcon(ProgramIcon());

    const QScreen* screen = QGuiApplication::primaryScreen();
    dpi_ = screen ? screen->logicalDotsPerInchY() : 96.0;
    // The size the window will have, as far as it is known before any font is
    // measured: exact at 96 dpi, where the description stands as it is.
    const int expected = LayoutTextHeight(static_cast<int>(dpi_), UnmeasuredTextHeight(static_cast<int>(dpi_)));
    setFixedSize(Scale(kClientWidth, expected), Scale(kClientHeight, expected));

    const PerList<ListModel*> models = AddressesOf<ListModel>(models_);
    PlatformServices services{MakePlatformSpaceQuery(), MakePlatformFileSystem(), MakePlatformRegionalSettings(),
                              PlatformSettingsPath()};
    tick_ = std::make_unique<TickLoop>(models, *this, *services.drives, *services.regional, boxes_);
    TimerDevice& device = *tick_;
    core_ = std::make_unique<WindowCore>(
        FrontEndPieces{AddressesOf<ComboList>(models_), boxes_, device,
                       [this](std::exception_ptr error) { boxes_.ShowException(error); }},
        std::move(services));
    boxes_.SetMainWindow(this);

    core_->Guarded([this] { core_->Window().OnCreate(); });
    // The first reading as soon as there are settings to paint it by, not
    // one interval after the start.
    core_->Guarded([this] { tick_->TickNow(); });

    // The reading in words for assistive tools: the window's description,
    // brought up to date at most once a second, never announced by itself.
    auto* words = new QTimer(this);
    connect(words, &QTimer::timeout, this, [this] {
        const OverlayFrame shown = tick_->Screen().Shown();
        if (QAccessible::isActive() && !shown.Empty())
            if (const QString said = ToQString(ReadingInWords(shown.Boxes().back().text));
                said != accessibleDescription())
                setAccessibleDescription(said);
    });
    words->start(1000);
}

MainForm::~MainForm()
{
    tick_->End();
    // The controls go before the lists they view.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    core_.reset();
}

void MainForm::BuildControls()
{
    if (HasControls())
        return;
    PreloadStyleImages();
    const int dpi = static_cast<int>(dpi_);
    const QFont windowFont = MakeFont(kWindowFont, ScaledFontHeight(kWindowFont.charHeight, dpi));
    setFont(windowFont);
    const QFontMetrics metrics(windowFont);
    const int measured = LayoutTextHeight(dpi, metrics.ascent() + metrics.descent());
    auto S = [measured](int v) { return Scale(v, measured); };

    const QFont listFont = MakeFont(kListFont, S(kListFont.charHeight));
    const QFont colourListFont = MakeFont(kColourListFont, S(kColourListFont.charHeight));
    const QFont labelFont = MakeFont(kLabelFont, S(kLabelFont.charHeight));

    setFixedSize(S(kClientWidth), S(kClientHeight));

    // Created in description order, which is also Qt's tab order. A group
    // box holds what lies inside it, for assistive tools as for the eye.
    QWidget* box = this;
    PerList<QLabel*> labels{};
    for (const auto& c : kControls) {
        const QString text = ToQString(c.text);
        QRect place(S(c.left), S(c.top), S(c.width), S(c.height));
        QWidget* parent = box->geometry().contains(place) && box != this ? box : this;
        place.translate(parent == this ? QPoint() : -parent->pos());
        switch (c.kind) {
        case ControlKind::GroupBox: {
            box = new QGroupBox(text, this);
            box->setObjectName(QString::fromLatin1(c.name));
            box->setGeometry(place);
            break;
        }
        case ControlKind::Label: {
            auto* label = labels[c.list] = new QLabel(text, parent);
            label->setObjectName(QString::fromLatin1(c.name));
            label->setFont(labelFont);
            label->setTextFormat(Qt::PlainText);
            SetOwnColour(*label, *c.font, QPalette::WindowText);
            label->move(place.topLeft());
            label->adjustSize();  // as large as its text
            break;
        }
        case ControlKind::Button: {
            button_ = new QPushButton(text, parent);
            button_->setObjectName(QString::fromLatin1(c.name));
            button_->setAccessibleName(QString::fromLatin1(kAboutName));
            button_->setGeometry(place);
            button_->setAutoDefault(true);  // Enter clicks it while it has the focus
            button_->setCursor(Qt::PointingHandCursor);
            connect(button_, &QPushButton::clicked, this,
                    [this] { core_->Guarded([this] { core_->Window().OnAboutClick(); }); });
            break;
        }
        case ControlKind::List: {
            const ListId id = c.list;
            auto* list = new ComboBox(parent, models_[id], [this, id] {
                core_->Guarded([this, id] { (core_->Window().*kSelectHandlers[id])(); });
            });
            list->setObjectName(QString::fromLatin1(c.name));
            list->setAccessibleName(QString::fromLatin1(Row(id).accessibleName));
            list->setAccessibleDescription(QString::fromLatin1(Row(id).accessibleDescription));
            if (labels[id] != nullptr)
                labels[id]->setBuddy(list);
            list->setFont(c.font == &kColourListFont ? colourListFont : listFont);
            SetOwnColour(*list, *c.font, QPalette::Text);
            list->setGeometry(place);
            // The pointing hand over the frame and arrow; the edit field keeps its text cursor.
            list->setCursor(Qt::PointingHandCursor);
            list->lineEdit()->setCursor(Qt::IBeamCursor);
            lists_[id] = list;
            break;
        }
        }
    }
    // Children made after their window was shown stay hidden unless told.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
    core_->Guarded([this] { ShowDrivePlaces(); });
    // The first control in tab order has the focus when the window first shows.
    lists_[ListId::Drive]->setFocus(Qt::OtherFocusReason);
}

void MainForm::ShowDrivePlaces()
{
    // Linux has no drive letters: each entry's tooltip names the mount point
    // its letter stands for.
    ComboBox& disk = List(ListId::Drive);
    for (int i = 0; i < disk.count(); ++i) {
        const DriveNumberT number = DriveNumber(disk.Model().Item(i));
        if (number >= 3 && number <= 9)
            disk.setItemData(i, QString::fromStdString(core_->Drives().Place(number)), Qt::ToolTipRole);
    }
    auto follow = [&disk](int index) {
        disk.setToolTip(index < 0 ? QString() : disk.itemData(index, Qt::ToolTipRole).toString());
    };
    connect(&disk, &QComboBox::currentIndexChanged, &disk, follow);
    follow(disk.currentIndex());
}

void MainForm::ShowAtStart() { showMinimized(); }

void MainForm::Centre()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->geometry();
    // By the outer frame, as the manager has it even where Qt does not know
    // it yet; so the client area's place is set, which move() reaches through
    // the frame Qt believes in.
    const QMargins frame = FrameMargins(*this);
    const QSize outer = size().grownBy(frame);
    const WindowPlace place = CentredPlace(area.width(), area.height(), outer.width(), outer.height());
    const QPoint client = area.topLeft() + QPoint(place.left + frame.left(), place.top + frame.top());
    move(client - (geometry().topLeft() - pos()));
}

void MainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const auto old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    // The first restore from the taskbar centres the window; later ones
    // leave it where the user had it. Once the events at hand are handled:
    // while KWin takes on the minimized window at start it writes its states
    // in an order Qt reads for a moment as "not minimized", and a move in
    // that moment makes KWin show the window at once.
    if ((old & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized) && !placed_) {
        QTimer::singleShot(0, this, [this] {
            if (placed_ || (windowState() & Qt::WindowMinimized))
                return;
            placed_ = true;
            BuildControls();
            Centre();
        });
    }
}

void MainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window shown other than by a restore (a window manager that ignores
    // the minimized start) still shows its controls.
    if (!(windowState() & Qt::WindowMinimized))
        BuildControls();
}

// A right click or the menu key in the window (a list's edit field keeps its
// own menu). Read afresh each time: the desktop's autostart settings or
// another copy may have changed it since.
void MainForm::contextMenuEvent(QContextMenuEvent* event)
{
    const bool on = RunAutostartCommand(AutostartRequest::Query).on;
    QMenu menu(this);
    QAction* item = menu.addAction(QStringLiteral("Start at &login"));
    item->setCheckable(true);
    item->setChecked(on);
    if (menu.exec(event->globalPos()) != item)
        return;
    if (const CommandOutcome done = RunAutostartCommand(on ? AutostartRequest::Off : AutostartRequest::On);
        done.exitCode != 0)
        boxes_.ShowError(QString::fromStdString(done.err));
}

void MainForm::closeEvent(QCloseEvent* event)
{
    // Nothing to save: every choice was saved when it was made.
    event->accept();
    tick_->End();
    QCoreApplication::quit();
}

}  // namespace marlune::qt
