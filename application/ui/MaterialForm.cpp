/*
 * Fills the bottle slots from the card table and lets the operator put another bottle into use.
 * refresh() reads the cards, works out type, state and gauge, and passes them to
 * updateSlotLabels(), which sets the widgets. A button click leads to activateSlot(), which reads
 * the table anew, shows the card in the message overlay and, on a yes, stores the new pair in use
 * and refreshes. Cards count from 0 and slots from 1, so card 2 is slot 3.
 */
#include "ui/MaterialForm.h"
#include "ui_MaterialForm.h"

#include "ui/UiResources.h"

#include "ui/MsgForm.h"

#include "core/Singleton.h"
#include "service/BackgroundService.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace {

// strnlen stops at the field's size, so a field filled to its last byte without a closing zero is
// not read past its end.
QString fixedText(const char* field, std::size_t size)
{
    return QString::fromLatin1(field, static_cast<int>(strnlen(field, size)));
}

// Both numbers start at 0xFF, which matches none of the slots shown, so without a table no bottle
// reads as in use.
MaterialBottles::Cards currentCards(const BottleTable* table, std::uint8_t& structureInUse, std::uint8_t& supportInUse)
{
    structureInUse = 0xFF;
    supportInUse = 0xFF;
    if (table)
        return table->getCards(structureInUse, supportInUse);
    return MaterialBottles::Cards{};
}

} // namespace

// A table given here takes precedence over the service's and is not owned: the destructor leaves
// it alone.
MaterialForm::MaterialForm(QWidget* parent, BottleTable* bottles) : BuiltOnShow(parent), bottles_(bottles)
{
    setObjectName(QStringLiteral("MaterialForm"));
}

void MaterialForm::buildWidgets()
{
    if (ui)
        return;
    initUiResources();
    ui = new Ui::MaterialForm;
    ui->setupUi(this);
    for (int slot = 1; slot <= 6; ++slot)
        updateSlotLabels(slot, tr("未安装"), tr("缺失"), -1, 0);
}

BottleTable* MaterialForm::table() const
{
    if (bottles_)
        return bottles_;
    // Looked up at each call and not kept, so a page made before the service finds the table
    // later.
    BackgroundService* service = Singleton<BackgroundService>::ifMade();
    return service ? &service->materialBottles() : nullptr;
}

MaterialForm::~MaterialForm()
{
    delete ui;
}

void MaterialForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void MaterialForm::refresh()
{
    if (!ui)
        return;
    std::uint8_t structureInUse = 0;
    std::uint8_t supportInUse = 0;
    const BottleTable* bottles = table();
    const MaterialBottles::Cards cards = currentCards(bottles, structureInUse, supportInUse);
    for (int i = 0; i < MaterialBottles::kEntries; ++i) {
        const CardRecord& card = cards[static_cast<std::size_t>(i)];
        const QString serial = fixedText(card.serial, sizeof card.serial);
        const bool amountKnown = !bottles || bottles->amountKnown(i);
        const QString fault = bottles ? bottles->faultText(i) : QString();
        // A card fault is named in the slot, and a bottle whose amount is not known shows no gauge and cannot
        // be activated.
        if (!fault.isEmpty() && !amountKnown) {
            const QString type = fixedText(card.typeCode, sizeof card.typeCode);
            updateSlotLabels(i + 1, type.isEmpty() ? tr("未知") : type, fault, -1, 0);
            continue;
        }
        if (serial.isEmpty()) {
            updateSlotLabels(i + 1, tr("未安装"), tr("缺失"), -1, 0);
            continue;
        }
        // A card without a nominal weight counts as 3000 g; a gauge with the range 0 to 0 would
        // show Qt's busy indicator.
        const int nominal = card.nominalWeight == 0 ? 3000 : card.nominalWeight;
        // A fault outranks "in use", which outranks "installed".
        const QString state = !fault.isEmpty()                             ? fault
                              : (i == structureInUse || i == supportInUse) ? tr("使用中")
                                                                           : tr("已安装");
        // The slot compares the remainder as a signed number: a remainder of 2^31 g or more reads as no gauge.
        updateSlotLabels(i + 1, fixedText(card.typeCode, sizeof card.typeCode), state,
                         static_cast<std::int32_t>(card.rest_weight), nominal);
    }
}

void MaterialForm::updateSlotLabels(int slot, QString typeText, QString stateText, int rest, int nominal)
{
    // A remainder under one per cent is raised to one, so that it stays visible: 12 g of 3000 g is
    // drawn as 30. Zero and the negative "no gauge" value pass unchanged.
    if (rest > 0 && rest < nominal / 100)
        rest = nominal / 100;
    if (slot < 3 || slot > 6)
        return;
    // The widgets are found by name, so renaming one in the form needs the same change here.
    const QString suffix = QString::number(slot);
    findChild<QLabel*>(QStringLiteral("label_type_") + suffix)->setText(typeText);
    findChild<QLabel*>(QStringLiteral("label_status_") + suffix)->setText(stateText);
    auto* button = findChild<QPushButton*>(QStringLiteral("pushButton_") + suffix);
    auto* bar = findChild<QProgressBar*>(QStringLiteral("progressBar_") + suffix);
    if (rest >= 0) {
        button->setEnabled(true);
        // The range goes first, because QProgressBar ignores a value outside its current range.
        bar->setRange(0, nominal);
        bar->setValue(rest);
        bar->show();
    } else {
        bar->hide();
        button->setEnabled(false);
    }
}

// Serial "20240229..." gives 2029-02-28, as addYears falls back to the month's last day.
QString MaterialForm::expiryDate(const QString& serial)
{
    const QDate made = QDate::fromString(serial.left(8), QStringLiteral("yyyyMMdd"));
    return made.isValid() ? made.addYears(5).toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void MaterialForm::activateSlot(int card, QString stateText)
{
    if (card < 0 || card >= MaterialBottles::kEntries)
        return;
    std::uint8_t structureInUse = 0;
    std::uint8_t supportInUse = 0;
    BottleTable* bottles = table();
    const MaterialBottles::Cards cards = currentCards(bottles, structureInUse, supportInUse);
    const CardRecord& record = cards[static_cast<std::size_t>(card)];
    const std::uint32_t rawNominal = static_cast<std::uint32_t>(record.nominalWeight);
    std::uint32_t shown = record.rest_weight;
    // Only the percentage uses the raised figure: 12 g of 3000 g reads as 1%, while the weight row
    // still says 12/3000 g.
    if (shown != 0 && shown < rawNominal / 100)
        shown = rawNominal / 100;
    const std::uint32_t nominal = record.nominalWeight == 0 ? 3000u : rawNominal;
    const QString serial = fixedText(record.serial, sizeof record.serial);

    // The two-string arg() fills both places in one pass, so the "%1" to "%7" put in as values
    // survive as places for the card's data.
    const QString row = QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>");
    const QString table = QStringLiteral("<table width=\"100%\">") + row.arg(tr("材料状态"), QStringLiteral("%1")) +
                          row.arg(tr("型号"), QStringLiteral("%2")) + row.arg(tr("过期日期"), QStringLiteral("%3")) +
                          row.arg(tr("批号"), QStringLiteral("%4")) + row.arg(tr("剩余比例"), QStringLiteral("%5%")) +
                          row.arg(tr("剩余重量"), QStringLiteral("%6/%7 g")) + QStringLiteral("</table>");
    // The product is taken in 64 bits, since a large remainder times 100 would overflow 32.
    const QString text = table.arg(stateText, fixedText(record.typeCode, sizeof record.typeCode), expiryDate(serial),
                                   serial, QString::number(static_cast<std::uint64_t>(shown) * 100 / nominal),
                                   QString::number(record.rest_weight), QString::number(nominal));

    QJsonObject prompt{{QStringLiteral("text"), text}};
    int buttons = PromptButton::kClose;
    const bool inUse = card == supportInUse || card == structureInUse;
    if (!inUse) {
        prompt.insert(QStringLiteral("Yes"), tr("激活"));
        prompt.insert(QStringLiteral("No"), tr("关闭"));
        buttons = PromptButton::kYesNo;
    }
    // Yes answers 1; No, close, and a refusal (the overlay holds another page's message) answer false.
    const bool yes = Singleton<MsgForm>::instance()->execMessageForm(
        QString(), QString::fromUtf8(QJsonDocument(prompt).toJson(QJsonDocument::Indented)), 1, buttons, objectName());
    if (inUse || !yes)
        return;
    // Cards 4 and 5 replace the structure bottle, lower ones the support bottle, and the other
    // half of the pair is passed back as read. With 4 and 2 in use, choosing card 3 stores 4 and
    // 3.
    if (bottles) {
        if (card > 3)
            bottles->setBottlesInUse(static_cast<std::uint8_t>(card), supportInUse);
        else
            bottles->setBottlesInUse(structureInUse, static_cast<std::uint8_t>(card));
    }
    refresh();
}

void MaterialForm::on_pushButton_3_clicked()
{
    // The slot's label supplies the state, so the prompt repeats what the page shows.
    activateSlot(2, ui->label_status_3->text());
}

void MaterialForm::on_pushButton_4_clicked()
{
    activateSlot(3, ui->label_status_4->text());
}

void MaterialForm::on_pushButton_5_clicked()
{
    activateSlot(4, ui->label_status_5->text());
}

void MaterialForm::on_pushButton_6_clicked()
{
    activateSlot(5, ui->label_status_6->text());
}
