// The file of wax bookings not yet on their cards: what a failed write leaves, and what a damaged file is.
#include "MachineTestLog.h"
#include "WorkFolderFixture.h"

#include "core/DamagedFiles.h"
#include "machine/CardBookings.h"

#include <gtest/gtest.h>

#include <QFile>

#include <csignal>
#include <sys/resource.h>

namespace {

const QString kFile = QStringLiteral("config/CardBookings.json");

// Files of this process cannot grow past `bytes` while it lives, as on a disk that has filled: a write past it
// fails (EFBIG) instead of raising the signal that would end the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previousHandler_)(int) = nullptr;
};

using CardBookingsTest = WorkFolderFixture;

TEST_F(CardBookingsTest, AWriteThatFailsKeepsTheOldFileAndIsMadeOnceThereIsRoom)
{
    CardBookings bookings(kFile);
    bookings.set("STR202601010004", {3000, 2935, {}});
    ASSERT_TRUE(bookings.save());
    const QByteArray before = readAll(kFile);
    ASSERT_FALSE(before.isEmpty());

    bookings.set("STR202601010004", {3000, 2870, {2935}});
    bookings.set("SUP202601010001", {3000, 2999, {}});
    MachineTestLog::install();
    MachineTestLog::clear();
    {
        // The disk stays full while bookings go on changing: each write fails, and the log says so once.
        const FileSizeLimit full(rlim_t(before.size()));
        for (std::uint32_t grams = 2869; grams > 2860; --grams) {
            bookings.set("STR202601010004", {3000, grams, {2935}});
            EXPECT_FALSE(bookings.save());
        }
    }
    EXPECT_EQ(readAll(kFile), before);
    EXPECT_TRUE(bookings.unsaved());
    EXPECT_EQ(1, MachineTestLog::count(QStringLiteral("card bookings not saved to")));

    bookings.set("STR202601010004", {3000, 2870, {2935}});
    EXPECT_TRUE(bookings.save());
    EXPECT_EQ(1, MachineTestLog::count(QStringLiteral("card bookings saved to")));
    EXPECT_FALSE(bookings.unsaved());
    const CardBookings restarted(kFile);
    EXPECT_EQ(restarted.all().size(), 2);
    EXPECT_EQ(restarted.find("STR202601010004")->booked, 2870u);
    EXPECT_EQ(restarted.find("STR202601010004")->tried, QList<std::uint32_t>{2935});
}

// A value of the wrong type is damage: the file as it was is kept beside it and named, the good bookings are used,
// and only then is the file written again.
TEST_F(CardBookingsTest, AWrongTypedBookingIsKeptAsideAndNamedWhileTheGoodOnesStand)
{
    const struct {
        const char* entry;
        const char* named;
    } cases[] = {
        {R"({"card": 3000, "booked": "2900"})", "\"booked\""},
        {R"({"card": -1, "booked": 2900})", "\"card\""},
        {R"({"card": 3000.5, "booked": 2900})", "\"card\""},
        {R"({"card": 3000})", "\"booked\""},
        {R"({"card": 3000, "booked": 2900, "tried": 2935})", "\"tried\""},
        {R"({"card": 3000, "booked": 2900, "tried": ["2935"]})", "\"tried\""},
        {R"("2900")", "不是对象"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        QFile::remove(kFile);
        QFile::remove(kFile + QStringLiteral(".unreadable"));
        takeDamagedFiles();
        const QByteArray damaged = QByteArray(R"({"SUP202601010001": {"card": 3000, "booked": 2999},)") +
                                   R"( "STR202601010004": )" + c.entry + "}";
        writeAll(kFile, damaged);

        CardBookings bookings(kFile);
        const QList<DamagedFile> reports = takeDamagedFiles();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_TRUE(reports[0].problem.contains(QStringLiteral("STR202601010004"))) << reports[0].problem.toStdString();
        EXPECT_TRUE(reports[0].problem.contains(QString::fromUtf8(c.named))) << reports[0].problem.toStdString();
        EXPECT_EQ(readAll(reports[0].keptAs), damaged);
        EXPECT_EQ(bookings.all().keys(), QList<QByteArray>{"SUP202601010001"});

        bookings.set("SUP202601010001", {3000, 2998, {}});
        EXPECT_TRUE(bookings.save());
        EXPECT_EQ(readAll(kFile + QStringLiteral(".unreadable")), damaged);
    }
}

TEST_F(CardBookingsTest, AFileThatIsNotABookingSetIsKeptAsideWhole)
{
    for (const QByteArray& damaged :
         {QByteArray(R"({"SUP202601010001": {"card": 30)"), QByteArray(), QByteArray("[1, 2]")}) {
        SCOPED_TRACE(damaged.toStdString());
        QFile::remove(kFile + QStringLiteral(".unreadable"));
        takeDamagedFiles();
        writeAll(kFile, damaged);
        CardBookings bookings(kFile);
        const QList<DamagedFile> reports = takeDamagedFiles();
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(readAll(reports[0].keptAs), damaged);
        EXPECT_TRUE(bookings.all().isEmpty());
        EXPECT_FALSE(QFile::exists(kFile));
    }
}

} // namespace
