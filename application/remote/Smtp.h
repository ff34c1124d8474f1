#pragma once
// Sends one mail over a connected socket, one dialogue step per call of PutSendLine: EHLO (and STARTTLS when the
// connection is still plain and the server offers it), AUTH LOGIN, MAIL FROM, RCPT TO, DATA, the body, QUIT. Every
// reply code is checked and the first refusal ends the dialogue. The login is sent only over an encrypted
// connection, and neither the password nor its Base64 reaches the log. Nothing in the application sends mail this
// way (the notification mail goes through the external mail program); the class is kept for tools and tests.

#include <QObject>
#include <QString>
#include <QStringList>

class QSslSocket;
class QTextStream;

class Smtp : public QObject {
    Q_OBJECT
public:
    // The socket is connected (plain or TLS at once) and its greeting not yet read; the object takes it over.
    Smtp(QSslSocket* socket, const QString& sender, const QString& password, const QStringList& recipients,
         const QString& body, quint32 readTimeoutMs = 30000, QObject* parent = nullptr);
    ~Smtp() override;

    // Performs the step due; answers whether every step so far was accepted.
    bool PutSendLine();
    QString sendCommand(const QString& command);
    static QString toBase64(const QString& text);

    quint32 currentStep() const { return step; }
    QStringList collectedResponses() const { return responses; }

signals:
    void status(QString text);
    void SendLine();

private:
    void accept(const QString& reply);
    void refuse(const QString& why);
    // The code of the last answer, its final line being the first of the text.
    int answerCode() const;
    bool readGreeting();
    QString sendHidden(const QString& command, const char* shownAs);
    QString send(const QString& command, const QString& shownAs);

    quint32 step = 1;
    QStringList responses;
    bool connected = false;
    QString sender;
    QString password;
    QString body;
    QTextStream* stream = nullptr;
    QSslSocket* socket = nullptr;
    QStringList recipients;
    QString answer;
    quint32 readTimeoutMs;
    bool success = true;
    bool greeted = false;
};
