// Project page: construction, texts, the property table and the device registry. The line-array
// operations are in sViewProjectArrays.cpp.
#include "orvikview/project/sViewProject.h"

#include "ui_sViewProject.h"

#include "orvikview/app/kit/FamilyLookup.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/GuiTables.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/project/LedDelegate.h"
#include "orvikview/project/ProjectResources.h"
#include "orvikview/project/dlgCreateLineArray.h"
#include "orvikview/project/dlgLoadArrays.h"
#include "orvikview/project/xImageTextItem.h"
#include "orvikview/project/xSpeakerLineArrayItem.h"

#include <QGraphicsScene>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidgetItem>
#include <QTimer>

#include <algorithm>

namespace {

// Keeps one header per reported device and shows it twice, as a row in the project tree and as an
// icon on the canvas. Reports enter through add_new_device: the composed address is the key, a
// repeated report is merged into the stored header, and a new one gets its branch, its icon and
// two records that tie row, icon and header together. Later calls find a device through m_icons
// and work on the shared header. Choosing a device on either side sets the current project and
// fills the property table; all but a single press in the tree also send a signal.
const char* const kSigma = "\xCE\xA3"; // "Σ" in UTF-8

// A device row climbs over its model and family to the project; a top-level item is returned as it
// is, and null gives null.
QTreeWidgetItem* topLevelOf(QTreeWidgetItem* item)
{
    while (item != nullptr && item->parent() != nullptr)
        item = item->parent();
    return item;
}

// The last child of `parent` with that text: several alike take new devices in the last one.
QTreeWidgetItem* lastChildWithText(QTreeWidgetItem* parent, const QString& text)
{
    for (int i = parent->childCount() - 1; i >= 0; --i)
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    return nullptr;
}

QTreeWidgetItem* newTreeItem(const QString& text, const QIcon& icon)
{
    auto* item = new QTreeWidgetItem(0);
    // Leaving out the editable and drag flags keeps a double click free for choosing a device, and
    // the rows stay where they were put.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setText(0, text);
    item->setIcon(0, icon);
    return item;
}

QString keyText(const std::string& key)
{
    return qstringFromStd(key);
}

QString fromLocal8(const std::string& bytes)
{
    // The length is passed on, so the bytes need no closing zero.
    return QString::fromLocal8Bit(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// construction

sViewProject::sViewProject(QWidget* parent) : QWidget(parent), m_ui(new Ui::sViewProject)
{
    initProjectResources();
    GuiKey::registerMetaTypes();

    m_store = std::make_unique<adb::arrMap>();
    // A failed start of the store is logged and no more: the page is still built.
    const adb::opResult started = adb::init(*m_store);
    if (!started.ok)
        GUI_LOG_ERROR(
            QStringLiteral("line-array store at %1: %2").arg(qstringFromStd(adb::root()), qstringFromStd(started.msg)));

    // The set-up steps below use the widgets made here, so this has to run before them.
    m_ui->setupUi(this);
    m_ui->splitter->setSizes({300, 1000, 300});
    setupProjectTree();
    setupCanvas();
    setupPropertyTable();

    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::set<std::string>>("std::set<std::string>");
    qRegisterMetaType<kyv::devheader_ptr>("kyv::devheader_ptr");

    // The page is the parent of both dialogs, so they are deleted along with it and the destructor
    // leaves them out.
    m_createDlg = new dlgCreateLineArray(this);
    m_createDlg->setWindowTitle(QStringLiteral("Create Array"));
    m_createDlg->setFixedSize(m_createDlg->size());
    m_loadDlg = new dlgLoadArrays(this);
    m_loadDlg->setWindowTitle(QStringLiteral("Load Array"));
    m_loadDlg->setFixedSize(m_loadDlg->size());
    fillArrayList();

    // The captions write into cells that setupPropertyTable has made, so the texts come after it.
    // setupTexts only registers them; apply is what puts them on the screen.
    setupTexts();
    m_texts.apply(BilingualText::Lang::English);
}

sViewProject::~sViewProject()
{
    // The line-array items point into the store: they go before it.
    m_arrays.clear();
    // The map holds bare pointers to icons that the scene owns, so it is emptied before the scene
    // deletes them.
    m_icons.clear();
    m_scene.reset();
    m_store.reset();
    // This frees the struct of pointers alone. The widgets are children of the page and go later,
    // in the QWidget destructor.
    delete m_ui;
    m_ui = nullptr;
}

QTreeWidget* sViewProject::projectTree() const
{
    return m_ui->treeWidget_pro;
}

xGraphicsView* sViewProject::canvas() const
{
    return m_ui->graphicsView_mach;
}

machTreeWidget* sViewProject::typeTree() const
{
    return m_ui->treeWidget_mach;
}

QTableWidget* sViewProject::propertyTable() const
{
    return m_ui->tableWidget_mach;
}

void sViewProject::setupProjectTree()
{
    // A view does not own its delegate, so the page is made the parent. The timer in turn belongs
    // to the delegate and ends with it.
    m_led = new LedDelegate(this);
    m_led->setBlinkPhase(false);
    m_blinkTimer = new QTimer(m_led);
    m_blinkTimer->setInterval(kBlinkMs);
    connect(m_blinkTimer, &QTimer::timeout, this, &sViewProject::blinkTick);
    m_blinkTimer->start();
    m_ui->treeWidget_pro->setItemDelegate(m_led);
    // Every row is one line with a small icon: finding the rows in sight needs no measuring of
    // the rows above them.
    m_ui->treeWidget_pro->setUniformRowHeights(true);
    connect(m_ui->treeWidget_pro, &QTreeWidget::itemPressed, this, &sViewProject::onTreeItemPressed);
    connect(m_ui->treeWidget_pro, &QTreeWidget::itemDoubleClicked, this, &sViewProject::onTreeItemDoubleClicked);
}

void sViewProject::setupCanvas()
{
    xGraphicsView* view = m_ui->graphicsView_mach;
    view->setRenderHint(QPainter::Antialiasing, true);
    view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view->centerOn(0, 0);
    // setScene does not pass on ownership, so the page keeps the scene itself and can choose when
    // it goes.
    m_scene = std::make_unique<QGraphicsScene>();
    view->setScene(m_scene.get());
    // A set rectangle stops the scene from working out its own from the items. Its height decides
    // how many icons fit in a column, and placeDeviceItem widens it when needed.
    m_scene->setSceneRect(0, 0, 2000, 2000);
    connect(view, &xGraphicsView::sigPressedItem, this, &sViewProject::onCanvasItemPressed);
    connect(view, &xGraphicsView::sigSelecttedItem, this, &sViewProject::onCanvasItemSelected);
    connect(view, &xGraphicsView::sigHasDropPlainData, this, &sViewProject::createDemoDevice);
}

void sViewProject::setupPropertyTable()
{
    QTableWidget* table = m_ui->tableWidget_mach;
    table->setColumnCount(2);
    table->setRowCount(kPropertyRows);
    table->setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    table->horizontalHeader()->setVisible(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Every cell gets an item here, because later code writes to table->item(row, column) without
    // testing for null.
    for (int row = 0; row < kPropertyRows; ++row)
        for (int column = 0; column < 2; ++column) {
            auto* cell = new QTableWidgetItem();
            cell->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            // With no flags at all a cell can be neither selected nor edited, so the table is for
            // reading only.
            cell->setFlags(Qt::NoItemFlags);
            table->setItem(row, column, cell);
        }
    table->item(kUnitsRow, 0)->setText(QStringLiteral("Unit Counts"));
    // The row for unit counts stays out of sight at first, and showing a device hides it again.
    table->setRowHidden(kUnitsRow, true);
}

void sViewProject::setupTexts()
{
    QTableWidget* table = m_ui->tableWidget_mach;
    auto header = [table](int column) {
        return [table, column](const QString& text) {
            // The header item is looked up when the text is applied, not when it is registered,
            // and a missing one is passed over.
            if (QTableWidgetItem* h = table->horizontalHeaderItem(column))
                h->setText(text);
        };
    };
    auto caption = [table](int row) {
        return [table, row](const QString& text) { table->item(row, 0)->setText(text); };
    };
    // Rows 0 to 3 must keep the order in which showDeviceProperties fills the values: family,
    // model, address, name.
    m_texts.addCall(table, header(0), "Property", "属性")
        .addCall(table, header(1), "Value", "值")
        .addCall(table, caption(0), "Primary Type", "主类型")
        .addCall(table, caption(1), "Secondary Type", "次类型")
        .addCall(table, caption(2), "Address", "地址")
        .addCall(table, caption(3), "Alias", "设备名称");
}

void sViewProject::setEnglishText()
{
    // m_texts reaches the property table, but not the arrays on the canvas, so each of those is
    // told by itself.
    m_texts.apply(BilingualText::Lang::English);
    for (xSpeakerLineArrayItem* array : placedArrays())
        array->setEnglishText();
}

void sViewProject::setChineseText()
{
    m_texts.apply(BilingualText::Lang::Chinese);
    for (xSpeakerLineArrayItem* array : placedArrays())
        array->setChineseText();
}

void sViewProject::showDeviceProperties(const kyv::devheader_ptr& header)
{
    // Without a header the table keeps what it showed before.
    if (!header)
        return;
    QTableWidget* table = m_ui->tableWidget_mach;
    table->setRowHidden(kUnitsRow, true);
    table->item(0, 1)->setText(qstringFromStd(header->ty1));
    table->item(1, 1)->setText(qstringFromStd(header->ty2));
    table->item(2, 1)->setText(qstringFromStd(header->addr));
    table->item(3, 1)->setText(qstringFromStd(header->name));
}

// ---------------------------------------------------------------------------------------------
// device registry

QString sViewProject::pixmapPathOf(const std::string& ty1, const std::string& ty2)
{
    return FamilyLookup::current().iconOf(ty1, ty2);
}

QPixmap sViewProject::iconPixmap(const QString& path)
{
    // Scaled once per kind: every icon of a kind shows the same picture.
    const auto found = m_pixmaps.constFind(path);
    if (found != m_pixmaps.constEnd())
        return found.value();
    const QPixmap loaded(path);
    // A failed load is not put into the cache, so the next call for that path tries again.
    if (loaded.isNull())
        return QPixmap();
    const QPixmap scaled = loaded.scaled(kIconWidth, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_pixmaps.insert(path, scaled);
    return scaled;
}

xImageTextItem* sViewProject::placeDeviceItem(const std::string& ty1, const std::string& ty2)
{
    const QPixmap pixmap = iconPixmap(pixmapPathOf(ty1, ty2));
    // add_new_device tests the same picture beforehand; the test here covers a call that has not
    // done so.
    if (pixmap.isNull()) {
        GUI_LOG_ERROR(QStringLiteral("no pixmap for %1/%2").arg(qstringFromStd(ty1), qstringFromStd(ty2)));
        return nullptr;
    }
    auto* icon = new xImageTextItem(QRectF(0, 0, kIconWidth, kIconHeight), pixmap, QString());
    // The scene owns the icon from here on.
    m_scene->addItem(icon);
    const qreal x = m_columnOffset + kMarginX;
    const qreal y = m_rowOffset + kMarginY;
    icon->setPos(x, y);

    const QRectF area = m_scene->sceneRect();
    // Columns go on to the right for as long as devices come: the canvas grows with them.
    if (x + kIconWidth + kMarginX > area.right())
        m_scene->setSceneRect(area.left(), area.top(), x + kIconWidth + kMarginX - area.left(), area.height());
    // The offset moves on after placing, so it always names the slot for the next icon.
    m_rowOffset += kMarginY + kIconHeight;
    if (m_rowOffset >= kMarginY + (area.height() - kIconHeight)) {
        m_rowOffset = 0;
        // Neighbouring columns start one and a half icon widths plus a margin apart, which leaves
        // half an icon and a margin between them. The cast drops any fraction.
        m_columnOffset = static_cast<int>(kIconWidth * 0.5 + kIconWidth + kMarginX + m_columnOffset);
    }

    // Only speakers can be moved and selected by the scene; the other icons keep the place worked
    // out above.
    if (FamilyLookup::current().isSpeaker(ty1)) {
        icon->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable);
        connect(icon, &xImageTextItem::onsig_moving, this, &sViewProject::onslot_item_moving);
        connect(icon, &xImageTextItem::onsig_mouse_release, this, &sViewProject::onslot_item_release);
    }
    return icon;
}

void sViewProject::add_new_device(const kyv::devheader_ptr& header)
{
    if (!header) {
        GUI_LOG_WARN(QStringLiteral("a device report without a header"));
        return;
    }
    const std::string key = header->composeAddr();
    // A known address ends here, so a device has one row and one icon however often it reports.
    if (const kyv::devheader_ptr stored = has_machptr(key)) {
        mergeReport(stored, header);
        return;
    }
    // A kind without a picture gets nothing: no tree items without an icon and its records.
    if (iconPixmap(pixmapPathOf(header->ty1, header->ty2)).isNull()) {
        GUI_LOG_WARN(QStringLiteral("device %1: no picture for the type \"%2\"; not shown")
                         .arg(keyText(key), qstringFromStd(header->ty1)));
        return;
    }

    QTreeWidget* tree = m_ui->treeWidget_pro;
    QTreeWidgetItem* project = nullptr;
    if (tree->topLevelItemCount() > 0) {
        // Projects added but none chosen yet: the first one takes the device.
        project = m_currentProject != nullptr ? m_currentProject : tree->topLevelItem(0);
    } else {
        project = newTreeItem(QStringLiteral("---"), style()->standardIcon(QStyle::SP_FileDialogNewFolder));
        tree->insertTopLevelItem(0, project);
    }
    const QString ty1 = fromLocal8(header->ty1);
    // The search covers direct children only, so the same family under another project is not
    // reused.
    QTreeWidgetItem* family = lastChildWithText(project, ty1);
    if (family == nullptr) {
        family = newTreeItem(ty1, QIcon(iconDeviceList));
        project->addChild(family);
    }
    const QString ty2 = qstringFromStd(header->ty2);
    QTreeWidgetItem* model = lastChildWithText(family, ty2);
    if (model == nullptr) {
        model = newTreeItem(ty2, style()->standardIcon(QStyle::SP_DriveHDIcon));
        family->addChild(model);
    }
    // Names of models marked with the sigma are UTF-8; others are in the local code page, which
    // is UTF-8 here as well.
    const bool utf8Name = header->ty2.find(kSigma) != std::string::npos;
    const QString name = utf8Name ? qstringFromStd(header->name) : fromLocal8(header->name);
    QTreeWidgetItem* device = newTreeItem(name, style()->standardIcon(QStyle::SP_DriveNetIcon));
    model->addChild(device);

    // The picture was found above and is cached by now, so the icon is used without a null test.
    xImageTextItem* icon = placeDeviceItem(header->ty1, header->ty2);
    icon->setText(name);
    icon->update();
    // Row and icon each keep a pointer to the other and to the same header. A change of the header
    // made through one is therefore seen through the other, and neither record has to be written
    // again.
    device->setData(0, GuiKey::dataRole, QVariant::fromValue(GuiKey::treeNodeData{icon, header}));
    icon->setData(GuiKey::dataRole, QVariant::fromValue(GuiKey::xitemData{device, header}));
    m_icons.emplace(key, icon);

    m_currentProject = project;
    makeCurrentQuietly(device);
    // The new device's branch opens; a full expansion would lay out every row on each report.
    for (QTreeWidgetItem* open = model; open != nullptr; open = open->parent())
        open->setExpanded(true);
    m_ui->graphicsView_mach->viewport()->update();
}

void sViewProject::makeCurrentQuietly(QTreeWidgetItem* item)
{
    // The tree view answers a new current row at once by repainting and scrolling to the old and
    // the new one, which lays out every row after an insert: each reported device would cost the
    // whole tree. The selection changes quietly here; the view catches up once per turn of the
    // event loop, however many devices came in it.
    QTreeWidget* tree = m_ui->treeWidget_pro;
    // Only the first call of a batch notes the old row. If X is current and A, B and C arrive in
    // one turn, X is kept and A and B are never painted as current, so repainting X and C is
    // enough.
    if (!m_treeSettlePending)
        m_settleFrom = tree->currentItem(); // rows are never removed while the page lives
    {
        const QSignalBlocker quiet(tree->selectionModel());
        tree->setCurrentItem(item);
    }
    if (m_treeSettlePending)
        return;
    m_treeSettlePending = true;
    // The page is the context object, so the call is dropped if the page goes first.
    QTimer::singleShot(0, this, [this]() {
        m_treeSettlePending = false;
        QTreeWidget* t = m_ui->treeWidget_pro;
        QTreeWidgetItem* current = t->currentItem();
        if (current != nullptr)
            t->scrollToItem(current);
        // Either row can be null, as when nothing was current before, and both can be the same
        // row.
        for (QTreeWidgetItem* row : {m_settleFrom, current}) {
            if (row != nullptr)
                t->viewport()->update(t->visualItemRect(row));
        }
        m_settleFrom = nullptr;
    });
}

void sViewProject::mergeReport(const kyv::devheader_ptr& stored, const kyv::devheader_ptr& report)
{
    // A report means the device is there, so it counts as online again. This stands before the
    // test below, so that it also holds when the stored header itself is reported.
    stored->flag = 1;
    if (report == stored)
        return;
    // The paths are replaced only by a longer list: with two stored, a report that names one
    // leaves both in place.
    if (report->coms.size() > stored->coms.size())
        stored->coms = report->coms;
    stored->pid = report->pid;
    // A virtual device comes with a fresh header each time: its state must reach the LED.
    stored->stat = report->stat;
    // This changes the name in the header; the texts of the row and the icon are changed by
    // dev_rename.
    if (stored->name != report->name)
        stored->name = report->name;
}

void sViewProject::add_dev_type(const QString& ty1, const QString& ty2)
{
    if (ty1.isEmpty() || ty2.isEmpty()) {
        GUI_LOG_WARN(QStringLiteral("device type \"%1\"/\"%2\" has an empty word; not listed").arg(ty1, ty2));
        return;
    }
    m_ui->treeWidget_mach->addTypePair(ty1, ty2);
}

void sViewProject::remove_dev_type(const QString& ty1, const QString& ty2)
{
    m_ui->treeWidget_mach->removeTypePair(ty1, ty2);
    for (const auto& [key, icon] : m_icons) {
        const kyv::devheader_ptr header = icon->data(GuiKey::dataRole).value<GuiKey::xitemData>().header;
        // Devices of the removed type keep their row and icon and only count as offline. A later
        // report sets the flag again through mergeReport.
        if (header && fromLocal8(header->ty1) == ty1 && fromLocal8(header->ty2) == ty2)
            header->flag = 0;
    }
}

void sViewProject::add_project(const QString& name)
{
    // A new project goes to the top. As long as none has been chosen, the next device therefore
    // lands in the one added last.
    m_ui->treeWidget_pro->insertTopLevelItem(0,
                                             newTreeItem(name, style()->standardIcon(QStyle::SP_FileDialogNewFolder)));
}

void sViewProject::dev_rename(const QString& composeAddr, const QString& name)
{
    for (const auto& [key, icon] : m_icons) {
        // The keys are bytes and the argument is text, so each key is converted and compared
        // instead of being looked up in the map.
        if (keyText(key) != composeAddr)
            continue;
        if (QTreeWidgetItem* device = icon->data(GuiKey::dataRole).value<GuiKey::xitemData>().item)
            device->setText(0, name);
        icon->setText(name);
        icon->update();
    }
}

void sViewProject::dev_disable_online(const std::string& composeAddr)
{
    QTreeWidgetItem* device = has_treeitem_from_mach(composeAddr);
    if (device == nullptr)
        return;
    const GuiKey::treeNodeData node = device->data(0, GuiKey::dataRole).value<GuiKey::treeNodeData>();
    // node is a copy, but its header is the shared one, so the change reaches the icon's record
    // too.
    if (node.header)
        node.header->flag = 0;
}

std::set<std::string> sViewProject::dev_disable_online_from_usecom(const std::string& com)
{
    std::set<std::string> users;
    for (const auto& [key, icon] : m_icons) {
        const kyv::devheader_ptr header = icon->data(GuiKey::dataRole).value<GuiKey::xitemData>().header;
        // Only the devices that went through that path lost it.
        if (header && header->coms.erase(com) > 0)
            users.insert(key);
    }
    return users;
}

xImageTextItem* sViewProject::iconOf(const std::string& composeAddr) const
{
    const auto found = m_icons.find(composeAddr);
    // An unknown address gives null; the lookups below pass that on as a null header or row.
    return found == m_icons.end() ? nullptr : found->second;
}

bool sViewProject::mach_isonline(const std::string& composeAddr) const
{
    QTreeWidgetItem* device = has_treeitem_from_mach(composeAddr);
    if (device == nullptr)
        return false;
    const GuiKey::treeNodeData node = device->data(0, GuiKey::dataRole).value<GuiKey::treeNodeData>();
    // An unknown device counts as offline, just like a known one whose flag is 0.
    return node.header && node.header->flag != 0;
}

kyv::devheader_ptr sViewProject::has_machptr(const std::string& composeAddr) const
{
    const xImageTextItem* icon = iconOf(composeAddr);
    // The null answer is also how add_new_device recognises a new address.
    return icon == nullptr ? nullptr : icon->data(GuiKey::dataRole).value<GuiKey::xitemData>().header;
}

QTreeWidgetItem* sViewProject::has_treeitem_from_mach(const std::string& composeAddr) const
{
    const xImageTextItem* icon = iconOf(composeAddr);
    return icon == nullptr ? nullptr : icon->data(GuiKey::dataRole).value<GuiKey::xitemData>().item;
}

void sViewProject::onslot_item_moving(xImageTextItem* item, QPointF pos)
{
    (void)item;
    (void)pos;
}

void sViewProject::blinkTick()
{
    m_led->setBlinkPhase(!m_led->blinkPhase());
    // Only the LED column of the rows in sight is painted again, and the delegate paints no more
    // than the LEDs there; nothing is laid out.
    QWidget* rows = m_ui->treeWidget_pro->viewport();
    // ledRect is asked about the whole viewport as if it were one row. Only the left edge and
    // width of the answer are used; the full height is put in below.
    const QRect strip = LedDelegate::ledRect(QRect(0, 0, rows->width(), rows->height()));
    rows->update(QRect(strip.left(), 0, strip.width(), rows->height()));
}

// ---------------------------------------------------------------------------------------------
// selection

void sViewProject::onTreeItemPressed(QTreeWidgetItem* item, int column)
{
    (void)column;
    m_currentProject = topLevelOf(item);
    const QVariant data = item->data(0, GuiKey::dataRole);
    // Projects, families and models carry no such record, so a press on them changes the current
    // project and leaves the table as it was.
    if (data.userType() == qMetaTypeId<GuiKey::treeNodeData>())
        showDeviceProperties(data.value<GuiKey::treeNodeData>());
}

void sViewProject::onTreeItemDoubleClicked(QTreeWidgetItem* item, int column)
{
    (void)column;
    m_currentProject = topLevelOf(item);
    const QVariant data = item->data(0, GuiKey::dataRole);
    if (data.userType() != qMetaTypeId<GuiKey::treeNodeData>())
        return;
    const GuiKey::treeNodeData node = data.value<GuiKey::treeNodeData>();
    if (!node.header)
        return;
    showDeviceProperties(node);
    // The signal goes out on a double click only; a single press in the tree just shows the
    // properties.
    emit onsig_select_dev(qstringFromStd(node.header->ty1), qstringFromStd(node.header->ty2),
                          qstringFromStd(node.header->addr));
}

void sViewProject::onCanvasItemSelected(const QVariant& data)
{
    if (data.userType() != qMetaTypeId<GuiKey::xitemData>())
        return;
    const GuiKey::xitemData record = data.value<GuiKey::xitemData>();
    if (!record.header)
        return;
    // A record without a row makes the current project null, and the next new device then goes to
    // the first project.
    m_currentProject = topLevelOf(record.item);
    showDeviceProperties(record);
    // Setting the current row in code does not raise itemPressed, so the tree's press handler is
    // not run as well.
    if (record.item != nullptr)
        m_ui->treeWidget_pro->setCurrentItem(record.item);
    emit onsig_select_dev(qstringFromStd(record.header->ty1), qstringFromStd(record.header->ty2),
                          qstringFromStd(record.header->addr));
}

void sViewProject::onCanvasItemPressed(QGraphicsItem* item, const QVariant& data)
{
    if (data.userType() != qMetaTypeId<GuiKey::xitemData>())
        return;
    const GuiKey::xitemData record = data.value<GuiKey::xitemData>();
    if (!record.header)
        return;
    m_currentProject = topLevelOf(record.item);
    showDeviceProperties(record);
    if (record.item != nullptr)
        m_ui->treeWidget_pro->setCurrentItem(record.item);
    emit onsig_pressed_dev(fromLocal8(record.header->ty1), fromLocal8(record.header->ty2),
                           fromLocal8(record.header->addr));
    // The light comes last, so listeners hear of the pressed device before they hear of its light.
    toggleLight(item, record.header);
}

void sViewProject::toggleLight(QGraphicsItem* pressed, const kyv::devheader_ptr& header)
{
    const std::string key = header->composeAddr();
    if (!FamilyLookup::current().pressTogglesLight(key))
        return;
    auto* icon = dynamic_cast<xImageTextItem*>(pressed);
    // The pressed item may be of another class than the icon. The icon is then found by address,
    // so that one device always has the same entry in m_lit.
    if (icon == nullptr)
        icon = iconOf(key);
    bool on = false;
    // erase doubles as the test: a first press removes nothing, so the icon is added and true is
    // sent; a second press removes it and sends false.
    if (m_lit.erase(icon) == 0) {
        m_lit.insert(icon);
        on = true;
    }
    emit onsigLight(keyText(key), on);
}

void sViewProject::showDeferred(const QString& title, const QString& text)
{
    // The caller goes on at once and the box opens about 200 ms later from the event loop. Both
    // texts are captured by value because the caller's strings may be gone by then, and no box
    // opens if the page is destroyed first.
    QTimer::singleShot(200, this, [title, text]() { MsgBox::critical(nullptr, title, text); });
}
