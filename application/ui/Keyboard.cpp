/*
 * Turns fixed key tables into push buttons, and their clicks into synthetic key events for the
 * focused widget. A click runs through onPressed(), which emits the current mode's key and text,
 * to onButtonPressed(), which forwards them to onKeyPressed() or, in Chinese mode, may hold them
 * in a buffer. Each button sorts its modes by type and remembers the mode it left, so the keyboard
 * changes layout by asking its buttons to switch. Icons and the two layout-switching connections
 * come from updateButtons(), which runs again on each resize and therefore has to be repeatable.
 */
#include "ui/Keyboard.h"

#include "ui/UiResources.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolBar>
#include <QVBoxLayout>

namespace Vokra {

namespace {

// Qt style sheets write the scope operator of a namespaced class as two hyphens, so the selector
// matches Vokra::KeyButton.
const char* const kKeyStyle = "Vokra--KeyButton { background: #4395ff; border-radius: 5px;margin: 5px;font-size: 26px; "
                              "color: white;}Vokra--KeyButton:pressed { background: #01ddfd }";

KeyMode mode(int key, const char* value, const char* display = nullptr)
{
    KeyMode m;
    m.key = key;
    m.value = QString::fromUtf8(value);
    // Without a caption this stays null, while "" gives an empty but non-null string. KeyButton
    // replaces only the null one with the value, so the keys that carry an icon show no text.
    m.display = display ? QString::fromUtf8(display) : QString();
    return m;
}

// A letter key: lower case, upper case (same key code), special character.
QList<KeyMode> letter(int key, char lower, int specialKey, const char* special, const char* specialDisplay = nullptr)
{
    // Valid for 'a' to 'z' only: the offset turns 'q' into 'Q'. Lower case comes first in the list
    // because a button starts in its first mode.
    const char lowerText[2] = {lower, 0};
    const char upperText[2] = {char(lower - 'a' + 'A'), 0};
    return {mode(key, lowerText), mode(key, upperText), mode(specialKey, special, specialDisplay)};
}

QList<KeyRow> buildRows()
{
    const int unknown = Qt::Key_unknown;
    QList<KeyRow> rows{KeyRow(), KeyRow(), KeyRow(), KeyRow()};
    rows[0] = KeyRow{letter(Qt::Key_Q, 'q', Qt::Key_1, "1"), letter(Qt::Key_W, 'w', Qt::Key_2, "2"),
                     letter(Qt::Key_E, 'e', Qt::Key_3, "3"), letter(Qt::Key_R, 'r', Qt::Key_4, "4"),
                     letter(Qt::Key_T, 't', Qt::Key_5, "5"), letter(Qt::Key_Y, 'y', Qt::Key_6, "6"),
                     letter(Qt::Key_U, 'u', Qt::Key_7, "7"), letter(Qt::Key_I, 'i', Qt::Key_8, "8"),
                     letter(Qt::Key_O, 'o', Qt::Key_9, "9"), letter(Qt::Key_P, 'p', Qt::Key_0, "0")};
    // A button caption takes a single ampersand as a shortcut marker, so the J key needs "&&" to
    // show one; the text it sends is still "&".
    rows[1] = KeyRow{letter(Qt::Key_A, 'a', unknown, "~"),         letter(Qt::Key_S, 's', unknown, "!"),
                     letter(Qt::Key_D, 'd', Qt::Key_At, "@"),      letter(Qt::Key_F, 'f', Qt::Key_NumberSign, "#"),
                     letter(Qt::Key_G, 'g', Qt::Key_Percent, "%"), letter(Qt::Key_H, 'h', unknown, "'"),
                     letter(Qt::Key_J, 'j', unknown, "&", "&&"),   letter(Qt::Key_K, 'k', unknown, "*"),
                     letter(Qt::Key_L, 'l', unknown, "?")};
    rows[2] = KeyRow{{mode(Qt::Key_CapsLock, "", "")},
                     letter(Qt::Key_Z, 'z', Qt::Key_ParenLeft, "("),
                     letter(Qt::Key_X, 'x', Qt::Key_ParenRight, ")"),
                     letter(Qt::Key_C, 'c', Qt::Key_Minus, "-"),
                     letter(Qt::Key_V, 'v', unknown, "_"),
                     letter(Qt::Key_B, 'b', unknown, ":"),
                     letter(Qt::Key_N, 'n', Qt::Key_Semicolon, ";"),
                     letter(Qt::Key_M, 'm', Qt::Key_Slash, "/"),
                     {mode(Qt::Key_Backspace, "", "")}};
    rows[3] = KeyRow{{mode(Qt::Key_Mode_switch, "", "?123")},
                     {mode(Qt::Key_Space, " ", "")},
                     {mode(Qt::Key_Period, ".", ".")},
                     {mode(Qt::Key_Enter, "", "")}};
    return rows;
}

// Built when the library loads, like every static table of the application.
const QList<KeyRow> kRows = buildRows();

bool isAsciiLetter(const QString& text)
{
    if (text.size() != 1)
        return false;
    const QChar c = text.at(0);
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

} // namespace

void AbstractKeyboard::onKeyPressed(int key, QString value)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    // sendEvent() delivers before it returns and takes no ownership, so both events can live on
    // the stack.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, value, false, 1);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, value, false, 1);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

KeyButton::KeyButton(QList<KeyMode> modes, QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QString::fromLatin1(kKeyStyle));
    for (KeyMode m : modes) {
        // For the Q key, "q" becomes type 1, "Q" type 2 and "1" type 3. Empty texts also end as
        // type 3, which is why caps lock leaves the function keys alone.
        if (m.type == 0) {
            if (m.value.size() == 1 && m.value.at(0) >= QLatin1Char('a') && m.value.at(0) <= QLatin1Char('z'))
                m.type = 1;
            else if (m.value.size() == 1 && m.value.at(0) >= QLatin1Char('A') && m.value.at(0) <= QLatin1Char('Z'))
                m.type = 2;
            else
                m.type = 3;
        }
        if (m.display.isNull())
            m.display = m.value;
        m_modes.append(m);
    }
    // The previous mode starts as the first one too, so a key that has only a type 3 mode, such as
    // the period, returns to itself when special characters are toggled.
    if (!m_modes.isEmpty()) {
        m_curMode = m_modes.first();
        m_preMode = m_modes.first();
        setText(m_curMode.display);
    }
    // Connected before updateButtons() can add its own slots to the same signal. Slots run in
    // connection order, so a caps lock press is sent as a key first and switches the layout
    // afterwards.
    connect(this, &QPushButton::pressed, this, &KeyButton::onPressed);
}

void KeyButton::onPressed()
{
    emit pressed(m_curMode.key, m_curMode.value);
}

// Falls back to the first mode when the type is absent, and to a default KeyMode when the key has
// no modes.
KeyMode KeyButton::findMode(int type) const
{
    for (const KeyMode& m : m_modes)
        if (m.type == type)
            return m;
    return m_modes.isEmpty() ? KeyMode() : m_modes.first();
}

// Finds the current mode by its caption, so captions within one key must differ. The modulo wraps
// round: with three modes, index 2 leads to 0.
KeyMode KeyButton::nextMode() const
{
    for (int i = 0; i < m_modes.size(); ++i)
        if (m_modes.at(i).display == m_curMode.display)
            return m_modes.at((i + 1) % m_modes.size());
    return m_modes.isEmpty() ? KeyMode() : m_modes.first();
}

void KeyButton::setMode(const KeyMode& mode)
{
    m_curMode = mode;
    setText(m_curMode.display);
}

// A key showing its special character is skipped and keeps m_preMode, so it later returns to the
// case it had before.
void KeyButton::switchCapsLock()
{
    if (m_curMode.type == 3)
        return;
    m_preMode = m_curMode;
    setMode(findMode(m_curMode.type == 1 ? 2 : 1));
}

// Toggles: a key at "Q" stores that mode and shows "1", and the next call brings "Q" back rather
// than "q".
void KeyButton::switchSpecialChar()
{
    if (m_curMode.type == 3) {
        setMode(m_preMode);
        return;
    }
    m_preMode = m_curMode;
    setMode(findMode(3));
}

void KeyButton::switchNextMode()
{
    setMode(nextMode());
}

// The index must be 0 to 3. The reference points into the static table, so it does not depend on
// any Keyboard object.
const KeyRow& Keyboard::row(int index)
{
    return kRows.at(index);
}

Keyboard::Keyboard(QWidget* parent) : AbstractKeyboard(parent)
{
    initUiResources();
    resize(595, 280);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    updateButtons();

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* toolBar = new QToolBar(this);
    auto* spacer = new QWidget(toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toolBar->addWidget(spacer);
    auto* closeButton = new QPushButton(style()->standardIcon(QStyle::SP_TitleBarCloseButton), QString(), toolBar);
    // Closing must not take the focus from the field being edited.
    closeButton->setFocusPolicy(Qt::NoFocus);
    toolBar->addWidget(closeButton);
    // Lowering only puts the keyboard beneath its sibling widgets; it is neither hidden nor
    // destroyed, and raising it brings it back.
    connect(closeButton, &QPushButton::pressed, this, &QWidget::lower, Qt::DirectConnection);
    layout->addWidget(toolBar, 8);

    // One stretch factor per key of the row, read by position: a key added to either table row
    // needs an entry here, or at() runs out of range.
    const QList<int> thirdRowStretch = {70, 69, 69, 69, 69, 69, 69, 69, 70};
    const QList<int> fourthRowStretch = {12, 56, 10, 22};
    for (int r = 0; r < 4; ++r) {
        auto* rowLayout = new QHBoxLayout();
        if (r == 0)
            rowLayout->setSizeConstraint(QLayout::SetNoConstraint);
        if (r >= 2)
            rowLayout->setSpacing(0);
        // Equal gaps at both ends indent the nine letters of this row beneath the ten above.
        if (r == 1)
            rowLayout->addSpacing(20);
        const KeyRow& keys = kRows.at(r);
        for (int k = 0; k < keys.size(); ++k) {
            const int stretch = r == 2 ? thirdRowStretch.at(k) : r == 3 ? fourthRowStretch.at(k) : 0;
            rowLayout->addWidget(createButton(keys.at(k)), stretch);
        }
        if (r == 1)
            rowLayout->addSpacing(20);
        layout->addLayout(rowLayout, 15);
    }
    setStyleSheet(QStringLiteral("background-color: rgb(255,255,255)"));
}

KeyButton* Keyboard::createButton(const QList<KeyMode>& modes)
{
    auto* button = new KeyButton(modes, this);
    connect(button, &KeyButton::pressed, this, &Keyboard::onButtonPressed);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return button;
}

void Keyboard::updateButtons()
{
    // Two thirds of a nominal key, 9% of the width by 20% of the height: 595 by 280 gives 53 by
    // 56, hence an icon of 35 by 37.
    const QSize iconSize((2 * int(width() * 0.09)) / 3, (2 * int(height() * 0.2)) / 3);
    for (KeyButton* button : findChildren<KeyButton*>()) {
        button->setIconSize(iconSize);
        switch (button->currentMode().key) {
        case Qt::Key_Space: button->setIcon(QIcon(QStringLiteral(":/Keyboard/icon/space.png"))); break;
        case Qt::Key_Backspace: button->setIcon(QIcon(QStringLiteral(":/Keyboard/icon/backspace.png"))); break;
        case Qt::Key_Enter: button->setIcon(QIcon(QStringLiteral(":/Keyboard/icon/enter.png"))); break;
        case Qt::Key_CapsLock:
            button->setIcon(QIcon(QStringLiteral(":/Keyboard/icon/caplock.png")));
            // The string form selects the inherited pressed() without arguments, not KeyButton's
            // own overload. UniqueConnection keeps repeated resizes from stacking connections; two
            // of them would switch the case and straight back.
            connect(button, SIGNAL(pressed()), this, SLOT(switchCapsLock()), Qt::UniqueConnection);
            break;
        case Qt::Key_Mode_switch:
            connect(button, SIGNAL(pressed()), this, SLOT(switchSpecialChar()), Qt::UniqueConnection);
            break;
        default: break;
        }
    }
}

void Keyboard::switchCapsLock()
{
    for (KeyButton* button : findChildren<KeyButton*>())
        button->switchCapsLock();
}

void Keyboard::switchSpecialChar()
{
    for (KeyButton* button : findChildren<KeyButton*>())
        button->switchSpecialChar();
}

void Keyboard::switchEnOrCh()
{
    m_isChinese = !m_isChinese;
    for (KeyButton* button : findChildren<KeyButton*>())
        if (button->currentMode().key == Qt::Key_Context1)
            button->switchNextMode();
}

void Keyboard::onButtonPressed(const int& code, const QString& text)
{
    if (!m_isChinese) {
        onKeyPressed(code, text);
        m_bufferText.clear();
        return;
    }
    // In Chinese mode a digit or Backspace goes straight to the widget while the buffer is empty,
    // and a letter starts the buffer. With "ni" buffered, Backspace leaves "n" and the widget
    // receives nothing.
    if (!isAsciiLetter(text) && m_bufferText.isEmpty())
        onKeyPressed(code, text);
    else if (code == Qt::Key_Backspace)
        m_bufferText.chop(1);
    else
        m_bufferText.append(text);
}

void Keyboard::clearBufferText()
{
    m_bufferText.clear();
}

void Keyboard::mousePressEvent(QMouseEvent* event)
{
    // Remembers where inside the frame the drag began; subtracting it on each move keeps that
    // point under the pointer instead of jumping the corner there.
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    AbstractKeyboard::mousePressEvent(event);
}

void Keyboard::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPos() - m_dragOffset);
    AbstractKeyboard::mouseMoveEvent(event);
}

void Keyboard::resizeEvent(QResizeEvent* event)
{
    AbstractKeyboard::resizeEvent(event);
    updateButtons();
}

// A plain QWidget subclass does not paint its style sheet background by itself; drawing PE_Widget
// through the style does it.
void Keyboard::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

} // namespace Vokra
