// Fuzz target for the remote-control router and the reading of requests: the input is one whole frame as the
// cutter hands it on (its length field is made to match). JSON text is cut at its NUL and parsed, the Title looked
// up, and every member a command reads is read with its default, nested knot lists included; upload starts are
// decoded (every upload is refused here, so nothing is written). Nothing may crash or read past the frame.
#include "remote/NetWorkProtocol.h"
#include "remote/RequestValues.h"

#include <QJsonArray>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Every member name the commands read.
const char* const kMembers[] = {"Title",       "Action",    "IsSave",        "FileName",     "File",      "IsTop",
                                "Status",      "Direction", "nTolmChainNum", "Row",          "Hz",        "Jets",
                                "Device",      "Color",     "Num",           "Waveform1",    "Waveform2", "Waveform3",
                                "Graph",       "DotSpace",  "Layer",         "StartPos",     "YOffset1",  "YOffset2",
                                "YOffset3",    "Cnt",       "Nozzle",        "Head",         "Axis",      "Pos",
                                "normFactory", "StrOffset", "SupOffset",     "TolmChainNum", "timeUs",    "voltageV",
                                "scalable",    "reference", "normRegion"};

void readEverything(const QJsonObject& object, std::size_t& sink)
{
    for (const char* member : kMembers) {
        sink += std::size_t(textOf(object, member).size()) + std::size_t(integerOf(object, member)) +
                std::size_t(flagOf(object, member)) + std::size_t(numberOf(object, member) > 0);
    }
}

class ReadingCommands : public RemoteCommands {
public:
    bool json(QTcpSocket*, quint16, const QByteArray& text, const QJsonObject& request) override
    {
        sink_ += std::size_t(text.size());
        readEverything(request, sink_);
        const QJsonArray knots = request.value(QStringLiteral("WaveKnots")).toArray();
        for (const QJsonValue& knot : knots)
            readEverything(knot.toObject(), sink_);
        return textOf(request, "Title") == QLatin1String("HeartBeat");
    }
    void bus(QTcpSocket*, const QByteArray& frame) override { sink_ += std::size_t(frame.size()); }
    bool modelHeldByJob(const QString& name) override
    {
        sink_ += std::size_t(name.size());
        return true;
    }
    bool queueModel(const QString&) override { return false; }

private:
    std::size_t sink_ = 0;
};

NetWorkProtocol& protocol()
{
    static NetWorkProtocol* instance = [] {
        auto* made = new NetWorkProtocol;
        made->setCommandsMaker(
            [](NetWorkProtocol&) -> std::unique_ptr<RemoteCommands> { return std::make_unique<ReadingCommands>(); });
        made->makeCommands();
        return made;
    }();
    return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < remote::kFrameHeaderSize || size > remote::kFrameHeaderSize + remote::kMaxPayloadBytes)
        return 0;
    QByteArray frame(reinterpret_cast<const char*>(data), int(size));
    const std::uint32_t length = std::uint32_t(size - remote::kFrameHeaderSize);
    for (int i = 0; i < 4; ++i)
        frame[2 + i] = char(length >> (8 * i));
    protocol().RecvMerrowPro(nullptr, frame);
    return 0;
}
