#include "qt/ComboBox_qt.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

#include "app/TypeAhead.h"
#include "qt/QtText_qt.h"

namespace marlune::qt {

namespace {

// Qt 6.4 names an editable combo box on Linux by its text, whatever its
// accessible name: here the name says what the list sets, the value what it
// holds, and the edit field is its child.
class AccessibleList final : public QAccessibleWidget {
public:
    explicit AccessibleList(QWidget* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? static_cast<QComboBox*>(widget())->currentText() : QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* AccessibleListOf(const QString&, QObject* object)
{
    auto* list = dynamic_cast<ComboBox*>(object);
    return list ? new AccessibleList(list) : nullptr;
}

}  // namespace

ComboBox::ComboBox(QWidget* parent, ListModel& model, std::function<void()> onSelect)
    : QComboBox(parent), model_(model), onSelect_(std::move(onSelect))
{
    static const bool accessible = (QAccessible::installFactory(&AccessibleListOf), true);
    (void)accessible;
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(8);

    QLineEdit* edit = lineEdit();
    // Qt would pick the entry the text spells when editing ends and add typed
    // texts as entries on Enter; the selection is the rules' to decide.
    QObject::disconnect(edit, nullptr, this, nullptr);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setAcceptDrops(false);
    edit->setDragEnabled(false);
    edit->installEventFilter(this);
    // Qt announces a new text to assistive tools only after textChanged: a
    // highlight set here goes out with the text, so a screen reader hears the
    // new text once, not the old highlight deleted and a new one made.
    connect(edit, &QLineEdit::textChanged, this, [this] {
        if (highlight_)
            Highlight(*highlight_);
    });

    Show(ListChange::Entries);
    Show(ListChange::Selection);

    // A click on an entry of the opened list: Qt selects it itself.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_)
            model_.SetItemIndex(index);
    });
    connect(this, &QComboBox::activated, this, [this](int index) { Chosen(index); });
    // The caret and the highlight the user moves: the rules start from them.
    auto follow = [this] {
        if (showing_)
            return;
        const auto showing = ShowingModel();
        KeepShownEdit();
    };
    connect(edit, &QLineEdit::cursorPositionChanged, this, follow);
    connect(edit, &QLineEdit::selectionChanged, this, follow);
    model_.AddObserver(*this);
}

ComboBox::~ComboBox() { model_.RemoveObserver(*this); }

void ComboBox::ListChanged(ListChange change)
{
    if (!showing_)  // else the widget's own change, written back
        Show(change);
}

void ComboBox::Show(ListChange change)
{
    const auto showing = ShowingModel();
    // Entries only ever come at the end.
    for (int i = count(); i < model_.Count(); ++i)
        addItem(ToQString(model_.Item(i)));
    EditState shown = model_.Edit();
    // A list the user is not in reads plainly, from its first letter.
    if (change == ListChange::Selection && model_.ItemIndex() >= 0 && !hasFocus())
        shown.selStart = shown.selLength = 0;
    // Qt selects the first entry put into an empty list; a list starts with
    // no selection, and only the settings or the user give it one.
    if (currentIndex() != model_.ItemIndex()) {
        // Qt writes the entry's text: its highlight goes out with it.
        highlight_ = &shown;
        const ScopeExit done([this] { highlight_ = nullptr; });
        setCurrentIndex(model_.ItemIndex());
    }
    // Typed letters keep their case, highlighted after: announced before, the
    // highlight would read as the letters unselected.
    if (const QString text = ToQString(shown.text); lineEdit()->text() != text)
        lineEdit()->setText(text);
    Highlight(shown);
    KeepShownEdit();
}

void ComboBox::Highlight(const EditState& state)
{
    const EditState now = ShownEdit();
    if (now == state || now.text != state.text)
        return;  // nothing changed, or not the text it belongs to
    if (state.selLength > 0)
        lineEdit()->setSelection(static_cast<int>(state.selStart), static_cast<int>(state.selLength));
    else
        lineEdit()->setCursorPosition(static_cast<int>(state.selStart));
}

EditState ComboBox::ShownEdit() const
{
    const QLineEdit* edit = lineEdit();
    EditState state;
    state.text = FromQString(edit->text());
    if (edit->hasSelectedText()) {
        state.selStart = static_cast<std::size_t>(edit->selectionStart());
        state.selLength = static_cast<std::size_t>(edit->selectionEnd() - edit->selectionStart());
    } else {
        state.selStart = static_cast<std::size_t>(edit->cursorPosition());
    }
    state.selStart = std::min(state.selStart, state.text.size());
    state.selLength = std::min(state.selLength, state.text.size() - state.selStart);
    return state;
}

// The model holds what the field shows, down to the caret.
void ComboBox::KeepShownEdit() { model_.SetEdit(ShownEdit()); }

void ComboBox::Step(int delta)
{
    if (ApplyKeyOutcome(model_, ArrowStep(model_, delta)))
        Select();
    SyncPopupRow();
}

void ComboBox::Type(const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            continue;
        const std::optional<char> narrow = Utf16CharToCp1251(ch.unicode());
        if (!narrow) {
            QApplication::beep();  // no such character in the lists' code page
            continue;
        }
        if (ApplyKeyOutcome(model_, TypeCharacter(model_, *narrow)))
            Select();
    }
    SyncPopupRow();
}

void ComboBox::Chosen(int index)
{
    // A click on an entry of the opened list: Qt has selected it; the edit
    // field shows its text, wholly highlighted, before the handler runs.
    if (index < 0)
        return;
    const std::string text = model_.Item(index);
    model_.SetEdit({text, 0, text.size()});
    Select();
}

void ComboBox::showPopup()
{
    QComboBox::showPopup();
    // Opening puts Qt's own key handling of the list first; ours must see
    // the keys before it.
    view()->removeEventFilter(this);
    view()->installEventFilter(this);
}

void ComboBox::SyncPopupRow()
{
    if (view()->isVisible())
        view()->setCurrentIndex(model()->index(currentIndex(), modelColumn(), rootModelIndex()));
}

void ComboBox::ToEditField(QKeyEvent* event)
{
    forwarding_ = true;
    QCoreApplication::sendEvent(lineEdit(), event);
    forwarding_ = false;
}

void ComboBox::HandleKey(QKeyEvent* event)
{
    event->accept();
    const auto mods = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (mods & Qt::AltModifier) {
            QComboBox::keyPressEvent(event);  // opens or closes the list
            return;
        }
        Step(event->key() == Qt::Key_Down ? 1 : -1);
        return;
    case Qt::Key_F4: QComboBox::keyPressEvent(event); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (view()->isVisible())
            hidePopup();
        return;
    case Qt::Key_Backspace: ApplyKeyOutcome(model_, Backspace(model_)); return;
    case Qt::Key_Delete:
        if (!(mods & Qt::ShiftModifier))  // Shift+Delete cuts
            ApplyKeyOutcome(model_, DeleteForward(model_));
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Caret and highlight only; the text stays as it is.
        ToEditField(event);
        return;
    default: break;
    }
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        ToEditField(event);
        return;
    }
    // Ctrl and Alt combinations type nothing (paste, cut and undo among them).
    if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return;
    Type(event->text());
}

void ComboBox::keyPressEvent(QKeyEvent* event)
{
    try {
        HandleKey(event);
    } catch (...) {
        QApplication::beep();
    }
}

void ComboBox::inputMethodEvent(QInputMethodEvent* event)
{
    try {
        Type(event->commitString());
    } catch (...) {
        QApplication::beep();
    }
    event->accept();
}

void ComboBox::wheelEvent(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (dy != 0) {
        try {
            Step(dy > 0 ? -1 : 1);
        } catch (...) {
            QApplication::beep();
        }
    }
    event->accept();
}

// Keys while the list is open: the same rules, and Enter only closes it.
bool ComboBox::PopupKey(QKeyEvent* event)
{
    const auto mods = event->modifiers();
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (mods & Qt::AltModifier)
            return false;
        break;
    case Qt::Key_F4: return false;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        hidePopup();
        QKeyEvent copy(event->type(), event->key(), mods, event->text());
        QCoreApplication::sendEvent(this, &copy);
        return true;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    default: break;
    }
    keyPressEvent(event);
    return true;
}

bool ComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit()) {
        // Keys reach the edit field only through HandleKey, whichever of the
        // two widgets the focus rests on.
        if (event->type() == QEvent::KeyPress && !forwarding_) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
        if (event->type() == QEvent::InputMethod) {
            inputMethodEvent(static_cast<QInputMethodEvent*>(event));
            return true;
        }
        // The middle button pastes the X selection: refused like any paste.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
            event->type() == QEvent::MouseButtonDblClick) {
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
                return true;
        }
        return false;
    }
    if (watched == view() && event->type() == QEvent::KeyPress)
        return PopupKey(static_cast<QKeyEvent*>(event));
    if (watched == view() && event->type() == QEvent::ShortcutOverride) {
        // Qt's list acts on Enter already here; claiming the key brings it
        // to PopupKey instead.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool qtOwn = key->key() == Qt::Key_F4 || ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
                                                        (key->modifiers() & Qt::AltModifier));
        if (qtOwn)
            return false;
        event->accept();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace marlune::qt
