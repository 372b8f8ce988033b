// The texts a widget set shows in English and in Chinese, as one table instead of a pair of
// hand-written setEnglishText / setChineseText bodies.
//
// Build the table once, next to the widgets, and apply it when the language changes:
//
//     m_texts.add(ui->menuHelp, &QMenu::setTitle, "Help", "帮助")
//            .add(ui->label_th, &QLabel::setText, "Threshold (%1)", "阈值 (%1)");
//     ...
//     void setEnglishText() { m_texts.apply(BilingualText::Lang::English, m_unit); }
//     void setChineseText() { m_texts.apply(BilingualText::Lang::Chinese, m_unit); }
//
// Texts are UTF-8. A "%1" in either form stands for the unit handed to apply() (the unit rule,
// in withUnit()); a text without "%1" is set as it is. A widget destroyed before apply() is
// skipped. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class BilingualText
{
public:
    enum class Lang { English, Chinese };

    // One row: the widget, its text setter (QLabel::setText, QMenu::setTitle, QWidget::setToolTip...)
    // and the two forms. Returns the table, so rows chain.
    template <typename W>
    BilingualText& add(W* widget, void (W::*setter)(const QString&), const char* english, const char* chinese)
    {
        QPointer<W> target(widget);
        m_rows.push_back(
            Row{QString::fromUtf8(english), QString::fromUtf8(chinese), [target, setter](const QString& t) {
                    if (target)
                        (target.data()->*setter)(t);
                }});
        return *this;
    }

    // A row whose setter is no one-argument member (a caption picked by id, a table's row name);
    // set runs only while guard lives.
    BilingualText& addCall(QObject* guard, std::function<void(const QString&)> set, const char* english,
                           const char* chinese)
    {
        QPointer<QObject> target(guard);
        m_rows.push_back(Row{QString::fromUtf8(english), QString::fromUtf8(chinese),
                             [target, set = std::move(set)](const QString& t) {
                                 if (target)
                                     set(t);
                             }});
        return *this;
    }

    // Sets every row's text in that language, "%1" filled with the unit.
    void apply(Lang lang, const QString& unit = QString()) const;

    // The form of row `row` in that language, unit filled; empty past the last row.
    QString text(std::size_t row, Lang lang, const QString& unit = QString()) const;
    std::size_t size() const { return m_rows.size(); }

    // The unit rule: "%1" in the text becomes the unit; a text without it stays as it is.
    static QString withUnit(const QString& text, const QString& unit);

private:
    struct Row {
        QString english;
        QString chinese;
        std::function<void(const QString&)> set;
    };
    std::vector<Row> m_rows;
};
