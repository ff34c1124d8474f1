/*
 * Lists the active events in a two-column table. Both showEvent and the eventsChanged signal lead
 * to updateTableView, which rebuilds the rows from EventHandler. A click reads the row's code and
 * text back from the model and hands them to the message form. Closing the page deletes it, so the
 * destructor also clears the shared singleton pointer.
 */
#include "ui/WarningForm.h"

#include "ui/MsgForm.h"
#include "ui/UiResources.h"
#include "ui_WarningForm.h"

#include "core/EventHandler.h"
#include "core/Singleton.h"

#include <QDebug>
#include <QHeaderView>

#include <algorithm>

WarningForm::WarningForm(QWidget* parent) : QWidget(parent), ui(new Ui::WarningForm), model_(this)
{
    initUiResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    model_.setHorizontalHeaderItem(0, new QStandardItem(tr("错误代码")));
    model_.setHorizontalHeaderItem(1, new QStandardItem(tr("事件内容")));
    ui->tableView->setModel(&model_);
    ui->tableView->setFrameShape(QFrame::NoFrame);
    ui->tableView->setShowGrid(false);
    ui->tableView->setTextElideMode(Qt::ElideRight);
    ui->tableView->setStyleSheet(QStringLiteral(
        "QTableView { border: none;selection-background-color: #8EDE21;color: white;font: 16px;height:40px};"));
    QHeaderView* header = ui->tableView->horizontalHeader();
    header->setMinimumHeight(40);
    header->setStretchLastSection(true);
    header->setStyleSheet(QStringLiteral(
        "QHeaderView::section{background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(46,46,46), "
        "stop:1 rgb(66,66,66));color: rgb(210,210,210);padding-left: 4px;border: 1px solid #383838;"
        "font: bold 20px;}"));
    ui->tableView->setMouseTracking(true);
    // White text needs the page's dark picture behind it, not the view's default white base.
    QPalette palette = ui->tableView->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    ui->tableView->setPalette(palette);
    ui->tableView->viewport()->setAutoFillBackground(false);
    ui->tableView->verticalHeader()->hide();
    // The code column is as wide as its header needs in the chosen language ("Code d'erreur" takes more than 130).
    constexpr int kCodeColumnPixels = 130;
    // The hint depends on the header's text and font, so the labels and the style sheet must be
    // set first. A hint of 170 gives 170; one of 90 leaves 130.
    ui->tableView->setColumnWidth(0, std::max(kCodeColumnPixels, header->sectionSizeHint(0)));

    connect(ui->tableView, &QTableView::clicked, this, &WarningForm::showToolTip);
    // Qt drops this connection when the page is deleted, so a page built later does not add to old
    // ones.
    connect(Singleton<EventHandler>::instance(), &EventHandler::eventsChanged, this, &WarningForm::updateTableView);
}

WarningForm::~WarningForm()
{
    delete ui;
    // A reference to the shared pointer itself, so that later users do not reach a deleted page.
    // It stays untouched when it holds another WarningForm.
    WarningForm*& self = Singleton<WarningForm>::existing();
    if (self == this)
        self = nullptr;
}

void WarningForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt marks the widget visible before it sends this event, so the visibility test lets this
    // call through; it picks up changes that came while the page was hidden.
    updateTableView();
}

void WarningForm::updateTableView()
{
    if (!isVisible())
        return;
    // Removing rows keeps the header labels, which clear() would drop too.
    model_.removeRows(0, model_.rowCount());
    const QMap<EventCode, QString> active = EventHandler::activeEvents();
    int row = 0;
    // QMap iterates in ascending key order, so the rows are sorted by event code. The model takes
    // ownership of the items.
    for (auto it = active.cbegin(); it != active.cend(); ++it, ++row) {
        model_.setItem(row, 0, new QStandardItem(EventHandler::codeText(it.key())));
        model_.setItem(row, 1, new QStandardItem(EventHandler::describeEvent(it.key())));
    }
    ui->tableView->resizeRowsToContents();
    ui->tableView->repaint();
}

void WarningForm::showToolTip(QModelIndex index)
{
    if (!index.isValid()) {
        qDebug() << "Invalid index";
        return;
    }
    // Column 0 is looked up by row, so a click on either column works.
    const QString code = model_.index(index.row(), 0).data().toString();
    const QString text = model_.index(index.row(), 1).data().toString();
    Singleton<MsgForm>::instance()->showMessageForm(code, text, 3, PromptButton::kClose, objectName());
}

void WarningForm::on_pushButton_back_clicked()
{
    close();
}
