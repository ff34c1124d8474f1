#include "ui/MsgForm.h"

#include "core/EventHandler.h"
#include "core/LogLine.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

MsgForm::MsgForm()
{
    setObjectName(QStringLiteral("MsgForm"));
}

bool MsgForm::isUp() const
{
    std::lock_guard<std::mutex> lock(m_ownerMutex);
    return up_;
}

int MsgForm::waitResult()
{
    QCoreApplication::processEvents();
    std::unique_lock<std::mutex> lock(m_ownerMutex);
    freed_.wait(lock, [this] { return !up_; });
    return m_result;
}

void MsgForm::closeWithResult(int value)
{
    release(value);
}

void MsgForm::release(int result)
{
    {
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        m_result = result;
        up_ = false;
    }
    freed_.notify_all();
    emit released(result);
}

bool MsgForm::showMessageForm(QString _title, QString info, int icon, int btn, QString key)
{
    {
        std::lock_guard<std::mutex> lock(m_ownerMutex);
        if (up_ && key != m_ownerKey)
            return false;
        up_ = true;
    }
    if (btn == kOk) {
        release(1);
        return false;
    }
    m_ownerKey = key;

    QString text = info;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(info.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError)
        text = document.object().value(QStringLiteral("text")).toString();

    QString iconTitle;
    switch (icon) {
    case 2: iconTitle = tr("警告"); break;
    case 1:
        _title.clear();
        iconTitle = tr("提示");
        break;
    case 3: iconTitle = tr("错误"); break;
    default: break;
    }
    if (!_title.isEmpty()) {
        iconTitle += QStringLiteral(" (") + _title + QStringLiteral(")");
        bool isCode = false;
        const EventCode code = _title.toUInt(&isCode, 16);
        if (isCode) {
            EventHandler::logEvent(code, text);
            if (code >= 0x80000000u)
                qWarning() << (merrowLogPrefix("showMessageForm", 166) + _title + QStringLiteral(" : ") + text);
        }
    }
    shownTitle_ = iconTitle;
    shownText_ = text;
    shownButtons_ = btn;
    emit messageShown(iconTitle, text, icon, btn, key);
    return true;
}
