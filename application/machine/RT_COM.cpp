/*
 * Carries framed messages over a serial port that can vanish and return. Outgoing frames are
 * encoded and written under portMutex_; incoming bytes arrive through a port_ callback, pass one
 * by one through decoder_ and leave as complete frames through onFrame. errorMutex_ guards the
 * error text and port label, and is taken inside portMutex_ where both are held, so the reverse
 * order could deadlock.
 */
#include "machine/RT_COM.h"

#include "core/LogLine.h"
#include "linux/SerialPortMap.h"

#include <cstdio>

RT_COM::RT_COM()
    : decoder_(AdapterFrameDecoder::kDefaultBufferSize, marks_),
      port_([this](const char* bytes, qint64 count) { handleData(bytes, count); },
            [this](bool present, const QString& reason) { presenceChanged(present, reason); })
{
}

// Stops the port while the decoder and mutexes its callbacks use still exist.
RT_COM::~RT_COM()
{
    close();
}

int RT_COM::open(unsigned portNumber, int baudRate)
{
    std::lock_guard<std::mutex> lock(portMutex_);
    const QString name = comPortName(portNumber);
    // The device the port name leads to is what gets opened, so that is what the line shows (the name itself
    // when it leads nowhere).
    QString error;
    const QString path = serialDevicePath(name, &error);
    std::printf("com= %s\r\n", (path.isEmpty() ? name : path).toLocal8Bit().constData());
    std::fflush(stdout);

    // Asking again for the port and speed already open keeps the running connection; a change of
    // either restarts it.
    if (open_ && portNumber == portNumber_ && baudRate == baudRate_)
        return 1;
    closeLocked();

    portNumber_ = portNumber;
    baudRate_ = baudRate;
    {
        std::lock_guard<std::mutex> errorLock(errorMutex_);
        // Set before the start, because presenceChanged may need the label as soon as the port
        // runs.
        portLabel_ = QStringLiteral("%1 (%2)").arg(name, path);
    }
    if (path.isEmpty() || !port_.start(path, baudRate, &error)) {
        std::lock_guard<std::mutex> errorLock(errorMutex_);
        lastError_ = path.isEmpty() ? error : QStringLiteral("%1 (%2): %3").arg(name, path, error);
        return 0;
    }
    open_ = true;
    return 1;
}

void RT_COM::close()
{
    std::lock_guard<std::mutex> lock(portMutex_);
    closeLocked();
}

void RT_COM::closeLocked()
{
    port_.stop();
    open_ = false;
}

QString RT_COM::lastError() const
{
    std::lock_guard<std::mutex> lock(errorMutex_);
    return lastError_;
}

// The result counts encoded bytes handed to the port, not payload bytes; 0 means nothing was sent.
unsigned RT_COM::writeFrame(const std::uint8_t* bytes, unsigned count, int timeoutMs)
{
    if (!bytes)
        return 0;
    return writeSerial(encodeAdapterFrame(bytes, count, marks_), 1, timeoutMs);
}

unsigned RT_COM::writeFrames(const std::vector<std::array<std::uint8_t, 16>>& frames, int timeoutMs)
{
    // Joined into one buffer so that a single write under one lock carries them all and no other
    // caller's frame gets in between.
    QByteArray serial;
    for (const auto& frame : frames)
        serial += encodeAdapterFrame(frame.data(), frame.size(), marks_);
    return frames.empty() ? 0 : writeSerial(serial, frames.size(), timeoutMs);
}

unsigned RT_COM::writeSerial(const QByteArray& serial, std::size_t frames, int timeoutMs)
{
    std::lock_guard<std::mutex> lock(portMutex_);
    if (!open_)
        return 0;
    const qint64 written = port_.write(serial, timeoutMs);
    // open_ stays true here, so the next call tries the port again without a new open.
    if (written <= 0) {
        std::lock_guard<std::mutex> errorLock(errorMutex_);
        lastError_ = QStringLiteral("write to %1 failed").arg(comPortName(portNumber_));
        return 0;
    }
    bytesSent_ += static_cast<std::uint64_t>(written);
    framesSent_ += frames;
    return static_cast<unsigned>(written);
}

void RT_COM::presenceChanged(bool present, const QString& reason)
{
    QString label;
    {
        std::lock_guard<std::mutex> errorLock(errorMutex_);
        if (!present)
            lastError_ = reason;
        // Copied so the lock is released before onPresenceChanged, which can then call lastError()
        // without deadlock.
        label = portLabel_;
    }
    onPresenceChanged(present);
    if (present)
        MLOG(QStringLiteral("%1 is back, the machine bus carries on").arg(label));
    else
        MLOG(QStringLiteral("%1 is gone (%2): every request fails until it is back; opening it again")
                 .arg(label, reason));
}

void RT_COM::handleData(const char* bytes, qint64 count)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes);
    onRawData(data, static_cast<unsigned>(count));
    for (qint64 i = 0; i < count; ++i) {
        // decodeByte's result only tells of completion, so a broken frame is noticed by the
        // decoder's error count moving.
        const std::uint64_t errorsBefore = decoder_.frameErrors();
        const bool complete = decoder_.decodeByte(data[i]);
        if (decoder_.frameErrors() != errorsBefore)
            ++frameErrors_;
        if (complete)
            onFrame(decoder_.frame(), static_cast<unsigned>(decoder_.frameLength()));
    }
}

void RT_COM::onFrame(const std::uint8_t* /*bytes*/, unsigned /*length*/)
{
    countFrameReceived();
}

// Counted before decoding, so bytes of broken frames are included.
void RT_COM::onRawData(const std::uint8_t* /*bytes*/, unsigned count)
{
    bytesReceived_ += count;
}
