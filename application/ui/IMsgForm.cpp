/*
 * Passes a page's messages on to the one shared overlay. Plain calls go on with an empty title and
 * coded calls with the code as title; both end in the titled call, which settles the key. These
 * inner calls are virtual, so overriding a titled call also changes its plain and coded forms.
 */
#include "ui/IMsgForm.h"

#include "ui/MsgForm.h"

#include "core/Singleton.h"

#include <QUuid>

namespace {

// Lower-case hex, zero-filled on the left: 0x1A2B gives "00001a2b".
QString codeTitle(int code)
{
    // Formatted from the signed value: only 0 to 0x7FFFFFFF give the eight digits the overlay takes as an event.
    return QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0'));
}

} // namespace

// Copying bypasses this constructor, so a copy shares its source's key.
IMsgForm::IMsgForm() : msgKey(QUuid::createUuid().toString())
{
}

IMsgForm::~IMsgForm() = default;

bool IMsgForm::execMsg(QString text, int icon, int btn, QString key)
{
    return execMsgTitled(QString(), text, icon, btn, key);
}

bool IMsgForm::execMsgTitled(QString title, QString text, int icon, int btn, QString key)
{
    return Singleton<MsgForm>::instance()->execMessageForm(title, text, icon, btn, key.isEmpty() ? msgKey : key);
}

bool IMsgForm::execMsgCode(int code, QString text, int icon, int btn, QString key)
{
    return execMsgTitled(codeTitle(code), text, icon, btn, key);
}

bool IMsgForm::showMsg(QString text, int icon, int btn, QString key)
{
    return showMsgTitled(QString(), text, icon, btn, key);
}

bool IMsgForm::showMsgTitled(QString title, QString text, int icon, int btn, QString key)
{
    return Singleton<MsgForm>::instance()->showMessageForm(title, text, icon, btn, key.isEmpty() ? msgKey : key);
}

bool IMsgForm::showMsgCode(int code, QString text, int icon, int btn, QString key)
{
    return showMsgTitled(codeTitle(code), text, icon, btn, key);
}

void IMsgForm::closeMsg()
{
    Singleton<MsgForm>::instance()->closeWithResult(1);
}

// Takes no key: progress is shown under the page's own msgKey.
void IMsgForm::showProgress(QString title, QString text, float value, float maxval)
{
    Singleton<MsgForm>::instance()->MessageFormProgress(title, text, value, maxval, msgKey);
}
