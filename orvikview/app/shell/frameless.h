// Frameless top-level window: own title bar, drag and double-click maximise, body, status bar.
#pragma once

#include <QMainWindow>
#include <QPoint>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
class QVBoxLayout;

class frameless : public QMainWindow
{
    Q_OBJECT

public:
    // content: the hosted main window, taken as a child of the body; may be null.
    explicit frameless(QWidget* parent = nullptr, QWidget* content = nullptr);
    ~frameless() override;

    void setTitle(const QString& text);
    void setIcon(const QString& path);

    // Accessors (the tests and the start-up code read them)
    QWidget* content() const { return m_content; }
    QWidget* titleBar() const;
    QLabel* titleLabel() const;
    QLabel* iconLabel() const;
    QLabel* midLabel() const { return m_midLabel; }
    QTimer* midTimer() const { return m_midTimer; }
    QPushButton* minimumButton() const;
    QPushButton* maximumButton() const;
    QPushButton* closeButton() const;
    QPoint normalPos() const { return m_normalPos; }
    bool dragging() const { return m_dragging; }

    static QString versionText();

public slots:
    // Temporary status-bar message for show_ms (0: until replaced).
    void slot_set_message_inleft(const QString& text, int show_ms);
    // Middle status area, cleared show_ms after the latest message.
    void slot_set_message_inmid(const QString& text, int show_ms);
    // Maximise button and title-bar double-click.
    void toggleMaximized();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

    // Hands the drag to the window system (needed on Wayland, which ignores move());
    // false when the platform cannot, and the window is then moved by hand.
    virtual bool startSystemDrag();

private:
    struct Ui;

    void clearMid();
    bool isDragHandle(const QPoint& pos) const;

    Ui* m_ui = nullptr;
    QWidget* m_content = nullptr;
    QPoint m_dragOffset;
    bool m_dragging = false;
    QPoint m_normalPos;
    QLabel* m_midLabel = nullptr;
    QTimer* m_midTimer = nullptr;
};
