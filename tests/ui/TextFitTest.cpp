// Every label's and button's text fits its widget on every page in every shipped language: the text's size in the
// widget's own font (style sheets applied) against the room the widget gives it. A translation longer than the
// Chinese it replaces is cut on the screen, and a screenshot shows it only to someone who reads that language.
#include "../core/WorkFolderFixture.h"

#include "ui/AddFileForm.h"
#include "ui/DebugForm.h"
#include "ui/EmailForm.h"
#include "ui/FileForm.h"
#include "ui/HomeForm.h"
#include "ui/Keyboard.h"
#include "ui/MachineForm.h"
#include "ui/MainWindow.h"
#include "ui/MsgForm.h"
#include "ui/MaintainForm.h"
#include "ui/MaterialForm.h"
#include "ui/NetForm.h"
#include "ui/PrintInfoForm.h"
#include "ui/SetupForm.h"
#include "ui/ToolForm.h"
#include "ui/UserInfoForm.h"
#include "ui/WarningForm.h"

#include "core/DamagedFiles.h"
#include "core/DatabaseSchema.h"
#include "core/JsonConfig.h"
#include "core/OperatorPrompt.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"
#include "linux/UsbVolumes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTextDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Glyph edges and rounding differ a little between font builds; a cut letter is more than this.
constexpr int kSlackPixels = 2;

// The height the text's ink takes: the tallest line's glyphs, and a line spacing for every further line. The
// font's full line height holds room above and below the glyphs that a label may cut without cutting a glyph.
int inkHeight(const QFontMetrics& metrics, const QStringList& lines)
{
    int tallest = 0;
    for (const QString& line : lines)
        tallest = std::max(tallest, metrics.tightBoundingRect(line).height());
    return tallest + (int(lines.size()) - 1) * metrics.lineSpacing();
}

// The room a label gives its text, and whether the text fits it.
QString labelFault(const QLabel& label)
{
    const QString text = label.text().trimmed();
    if (text.isEmpty() || label.textFormat() == Qt::RichText ||
        (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return QString();
    QRect room = label.contentsRect();
    const int margin = label.margin() + (label.indent() > 0 ? label.indent() : 0);
    room.adjust(margin, margin, -margin, -margin);
    const QFontMetrics metrics(label.font());
    int width = 0;
    int lines = 0;
    if (label.wordWrap()) {
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, room.width(), 100000),
                                                   int(label.alignment()) | Qt::TextWordWrap, text);
        width = wrapped.width();
        lines = std::max(1, (wrapped.height() + metrics.lineSpacing() / 2) / metrics.lineSpacing());
    } else {
        width = metrics.size(0, text).width();
        lines = int(text.count(QLatin1Char('\n'))) + 1;
    }
    const int height = inkHeight(metrics, text.split(QLatin1Char('\n'))) +
                       (lines - 1 - int(text.count(QLatin1Char('\n')))) * metrics.lineSpacing();
    if (width <= room.width() + kSlackPixels && height <= room.height() + kSlackPixels)
        return QString();
    return QStringLiteral("needs %1x%2, has %3x%4").arg(width).arg(height).arg(room.width()).arg(room.height());
}

QString buttonFault(const QAbstractButton& button)
{
    const QString text = button.text();
    if (text.isEmpty())
        return QString();
    const QFontMetrics metrics(button.font());
    const QSize textSize = metrics.size(Qt::TextShowMnemonic, text);
    int width = textSize.width();
    if (!button.icon().isNull())
        width += button.iconSize().width() + 4;
    // A check box or radio button draws its indicator beside the text.
    if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button))
        width += button.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &button) + 4;
    const QSize room = button.size();
    const int height = inkHeight(metrics, text.split(QLatin1Char('\n')));
    if (width <= room.width() + kSlackPixels && height <= room.height() + kSlackPixels)
        return QString();
    return QStringLiteral("needs %1x%2, has %3x%4").arg(width).arg(height).arg(room.width()).arg(room.height());
}

// A label that scrolls is cut where its scroll area cannot bring it into view.
QString scrollFault(const QLabel& label)
{
    const QWidget* viewport = label.parentWidget();
    const auto* scroller = viewport ? qobject_cast<const QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (!scroller || scroller->widget() != &label)
        return QString();
    const QSize reach(viewport->width() + scroller->horizontalScrollBar()->maximum(),
                      viewport->height() + scroller->verticalScrollBar()->maximum());
    if (label.width() <= reach.width() + kSlackPixels && label.height() <= reach.height() + kSlackPixels)
        return QString();
    return QStringLiteral("scrolls to %1x%2 of %3x%4")
        .arg(reach.width())
        .arg(reach.height())
        .arg(label.width())
        .arg(label.height());
}

// The columns of a table's header narrower than their titles need in the header's own style.
QStringList headerFaults(const QHeaderView& header)
{
    QStringList faults;
    for (int section = 0; section < header.count(); ++section) {
        if (header.isSectionHidden(section))
            continue;
        const int needed = header.sectionSizeHint(section);
        if (header.sectionSize(section) + kSlackPixels >= needed)
            continue;
        faults << QStringLiteral("\"%1\": needs %2, has %3")
                      .arg(header.model()->headerData(section, header.orientation()).toString())
                      .arg(needed)
                      .arg(header.sectionSize(section));
    }
    return faults;
}

// The widgets of `page` whose text does not fit, one line each: page, widget, text, sizes.
QStringList cutTexts(QWidget& page)
{
    QStringList faults;
    const auto name = [&](const QWidget& widget) {
        return page.objectName() + QLatin1Char('.') + widget.objectName() + QStringLiteral(" \"") +
               QString(widget.property("text").toString()).replace(QLatin1Char('\n'), QLatin1String("\\n")) +
               QStringLiteral("\": ");
    };
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&page))
            continue;
        QString fault = labelFault(*label);
        if (fault.isEmpty())
            fault = scrollFault(*label);
        if (!fault.isEmpty())
            faults << name(*label) + fault;
    }
    for (QHeaderView* header : page.findChildren<QHeaderView*>()) {
        if (!header->isVisibleTo(&page) || !header->model())
            continue;
        for (const QString& fault : headerFaults(*header))
            faults << page.objectName() + QLatin1Char('.') + header->parentWidget()->objectName() +
                          QStringLiteral(" header ") + fault;
    }
    for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&page))
            continue;
        const QString fault = buttonFault(*button);
        if (!fault.isEmpty())
            faults << name(*button) + fault;
    }
    return faults;
}

struct Page {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
};

template <class Form>
Page page(const char* name)
{
    return {name, [] { return std::unique_ptr<QWidget>(new Form); }};
}

// The overlay with one of its icons and every button; a warning and an error carry an event code in the title.
Page overlay(const char* name, int icon)
{
    return {name, [icon] {
                auto form = std::make_unique<MsgForm>();
                form->showMessageForm(QStringLiteral("00000016"),
                                      QCoreApplication::translate("MsgForm", "模型拷贝中，请稍后... ..."), icon,
                                      PromptButton::kYesNo | PromptButton::kClose, QStringLiteral("fit"));
                return std::unique_ptr<QWidget>(std::move(form));
            }};
}

// The overlay showing `text` as an error with its close button.
std::unique_ptr<QWidget> overlayWith(const QString& text)
{
    auto form = std::make_unique<MsgForm>();
    form->showMessageForm(QStringLiteral("00000016"), text, 3, PromptButton::kClose, QStringLiteral("fit"));
    return form;
}

// Seven files found damaged at one start, told in one message as the main window tells them.
Page sevenDamagedFiles()
{
    return {"MsgForm.sevenDamagedFiles", [] {
                const char* const damaged[][2] = {
                    {"Sys", "{\"XMoveSpeed\": 12"}, {"Ink", ""},       {"Air", "[1, 2]"},     {"Fan", "{\"Speed\": }"},
                    {"Styles", "\x01\x02"},         {"Settings", "{"}, {"MachineName", "  "},
                };
                QDir().mkpath(QStringLiteral("config"));
                takeDamagedFiles();
                for (const auto& [name, content] : damaged) {
                    const QString file = QStringLiteral("config/%1.json").arg(QLatin1String(name));
                    writeAll(file, QByteArray(content));
                    JsonConfig config;
                    config.Init(file);
                }
                const QList<DamagedFile> reports = takeDamagedFiles();
                EXPECT_EQ(reports.size(), 7);
                return overlayWith(MainWindow::damagedFilesText(reports));
            }};
}

// Two model names of 255 bytes, the longest a disk holds, refused by the import as too long for the queue.
Page twoRefusedLongNames()
{
    return {"MsgForm.twoRefusedLongNames", [] {
                const QDir disk(UsbVolumes::instance().rootOf('D'));
                EXPECT_TRUE(disk.exists());
                for (const char first : {'a', 'b'}) {
                    QString name = QString(255 - 4, QLatin1Char('g')) + QStringLiteral(".mrv");
                    name[0] = QLatin1Char(first);
                    writeAll(disk.filePath(name), "x");
                }
                QDir().mkpath(QStringLiteral("model"));
                QWidget host;
                host.resize(600, 770);
                auto* page = new AddFileForm(&host);
                page->uDiskChange('D');
                host.show();
                auto* view = page->findChild<QTableView*>(QStringLiteral("tableView"));
                for (int row = 0; row < 2; ++row)
                    page->on_tableView_clicked(view->model()->index(row, 1));
                page->on_pushButton_addfile_clicked();
                EXPECT_EQ(page->failedFiles().size(), 2);
                return overlayWith(Singleton<MsgForm>::instance()->shownText());
            }};
}

// The keyboard at the size the main window shows it, in the mode that `switchMode` leaves it.
Page keyboard(const char* name, void (Vokra::Keyboard::*switchMode)())
{
    return {name, [switchMode] {
                auto keys = std::make_unique<Vokra::Keyboard>();
                if (switchMode)
                    (keys.get()->*switchMode)();
                return std::unique_ptr<QWidget>(std::move(keys));
            }};
}

// Polished at once, as the main window tests make it (a window never polished leaves its widgets' parsed style
// sheets behind for a later widget at the same address).
class PolishedMainWindow : public MainWindow {
public:
    PolishedMainWindow() : MainWindow(MainWindow::Workers::None) { ensurePolished(); }
};

class TextFitTest : public WorkFolderFixture {
protected:
    static void SetUpTestSuite()
    {
        // The main window watches a folder of USB disks: one here with a disk of its own, not the machine's mounts.
        static QTemporaryDir disks;
        QDir(disks.path()).mkpath(QStringLiteral("stick"));
        qputenv("MERROW_USB_FOLDER", disks.path().toUtf8());
        UsbVolumes::instance().poll();
    }
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
    }
};

TEST_F(TextFitTest, EveryTextFitsItsWidgetInEveryShippedLanguage)
{
    const Page pages[] = {
        page<HomeForm>("HomeForm"),
        page<FileForm>("FileForm"),
        page<AddFileForm>("AddFileForm"),
        page<PrintInfoForm>("PrintInfoForm"),
        page<MaterialForm>("MaterialForm"),
        page<ToolForm>("ToolForm"),
        page<SetupForm>("SetupForm"),
        page<MaintainForm>("MaintainForm"),
        page<MachineForm>("MachineForm"),
        page<UserInfoForm>("UserInfoForm"),
        page<EmailForm>("EmailForm"),
        page<NetForm>("NetForm"),
        page<DebugForm>("DebugForm"),
        page<WarningForm>("WarningForm"),
        page<PolishedMainWindow>("MainWindow"),
        overlay("MsgForm.notice", 1),
        overlay("MsgForm.warning", 2),
        overlay("MsgForm.error", 3),
        sevenDamagedFiles(),
        twoRefusedLongNames(),
        keyboard("Keyboard.lower", nullptr),
        keyboard("Keyboard.upper", &Vokra::Keyboard::switchCapsLock),
        keyboard("Keyboard.special", &Vokra::Keyboard::switchSpecialChar),
    };
    // A page that asks or warns when shown (the network page without a link) gets its message closed at once.
    const QMetaObject::Connection closer =
        QObject::connect(Singleton<MsgForm>::instance(), &MsgForm::messageShown, Singleton<MsgForm>::instance(),
                         [](QString, QString, int, int, QString) {
                             QTimer::singleShot(0, Singleton<MsgForm>::instance(),
                                                [] { Singleton<MsgForm>::instance()->closeWithResult(0); });
                         });
    // Chinese is the built-in language; the others are the files the build compiles and scripts/run installs.
    const char* const languages[] = {"zh", "en", "fr", "tr", "kr"};
    for (const char* language : languages) {
        QTranslator translator;
        if (QLatin1String(language) != QLatin1String("zh")) {
            ASSERT_TRUE(
                translator.load(QStringLiteral(WAX_BINARY_DIR "/translations/%1.qm").arg(QLatin1String(language))))
                << language;
            QCoreApplication::installTranslator(&translator);
        }
        QStringList faults;
        for (const Page& entry : pages) {
            std::unique_ptr<QWidget> widget = entry.make();
            widget->setObjectName(QString::fromLatin1(entry.name));
            widget->show();
            QCoreApplication::processEvents();
            faults << cutTexts(*widget);
            widget->hide();
        }
        QCoreApplication::removeTranslator(&translator);
        Singleton<MsgForm>::instance()->closeWithResult(0);
        EXPECT_TRUE(faults.isEmpty()) << language << ": texts cut:\n  "
                                      << faults.join(QStringLiteral("\n  ")).toStdString();
    }
    QObject::disconnect(closer);
}

// What is wrong with a damaged file is told in the chosen language, like the rest of its message.
TEST_F(TextFitTest, DamagedFileProblemsFollowTheLanguage)
{
    QTranslator french;
    ASSERT_TRUE(french.load(QStringLiteral(WAX_BINARY_DIR "/translations/fr.qm")));
    QCoreApplication::installTranslator(&french);
    QDir().mkpath(QStringLiteral("config"));
    takeDamagedFiles();
    const struct {
        const char* content;
        const char* problemStart;
    } cases[] = {
        {"", "fichier vide"},
        {"[1, 2]", "un tableau JSON, pas un objet"},
        {"{\"XMoveSpeed\": 12", "JSON non valide : "},
    };
    for (const auto& c : cases) {
        writeAll(QStringLiteral("config/Sys.json"), QByteArray(c.content));
        JsonConfig config;
        config.Init(QStringLiteral("config/Sys.json"));
        const QList<DamagedFile> reports = takeDamagedFiles();
        ASSERT_EQ(reports.size(), 1) << c.content;
        EXPECT_TRUE(reports[0].problem.startsWith(QString::fromUtf8(c.problemStart)))
            << reports[0].problem.toStdString();
    }
    QCoreApplication::removeTranslator(&french);
}

} // namespace
