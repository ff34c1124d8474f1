// Draws the placeholder pictures of the operator screens: plain coloured panels, each carrying its own name, so a
// screenshot shows which picture sits where. The main background also draws the five page-button pictures at the
// places where the window's transparent page buttons lie.
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <QHash>
#include <QVector>

#include <algorithm>

#include <cstdio>

namespace {

struct Picture {
    const char* name; // relative to the resource root, without ".png"
    int width;
    int height;
    // ARGB; with alpha 0 no panel is drawn and the caption stands alone on a transparent ground.
    QRgb fill;
    const char* caption; // drawn in the middle; empty for none
};

constexpr QRgb kPanel = 0xff0d3a5c;
constexpr QRgb kButton = 0xff1a8fd0;

const Picture kPictures[] = {
    {"icon/Information", 521, 380, 0xff1b5e8c, ""},
    {"icon/Warning", 521, 380, 0xff9a6a10, ""},
    {"icon/Critical", 521, 380, 0xff9c2323, ""},
    {"icon/close", 64, 64, 0xff2a6f9e, "x"},
    {"icon/btn", 165, 45, kButton, ""},
    {"icon/bg_00", 600, 770, 0xff081a30, ""},
    {"icon/unlock", 32, 50, 0xff2a6f9e, "U"},
    {"icon/lock", 32, 50, 0xffc07a12, "L"},
    {"icon/sigh", 32, 50, 0xffb03030, "!"},
    {"icon/Resume", 100, 100, 0xff1f9d55, "Start"},
    {"icon/Pause", 100, 100, 0xffc07a12, "Pause"},
    {"icon/Abort", 100, 100, 0xffb03030, "Stop"},
    {"icon/waiting", 172, 80, 0xff1b5e8c, "Waiting"},
    {"icon/waiting_h", 172, 80, 0xff1a8fd0, "Waiting"},
    {"icon/completed", 172, 80, 0xff1b5e8c, "Completed"},
    {"icon/completed_h", 172, 80, 0xff1a8fd0, "Completed"},
    {"icon/aborted", 172, 80, 0xff1b5e8c, "Aborted"},
    {"icon/aborted_h", 172, 80, 0xff1a8fd0, "Aborted"},
    {"icon/fileUp", 60, 60, 0xff2a6f9e, "Up"},
    {"icon/fileDown", 60, 60, 0xff2a6f9e, "Down"},
    {"icon/top", 60, 60, 0xff2a6f9e, "Top"},
    {"icon/delete", 60, 60, 0xffb03030, "Del"},
    {"icon/reprint", 60, 60, 0xff1f9d55, "Again"},
    {"icon/add", 60, 60, 0xff1f9d55, "+"},
    {"icon/leftpage", 60, 60, 0xff2a6f9e, "<"},
    {"icon/rightpage", 60, 60, 0xff2a6f9e, ">"},
    {"icon/details", 75, 75, 0xff2a6f9e, "i"},
    {"icon/FileList", 600, 770, 0xff081a30, ""},
    {"icon/back", 91, 55, 0xff2a6f9e, "Back"},
    {"icon/check", 40, 40, 0xff1f9d55, "v"},
    {"icon/PrintInfo", 600, 770, 0xff081a30, ""},
    {"icon/bg_03", 600, 770, 0xff081a30, ""},
    {"icon/bg_04", 600, 770, 0xff081a30, ""},
    {"icon/bg_08", 600, 770, 0xff0b2742, ""},
    {"icon/machineinfo", 600, 770, 0xff081a30, ""},
    {"icon/UserInfo", 600, 770, 0xff081a30, ""},
    {"icon/btn_machineInfo", 120, 120, kButton, "Info"},
    {"icon/btn_userInfo", 120, 120, kButton, "Usage"},
    {"icon/btn_debug", 120, 120, kButton, "Test"},
    {"icon/btn_maintain", 120, 120, kButton, "Care"},
    {"icon/btn_log", 120, 120, kButton, "Logs"},
    {"icon/btn_power", 120, 120, 0xffb03030, "Power"},
    {"icon/btn_update", 120, 120, 0xff1f9d55, "Update"},
    {"icon/btn_net", 120, 120, kButton, "Net"},
    {"icon/btn_email", 120, 120, kButton, "Mail"},
    {"icon/btn_language", 120, 120, kButton, "Lang"},
    {"icon/net", 600, 770, 0xff081a30, ""},
    {"icon/email", 600, 770, 0xff081a30, ""},
    {"icon/bg_07", 600, 789, 0xff081a30, ""},
    {"icon/enable", 80, 40, 0xff1f9d55, "ON"},
    {"icon/disable", 80, 40, 0xff4a5561, "OFF"},
    {"Keyboard/icon/space", 64, 64, 0x00000000, "_"},
    {"Keyboard/icon/backspace", 64, 64, 0x00000000, "<"},
    {"Keyboard/icon/enter", 64, 64, 0x00000000, "Enter"},
    {"Keyboard/icon/caplock", 64, 64, 0x00000000, "^"},
};

// Only the left edge and the caption vary; drawMainBackground gives every button the same top and
// size.
struct PageButton {
    int x;
    const char* caption;
};
const PageButton kPageButtons[] = {{20, "Home"}, {140, "Material"}, {260, "Files"}, {373, "Tool"}, {490, "Setup"}};

// The caption at the given size, made smaller until it fits inside the panel with a margin: a name wider than
// its panel would run over the panel's edges.
void drawCaption(QPainter& painter, const QRect& area, const QString& text, int pixelSize)
{
    // The same flags serve the measuring and the drawing, so the text is laid out alike in both.
    constexpr int kFlags = Qt::AlignCenter | Qt::TextWordWrap;
    // A sixteenth of the width on each side, at least 2 pixels: a 120-pixel panel leaves 106 for
    // the text, a 32-pixel one leaves 28.
    const int margin = std::max(2, area.width() / 16);
    const QRect inside = area.adjusted(margin, 0, -margin, 0);
    QFont font(QStringLiteral("Liberation Sans"));
    // Tries one pixel less each time until the width fits. 8 is the floor and is taken without
    // measuring, so a very long caption can still be wider than the margin allows. The height
    // isn't checked.
    for (; pixelSize > 8; --pixelSize) {
        font.setPixelSize(pixelSize);
        if (QFontMetrics(font).boundingRect(inside, kFlags, text).width() <= inside.width())
            break;
    }
    // Needed when the loop runs out: pixelSize is then 8 while the font still has the last
    // measured size, 9.
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(area, kFlags, text);
}

QImage drawPicture(const Picture& picture)
{
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the corners outside the rounded panel must be
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (qAlpha(picture.fill) != 0) {
        painter.setBrush(QColor::fromRgba(picture.fill));
        painter.setPen(QPen(QColor(255, 255, 255, 90), 2));
        // The outline is 2 pixels wide and centred on the path, so moving the path in by 1 keeps
        // all of it inside the picture.
        painter.drawRoundedRect(QRectF(image.rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
    const QString caption = QString::fromLatin1(picture.caption);
    // The starting size is a third of the height but at least 12: 40 for a 120-pixel button, 15
    // for a 45-pixel one. drawCaption may reduce it.
    if (!caption.isEmpty())
        drawCaption(painter, image.rect(), caption, qMax(12, picture.height / 3));
    return image;
}

QImage drawMainBackground()
{
    QImage image(600, 1024, QImage::Format_ARGB32);
    image.fill(QColor(8, 24, 46));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Top band (date, time, model) and bottom band (page buttons).
    painter.fillRect(QRect(0, 0, 600, 110), QColor(12, 40, 70));
    // The band reaches the lower edge exactly: 895 + 129 = 1024. The buttons, from 910 down to
    // 1001, lie inside it.
    painter.fillRect(QRect(0, 895, 600, 129), QColor(12, 40, 70));
    painter.setPen(QPen(QColor(105, 179, 215), 2));
    painter.drawLine(0, 110, 600, 110);
    painter.drawLine(0, 895, 600, 895);
    for (const PageButton& button : kPageButtons) {
        const QRect spot(button.x, 910, 91, 91);
        painter.setBrush(QColor::fromRgba(kButton));
        // Set again for each button because drawCaption leaves the painter's pen white; otherwise
        // every outline after the first would be white.
        painter.setPen(QPen(QColor(158, 226, 255), 2));
        painter.drawRoundedRect(QRectF(spot).adjusted(2, 2, -2, -2), 12, 12);
        drawCaption(painter, spot, QString::fromLatin1(button.caption), 16);
    }
    return image;
}

// The material page: four bottles (support above, structure below) where the page's transparent buttons lie.
QImage drawMaterialBackground()
{
    QImage image(595, 770, QImage::Format_ARGB32);
    image.fill(QColor(8, 26, 48));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The order matters: the first two spots are the upper row, and the colour below is chosen by
    // index.
    const QPoint spots[] = {{60, 60}, {335, 60}, {60, 430}, {335, 430}};
    for (int i = 0; i < 4; ++i) {
        const QRect spot(spots[i], QSize(200, 190));
        const QColor wax = i < 2 ? QColor(196, 160, 90) : QColor(60, 150, 210);
        painter.setPen(QPen(QColor(158, 226, 255), 2));
        painter.setBrush(QColor(20, 50, 80));
        // The cap ends at 8 + 26 = 34, where the body begins, and both are centred in the
        // 200-pixel spot: 80 + 40 / 2 = 50 + 100 / 2 = 100.
        painter.drawRoundedRect(QRectF(spot.x() + 80, spot.y() + 8, 40, 26), 4, 4); // cap
        painter.setBrush(wax);
        painter.drawRoundedRect(QRectF(spot.x() + 50, spot.y() + 34, 100, 150), 16, 16);
    }
    return image;
}

// The pictures are flat panels: with a palette (at most 256 colours; a picture with more keeps its 256 most
// frequent ones, the rare antialiased edge pixels take the nearest) a PNG holds a quarter of the bytes per row,
// and the application decodes its big backgrounds at every start.
QImage withPalette(const QImage& image)
{
    // Counts how often each colour occurs. Reading a row as QRgb requires a 32-bit image, which
    // the drawing functions above provide with Format_ARGB32.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[row[x]];
    }
    QVector<QRgb> colours = counts.keys().toVector();
    // Most frequent first, so that the cut to 256 drops the rarest. Equal counts are ordered by
    // colour value; otherwise the hash's arbitrary key order would decide which colours stay and
    // the file could change from run to run.
    std::sort(colours.begin(), colours.end(),
              [&](QRgb a, QRgb b) { return counts[a] != counts[b] ? counts[a] > counts[b] : a < b; });
    // The minimum keeps a smaller palette at its own size, as resize alone would pad it with extra
    // entries.
    colours.resize(std::min<int>(colours.size(), 256));
    // The squared distance over all four channels. Alpha counts as well, so a transparent pixel
    // isn't taken for an opaque one of similar colour. The largest value, 4 * 255 * 255 = 260100,
    // fits an int easily.
    auto distance = [](QRgb a, QRgb b) {
        const int d[4] = {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b), qAlpha(a) - qAlpha(b)};
        return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3];
    };
    QImage indexed(image.size(), QImage::Format_Indexed8);
    indexed.setColorTable(colours);
    // Remembers the palette index of each colour already met, so the search through up to 256
    // entries runs once per distinct colour and not once per pixel.
    QHash<QRgb, int> nearest;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            auto found = nearest.find(row[x]);
            if (found == nearest.end()) {
                // A colour in the palette finds itself at distance 0. For the others the strict
                // comparison keeps the earlier entry on a tie, which is the more frequent colour.
                // Starting at 0 relies on a palette with at least one entry, so the image must not
                // be empty.
                int best = 0;
                for (int i = 1; i < colours.size(); ++i)
                    if (distance(colours[i], row[x]) < distance(colours[best], row[x]))
                        best = i;
                found = nearest.insert(row[x], best);
            }
            // The index fits a byte because the palette was cut to 256 entries.
            out[x] = uchar(found.value());
        }
    }
    return indexed;
}

bool save(const QImage& image, const QString& path)
{
    // Creates the picture's folder if needed. The result isn't looked at here, because a missing
    // folder makes the save below fail and report the path.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (withPalette(image).save(path, "PNG"))
        return true;
    std::fprintf(stderr, "iconpainter: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: iconpainter <resource folder>\n");
        return 2;
    }
    // Qt needs the application object before fonts can be used, so it is created before any
    // picture is drawn.
    QGuiApplication application(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    bool ok = save(drawMainBackground(), root + QStringLiteral("/icon/bg_02.png"));
    // The save stands to the left of "&&", so it runs even after an earlier failure: one
    // unwritable picture doesn't stop the rest, but the exit code still becomes 1.
    ok = save(drawMaterialBackground(), root + QStringLiteral("/icon/bg_011.png")) && ok;
    for (const Picture& picture : kPictures)
        ok = save(drawPicture(picture),
                  root + QLatin1Char('/') + QString::fromLatin1(picture.name) + QStringLiteral(".png")) &&
             ok;
    return ok ? 0 : 1;
}
