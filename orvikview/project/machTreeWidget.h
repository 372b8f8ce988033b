// Device-type tree: one item per device family, under it one per model; models are dragged
// onto the canvas to ask for a demonstration device.
#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QTreeWidget>

class QDrag;
class QTreeWidgetItem;

class machTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    explicit machTreeWidget(QWidget* parent = nullptr);
    ~machTreeWidget() override;

    void addTypePair(const QString& ty1, const QString& ty2);
    // True when any family has a model of that name.
    bool hasModel(const QString& ty2) const;
    // True when the family ty1 has the model ty2.
    bool hasTypePair(const QString& ty1, const QString& ty2) const;
    void removeTypePair(const QString& ty1, const QString& ty2);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    // Runs the drag (the platform's nested loop); tests take the drag here instead.
    virtual void execDrag(QDrag* drag);

private:
    struct TypeEntry {
        QTreeWidgetItem* typeItem = nullptr;
        QMap<QString, QTreeWidgetItem*> models;
    };

    QColor m_textColor{198, 202, 207, 255};
    QMap<QString, TypeEntry> m_types;
};
