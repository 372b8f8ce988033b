// What every block editor with a bypass overlay shares: its title, the overlay above the form
// and the bypass state it shows. A view derives from it, builds its form, then calls initBlock().
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class blockFrame;

class BlockView : public QWidget
{
    Q_OBJECT

public:
    void setTitle(const QString& title);
    void setBypass(bool bypass);
    bool bypass() const;

protected:
    explicit BlockView(QWidget* parent);

    // Call once the form is built, so the overlay lies above it; `title` is the form's title label.
    void initBlock(QLabel* title);
    // Places the overlay over the painted view.
    void paintEvent(QPaintEvent* event) override;

    blockFrame* m_frame = nullptr;

private:
    QLabel* m_title = nullptr;
};
