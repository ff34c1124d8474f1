#pragma once
// What a page needs of the message overlay: each page carries this as a second base and speaks to the overlay with
// its own key (a new braced UUID per page object). An empty key in a call means the page's own key.

#include <QString>

class IMsgForm {
public:
    IMsgForm();
    ~IMsgForm();

    virtual bool execMsg(QString text, int icon, int btn, QString key = QString());
    virtual bool execMsgTitled(QString title, QString text, int icon, int btn, QString key = QString());
    virtual bool execMsgCode(int code, QString text, int icon, int btn, QString key = QString());
    virtual bool showMsg(QString text, int icon, int btn, QString key = QString());
    virtual bool showMsgTitled(QString title, QString text, int icon, int btn, QString key = QString());
    virtual bool showMsgCode(int code, QString text, int icon, int btn, QString key = QString());
    // Releases the overlay with result 1, whoever owns it.
    virtual void closeMsg();
    void showProgress(QString title, QString text, float value, float maxval);

    QString msgKey;

protected:
    IMsgForm(const IMsgForm&) = default;
    IMsgForm& operator=(const IMsgForm&) = default;
};
