#pragma once
// The on-screen keyboard: four rows of keys whose presses become ordinary key press and release events for the
// widget that has the input focus. Keys never take the focus, so the text field keeps it while typing. Letter keys
// switch between lower case, upper case and a special-character mode; function keys have one mode.

#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace Vokra {

struct KeyMode {
    int key = 0;     // Qt key code
    QString value;   // the text the key sends
    QString display; // the caption; null stands for `value`
    int type = 0;    // 0 derive from value, 1 lower case, 2 upper case, 3 special character
};

// One row of keys, each key the list of its modes.
using KeyRow = QList<QList<KeyMode>>;

class AbstractKeyboard : public QWidget {
    Q_OBJECT

public:
    explicit AbstractKeyboard(QWidget* parent = nullptr) : QWidget(parent) {}

signals:
    void keyPressed(int key, QString value);

public slots:
    virtual void update(QString text) { Q_UNUSED(text); }
    // Sends the key as a press and a release to the focus widget; nothing without one.
    void onKeyPressed(int key, QString value);
};

class KeyButton : public QPushButton {
    Q_OBJECT

public:
    KeyButton(QList<KeyMode> modes, QWidget* parent);

    KeyMode currentMode() const { return m_curMode; }
    KeyMode findMode(int type) const;
    KeyMode nextMode() const;
    void switchCapsLock();
    void switchSpecialChar();
    void switchNextMode();

signals:
    void pressed(int key, QString value);

public slots:
    void onPressed();

private:
    void setMode(const KeyMode& mode);

    QList<KeyMode> m_modes;
    KeyMode m_curMode;
    KeyMode m_preMode;
};

class Keyboard : public AbstractKeyboard {
    Q_OBJECT

public:
    explicit Keyboard(QWidget* parent = nullptr);

    // The key tables, one list of modes per key, row by row.
    static const KeyRow& row(int index);

public slots:
    void switchCapsLock();
    void switchSpecialChar();
    void switchEnOrCh();
    void onButtonPressed(const int& code, const QString& text);
    void clearBufferText();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    KeyButton* createButton(const QList<KeyMode>& modes);
    void updateButtons();

    bool m_isChinese = false;
    QString m_bufferText;
    QPoint m_dragOffset;
};

// A list of candidate words for a Chinese input mode; the mode is dormant and no object of it is made.
class ChineseWidget : public QListWidget {
    Q_OBJECT

public:
    explicit ChineseWidget(QWidget* parent = nullptr) : QListWidget(parent) {}

signals:
    void pressedChanged(int code, QString text);

public slots:
    void onItemClicked(QListWidgetItem* item) { emit pressedChanged(-1, item ? item->text() : QString()); }
};

} // namespace Vokra
