#include "ui/MsgForm.h"

#include "ui/UiResources.h"
#include "ui_MsgForm.h"

#include "core/EventHandler.h"
#include "core/LogLine.h"
#include "core/PromptTurns.h"

#include "clock/Clock.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The worker request this thread made last through showPrompt (0: none).
thread_local quint64 t_lastWorkerRequest = 0;

using PromptButton::kClose;
using PromptButton::kOk;
using PromptButton::kYesNo;

} // namespace

MsgForm::MsgForm(QWidget* parent) : QWidget(parent), ui(new Ui::MsgForm)
{
    initUiResources();
    ui->setupUi(this);
    // The message's label scrolls inside the area the form gives it, in the same place among the form's widgets.
    textScroller_ = new QScrollArea(ui->frame_msg);
    textScroller_->setObjectName(QStringLiteral("scrollArea_text"));
    textScroller_->setGeometry(ui->label_text->geometry());
    textScroller_->setFrameShape(QFrame::NoFrame);
    textScroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textScroller_->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; }"
        "QScrollBar:vertical { width: 14px; background: rgba(0, 0, 0, 60); border: none; margin: 0px; }"
        "QScrollBar::handle:vertical { background: rgb(255, 255, 255); min-height: 40px; border-radius: 6px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    textScroller_->viewport()->setAutoFillBackground(false);
    textScroller_->stackUnder(ui->pushButton_No);
    textScroller_->setWidget(ui->label_text);
    textScroller_->widget()->setAutoFillBackground(false);
    // A finger drags the text on the touch screen, as well as the scroll bar.
    QScroller::grabGesture(textScroller_->viewport(), QScroller::LeftMouseButtonGesture);
    move(0, 0);
    lower();
    // Quitting joins the worker threads on the GUI thread: none of them may still wait for an answer then.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(
            application, &QCoreApplication::aboutToQuit, this, [this] { setClosing(true); }, Qt::DirectConnection);
}

MsgForm::~MsgForm()
{
    delete ui;
}

void MsgForm::showPrompt(const QString& title, const QString& prompt, int icon, int btn, const QString& key)
{
    quint64 id = 0;
    const bool onGuiThread = QThread::currentThread() == thread();
    {
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        id = nextRequest_++;
        // This thread has moved on: nobody will read the answer to its earlier request. If that one still waits
        // its turn, the rule says whether it still goes up then.
        answers_.remove(t_lastWorkerRequest);
        awaited_.erase(t_lastWorkerRequest);
        const PromptTurns::Request next{title, prompt, icon, btn, key};
        pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                      [&, previous = t_lastWorkerRequest](const WorkerRequest& r) {
                                          return r.id == previous &&
                                                 !PromptTurns::keepsItsTurn({r.title, r.prompt, r.icon, r.btn, r.key},
                                                                            next);
                                      }),
                       pending_.end());
        t_lastWorkerRequest = id;
        if (closing_) {
            answers_[id] = 0;
            return;
        }
        awaited_.insert(id);
        pending_.push_back({id, title, prompt, icon, btn, key});
        if (!onGuiThread)
            inFlight_.insert(id);
    }
    // A worker object living on the GUI thread may emit from there: waiting for the GUI thread would wait for itself.
    if (onGuiThread) {
        presentWorkerRequest(id);
        return;
    }
    // Like a blocking queued call, the worker goes on once the GUI thread has taken the request; unlike one, the
    // wait also ends when the application closes, so a GUI thread joining this worker never waits for itself.
    QMetaObject::invokeMethod(this, "presentWorkerRequest", Qt::QueuedConnection, Q_ARG(quint64, id));
    std::unique_lock<std::mutex> lock(m_ownerMutex);
    freed_.wait(lock, [&] { return closing_ || !inFlight_.count(id); });
}

void MsgForm::setClosing(bool closing)
{
    {
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        closing_ = closing;
        if (!closing)
            return;
        for (const WorkerRequest& request : pending_)
            answers_[request.id] = 0;
        pending_.clear();
        inFlight_.clear();
        if (shownRequest_ != 0)
            answers_[shownRequest_] = 0;
    }
    freed_.notify_all();
}

void MsgForm::presentWorkerRequest(quint64 id)
{
    WorkerRequest request;
    {
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        if (inFlight_.erase(id))
            freed_.notify_all();
        auto it = std::find_if(pending_.begin(), pending_.end(), [id](const WorkerRequest& r) { return r.id == id; });
        if (it == pending_.end())
            return;
        PromptTurns::Overlay overlay;
        overlay.up = up_;
        overlay.ownerKey = m_ownerKey;
        overlay.questionAwaited = up_ && shownRequest_ != 0 && awaited_.count(shownRequest_) != 0;
        overlay.event = shownEvent_;
        overlay.buttons = shownButtons_;
        overlay.icon = shownIcon_;
        const PromptTurns::Turn turn = PromptTurns::turnOf(overlay,
                                                           {it->title, it->prompt, it->icon, it->btn, it->key});
        if (turn == PromptTurns::Turn::AnswerAtOnce) {
            answers_[it->id] = 1;
            pending_.erase(it);
            return;
        }
        if (turn == PromptTurns::Turn::Wait)
            return; // showNextPending takes it when the overlay is released
        // Released a moment ago, with older requests still in line (a notice a later one had replaced comes back
        // first): this one keeps its place behind them; showNextPending, already on its way, takes the first.
        if (!up_ && turn == PromptTurns::Turn::Show && pending_.front().id != id)
            return;
        const bool replacesAnother = up_ && shownRequest_ != 0 && it->key != m_ownerKey;
        if (replacesAnother)
            answers_[shownRequest_] = 0; // the same event's notice took its place: as if closed, it asked nothing
        request = *it;
        pending_.erase(it);
        // The notice it replaces is not lost: it comes back first once the new one goes. A job's end stays until the
        // operator closes it, whatever the service that also saw the fault shows, withdraws or shows next.
        if (replacesAnother)
            pending_.push_front({nextRequest_++, shownWorker_.title, shownWorker_.prompt, shownWorker_.icon,
                                 shownWorker_.btn, shownWorker_.key});
        if (request.btn == kOk)
            answers_[request.id] = 1;
        up_ = true;
        if (request.btn != kOk) {
            shownRequest_ = request.id;
            shownWorker_ = request;
        }
    }
    if (request.btn == kOk) {
        release(1, Releaser::OwnKey);
        freed_.notify_all();
        return;
    }
    // In the event log already: OperatorPrompt::showCode wrote it when the worker asked.
    present(request.title, request.prompt, request.icon, request.btn, request.key, false);
}

void MsgForm::withdraw(const QString& text, const QString& key)
{
    if (QThread::currentThread() == thread()) {
        withdrawOnGui(text, key);
        return;
    }
    // Nobody waits for the take-down: the asker goes on, the GUI thread takes it down when it comes to it.
    QMetaObject::invokeMethod(
        this, [this, text, key] { withdrawOnGui(text, key); }, Qt::QueuedConnection);
}

void MsgForm::withdrawOnGui(const QString& text, const QString& key)
{
    bool shown = false;
    {
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->key == key && it->prompt == text) {
                answers_[it->id] = 0;
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        shown = up_ && m_ownerKey == key && shownPrompt_ == text;
    }
    freed_.notify_all();
    if (shown)
        release(0, Releaser::Other);
}

void MsgForm::showNextPending()
{
    quint64 next = 0;
    {
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        if (up_ || pending_.empty())
            return;
        next = pending_.front().id;
    }
    presentWorkerRequest(next);
}

int MsgForm::pendingWorkerRequests() const
{
    std::lock_guard<std::mutex> lock(m_ownerMutex);
    return int(pending_.size());
}

bool MsgForm::holdsMessageOf(const QString& key) const
{
    std::lock_guard<std::mutex> lock(m_ownerMutex);
    if (up_ && m_ownerKey == key)
        return true;
    return std::any_of(pending_.begin(), pending_.end(), [&key](const WorkerRequest& r) { return r.key == key; });
}

int MsgForm::waitResult()
{
    return *waitAnswer(-1);
}

std::optional<int> MsgForm::waitResultFor(int ms)
{
    return waitAnswer(std::max(ms, 0));
}

std::optional<int> MsgForm::waitAnswer(std::int64_t ms)
{
    QCoreApplication::processEvents();
    const wax::Clock& clock = wax::Clock::instance();
    std::unique_lock<std::mutex> lock(m_ownerMutex);
    if (t_lastWorkerRequest != 0) {
        const quint64 id = t_lastWorkerRequest;
        if (!clock.waitForMs(freed_, lock, ms, [&] { return closing_ || answers_.contains(id); }))
            return std::nullopt;
        t_lastWorkerRequest = 0;
        awaited_.erase(id);
        return answers_.take(id);
    }
    if (!clock.waitForMs(freed_, lock, ms, [this] { return closing_ || !up_; }))
        return std::nullopt;
    return closing_ ? 0 : m_result;
}

bool MsgForm::isUp() const
{
    std::lock_guard<std::mutex> lock(m_ownerMutex);
    return up_;
}

bool MsgForm::isClosing() const
{
    std::lock_guard<std::mutex> lock(m_ownerMutex);
    return closing_;
}

QString MsgForm::ownerKey() const
{
    std::lock_guard<std::mutex> lock(m_ownerMutex);
    return m_ownerKey;
}

void MsgForm::closeWithResult(int value)
{
    release(value, Releaser::Other);
}

void MsgForm::on_pushButton_Yes_clicked()
{
    release(1, Releaser::Operator);
}

void MsgForm::on_pushButton_No_clicked()
{
    release(0, Releaser::Operator);
}

void MsgForm::on_pushButton_close_clicked()
{
    release(0, Releaser::Operator);
}

void MsgForm::release(int result, Releaser by)
{
    bool morePending = false;
    {
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        m_result = result;
        up_ = false;
        // Only a worker still waiting reads it: a notice its thread moved on from keeps no answer.
        if (shownRequest_ != 0 && awaited_.count(shownRequest_) != 0)
            answers_[shownRequest_] = by == Releaser::Other ? 0 : result;
        shownRequest_ = 0;
        morePending = !pending_.empty();
    }
    freed_.notify_all();
    lower();
    for (QEventLoop* loop : std::as_const(waitingLoops_))
        loop->quit();
    emit released(result);
    if (morePending)
        QTimer::singleShot(0, this, &MsgForm::showNextPending);
}

bool MsgForm::accept(const QString& key)
{
    std::lock_guard<std::mutex> lock(m_ownerMutex);
    if (up_ && key != m_ownerKey)
        return false;
    up_ = true;
    return true;
}

bool MsgForm::showMessageForm(QString _title, QString info, int icon, int btn, QString key)
{
    if (!accept(key))
        return false;
    if (btn == kOk) {
        release(1, Releaser::OwnKey);
        return false;
    }
    {
        // A page's request replacing a worker's message of the same key: the worker's question is not answered
        // by whatever the page's message gets.
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        if (shownRequest_ != 0)
            answers_[shownRequest_] = 0;
        shownRequest_ = 0;
    }
    present(_title, info, icon, btn, key, true);
    return true;
}

void MsgForm::present(QString title, const QString& info, int icon, int btn, const QString& key, bool logCode)
{
    {
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        m_ownerKey = key;
    }
    ui->pushButton_Yes->hide();
    ui->pushButton_No->hide();
    ui->pushButton_close->hide();
    ui->progressBar->hide();

    QString text = info;
    QString yesText = tr("是");
    QString noText = tr("否");
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(info.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError) {
        const QJsonObject object = document.object();
        text = object.value(QStringLiteral("text")).toString();
        yesText = object.value(QStringLiteral("Yes")).toString();
        noText = object.value(QStringLiteral("No")).toString();
    }
    ui->pushButton_Yes->setText(yesText);
    ui->pushButton_No->setText(noText);

    QString iconTitle;
    switch (icon) {
    case 2:
        iconTitle = tr("警告");
        ui->label_backImage->setStyleSheet(
            QStringLiteral("#label_backImage{background-image: url(:/icon/Warning.png)}"));
        break;
    case 1:
        title.clear();
        iconTitle = tr("提示");
        ui->label_backImage->setStyleSheet(
            QStringLiteral("#label_backImage{background-image: url(:/icon/Information.png)}"));
        break;
    case 3:
        iconTitle = tr("错误");
        ui->label_backImage->setStyleSheet(
            QStringLiteral("#label_backImage{background-image: url(:/icon/Critical.png)}"));
        break;
    default: break;
    }
    if ((btn & kYesNo) == kYesNo) {
        ui->pushButton_Yes->setEnabled(true);
        ui->pushButton_No->setEnabled(true);
        ui->pushButton_Yes->show();
        ui->pushButton_No->show();
    }
    if (btn & kClose)
        ui->pushButton_close->show();
    if (!title.isEmpty()) {
        iconTitle += QStringLiteral(" (") + title + QStringLiteral(")");
        bool isCode = false;
        const EventCode code = title.toUInt(&isCode, 16);
        if (isCode) {
            if (logCode)
                EventHandler::logEvent(code, text);
            if (code >= 0x80000000u)
                qWarning() << (merrowLogPrefix("showMessageForm", 166) + title + QStringLiteral(" : ") + text);
        }
    }
    showText(text);
    ui->label_title->setText(iconTitle);
    shownPrompt_ = info;
    shownEvent_ = PromptTurns::eventCodeOf(title);
    shownTitle_ = iconTitle;
    shownText_ = text;
    shownButtons_ = btn;
    shownIcon_ = icon;
    repaint();
    raise();
    emit messageShown(iconTitle, text, icon, btn, key);
}

namespace {

constexpr QChar kZeroWidthSpace(0x200B);

// Plain text whose words wider than `width` may break after any character: a model name of 255 bytes without a
// space is wrapped like any line instead of running off both sides. Rich text (a card's table) is left as it is.
QString breakableText(const QString& text, const QFontMetrics& metrics, int width)
{
    if (Qt::mightBeRichText(text))
        return text;
    QString result;
    result.reserve(text.size());
    int wordStart = 0;
    const auto addWord = [&](int end) {
        const QString word = text.mid(wordStart, end - wordStart);
        if (metrics.horizontalAdvance(word) <= width) {
            result += word;
            return;
        }
        for (int i = 0; i < word.size(); ++i) {
            result += word[i];
            if (i + 1 < word.size() && !word[i].isHighSurrogate())
                result += kZeroWidthSpace;
        }
    };
    for (int i = 0; i < text.size(); ++i) {
        if (!text[i].isSpace())
            continue;
        addWord(i);
        result += text[i];
        wordStart = i + 1;
    }
    addWord(int(text.size()));
    return result;
}

// The height the text takes wrapped at `width` in this font. Rich text (a card's table, say) is laid out as the
// label lays it out; measured as plain text its markup would count as words.
int textHeight(const QString& text, const QFont& font, int width)
{
    if (!Qt::mightBeRichText(text))
        return QFontMetrics(font)
            .boundingRect(QRect(0, 0, width, std::numeric_limits<int>::max() / 2), Qt::AlignCenter | Qt::TextWordWrap,
                          text)
            .height();
    QTextDocument document;
    document.setDefaultFont(font);
    document.setHtml(text);
    document.setTextWidth(width);
    return int(std::ceil(document.size().height()));
}

QFont messageFont(int pixels)
{
    QFont font(QStringLiteral("微软雅黑"));
    font.setWeight(QFont::Bold);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

void MsgForm::showText(const QString& text)
{
    constexpr int kUsualPixels = 20;
    constexpr int kSmallestPixels = 12;
    // A text that scrolls anyway is shown in a type that reads comfortably.
    constexpr int kScrolledPixels = 16;
    QLabel* label = ui->label_text;
    const QSize area = textScroller_->size();
    int pixels = kUsualPixels;
    QString shown;
    bool fits = false;
    for (;; --pixels) {
        const QFont font = messageFont(pixels);
        shown = breakableText(text, QFontMetrics(font), area.width());
        fits = textHeight(shown, font, area.width()) <= area.height();
        if (fits || pixels == kSmallestPixels)
            break;
    }
    QSize labelSize = area;
    if (!fits) {
        // Even the smallest type does not hold it all: the text starts at the top, so its beginning shows, and
        // scrolls beside the scroll bar.
        pixels = kScrolledPixels;
        const int width = area.width() - textScroller_->verticalScrollBar()->sizeHint().width();
        const QFont font = messageFont(pixels);
        shown = breakableText(text, QFontMetrics(font), width);
        labelSize = QSize(width, textHeight(shown, font, width) + QFontMetrics(font).descent());
    }
    label->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 0);\ncolor: rgb(255, 255, 255);\n"
                                        "font: 75 %1px \"微软雅黑\";")
                             .arg(pixels));
    label->setAlignment(fits ? Qt::AlignCenter : Qt::AlignHCenter | Qt::AlignTop);
    label->setText(shown);
    label->resize(labelSize);
    textScroller_->verticalScrollBar()->setValue(0);
}

void MsgForm::MessageFormProgress(QString title, QString text, float value, float maxval, QString key)
{
    if (!accept(key))
        return;
    {
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        m_ownerKey = key;
    }
    showText(text);
    ui->label_title->setText(title);
    shownPrompt_ = text;
    shownEvent_ = 0;
    ui->pushButton_Yes->setEnabled(false);
    ui->pushButton_No->setEnabled(false);
    ui->pushButton_Yes->hide();
    ui->pushButton_No->hide();
    ui->pushButton_close->show();
    ui->progressBar->setRange(0, int(maxval));
    ui->progressBar->setValue(int(value));
    ui->progressBar->show();
    ui->label_backImage->setStyleSheet(
        QStringLiteral("#label_backImage{background-image: url(:/icon/Information.png)}"));
    shownTitle_ = title;
    shownText_ = text;
    shownButtons_ = kClose;
    raise();
    repaint();
}

bool MsgForm::execMessageForm(QString title, QString text, int icon, int btn, QString key)
{
    if (!showMessageForm(title, text, icon, btn, key))
        return false;
    // Each blocking request waits in a loop of its own: a nested request cannot end the outer one's wait early.
    QEventLoop loop;
    waitingLoops_.append(&loop);
    loop.exec();
    waitingLoops_.removeOne(&loop);
    return m_result != 0;
}
