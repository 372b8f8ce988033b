// Routing view of a device page.
#include "orvikview/views/viewRoute.h"

#include "orvikview/views/blockFrame.h"
#include "ui_viewRoute.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/controls/q_route_table.h"

#include <algorithm>

namespace {
// Wraps the routing matrix for a page, turning each crosspoint change in the table into a signal
// with that output's whole column. Page calls go the other way, with signed numbers checked or
// clamped before they reach the table's unsigned ones. Here the clamp runs on int before the cast,
// so with a maximum of 8, -1 becomes 0 and 12 becomes 8.
uint32_t clampedCount(int n, uint32_t max)
{
    return static_cast<uint32_t>(std::clamp(n, 0, static_cast<int>(max)));
}
} // namespace

viewRoute::viewRoute(QWidget* parent) : QWidget(parent), m_ui(new Ui::viewRoute)
{
    blockFrame::registerSignalTypes();
    // A queued connection can carry sig_status_changed only if its vector argument is known to the
    // meta-type system under this name.
    qRegisterMetaType<std::vector<float>>("std::vector<float>");
    m_ui->setupUi(this);
    setFixedSize(size());
    setWindowTitle(QStringLiteral("Route View"));
    setWindowFlags(windowFlags() &
                   ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
    setFixedSize(size());
    // Only the output number is kept, because reportColumn reads the cells back from the table.
    connect(
        m_ui->routeTable, &q_route_table::sigStatusChanged, this,
        [this](uint32_t, uint32_t r, bool) { reportColumn(r); }, Qt::DirectConnection);
    connect(m_ui->routeTable, &q_route_table::sigReset, this, &viewRoute::sig_reset);
}

viewRoute::~viewRoute()
{
    delete m_ui;
}

q_route_table* viewRoute::table() const
{
    return m_ui->routeTable;
}

int viewRoute::inputCount() const
{
    return static_cast<int>(m_ui->routeTable->inputCount());
}

int viewRoute::outputCount() const
{
    return static_cast<int>(m_ui->routeTable->outputCount());
}

void viewRoute::setInputCount(int n)
{
    m_ui->routeTable->setInputCount(clampedCount(n, q_route_table::kInputs));
}

void viewRoute::setOutputCount(int n)
{
    m_ui->routeTable->setOutputCount(clampedCount(n, q_route_table::kOutputs));
}

void viewRoute::slot_block_changed(int32_t c, int32_t r, bool flag)
{
    // Unsigned in the matrix: -1 would become input 4294967295.
    if (c < 0 || r < 0 || static_cast<uint32_t>(c) >= q_route_table::kInputs ||
        static_cast<uint32_t>(r) >= q_route_table::kOutputs) {
        GuiLog::warn(QStringLiteral("viewRoute: crosspoint input %1 output %2 outside 0..7 ignored").arg(c).arg(r));
        return;
    }
    m_ui->routeTable->setStatus(static_cast<uint32_t>(c), static_cast<uint32_t>(r), flag);
}

void viewRoute::reportColumn(uint32_t r)
{
    std::vector<float> column;
    const q_route_table::StatusMap& status = m_ui->routeTable->statusMap();
    for (auto in = status.cbegin(); in != status.cend(); ++in) {
        // The outer map is keyed by input and the inner one by output. An input without a cell for
        // r adds no element, so later values move up; cells on, off, on give 1, 0, 1.
        const auto cell = in->constFind(r);
        if (cell != in->constEnd())
            column.push_back(cell.value() ? 1.0f : 0.0f);
    }
    emit sig_status_changed(static_cast<int32_t>(r), column);
}
