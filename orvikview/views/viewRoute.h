// Routing view of a device page: the 8 x 8 matrix, reporting each changed output's whole column.
#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

namespace Ui {
class viewRoute;
}
class q_route_table;

class viewRoute : public QWidget
{
    Q_OBJECT

public:
    explicit viewRoute(QWidget* parent = nullptr);
    ~viewRoute() override;

    int inputCount() const;
    int outputCount() const;
    // Active counts, clamped to 0..8.
    void setInputCount(int n);
    void setOutputCount(int n);

    q_route_table* table() const;

signals:
    void sig_reset();
    void sig_status_changed(int32_t ochaidx, std::vector<float> routetbl);

public slots:
    // Sets one crosspoint without a signal; an input or output outside 0..7 is ignored, one log line.
    void slot_block_changed(int32_t c, int32_t r, bool flag);

private:
    void reportColumn(uint32_t r);

    Ui::viewRoute* m_ui;
};
